// The sim's own test CA and its server certificate for localhost and 127.0.0.1.
#pragma once

#include <filesystem>
#include <string>

namespace flow_sim {

struct TlsIdentity {
  std::string ca_pem;
  std::string ca_der;
  std::string cert_pem;  // server certificate
  std::string key_pem;   // server private key
  std::string ca_key_pem;  // the CA's private key (empty for a state folder made before it was kept)
};

// RSA 2048, SHA-256; the server certificate names DNS:localhost and IP:127.0.0.1, and
// 127.0.0.1 once more as a DNS name because Wine's WinINet matches hosts against DNS names only.
TlsIdentity generate_identity();

// Reuses ca.pem, ca.der, server.pem and server-key.pem (and ca-key.pem) from `dir` when all
// exist, otherwise creates them there.
TlsIdentity load_or_create_identity(const std::filesystem::path& dir);

// The identity with a new server certificate (and key) that names only `name` (DNS, or IP for an
// IPv4 address), signed by the same CA; throws when the CA key is not at hand.
TlsIdentity with_server_name(const TlsIdentity& identity, const std::string& name);

}  // namespace flow_sim
