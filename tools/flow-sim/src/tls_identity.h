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
};

// RSA 2048, SHA-256; the server certificate names DNS:localhost and IP:127.0.0.1, and
// 127.0.0.1 once more as a DNS name because Wine's WinINet matches hosts against DNS names only.
TlsIdentity generate_identity();

// Reuses ca.pem, ca.der, server.pem and server-key.pem from `dir` when all exist, otherwise
// creates them there.
TlsIdentity load_or_create_identity(const std::filesystem::path& dir);

}  // namespace flow_sim
