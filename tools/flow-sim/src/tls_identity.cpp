/*
 * Makes and stores the sim's TLS material with OpenSSL: a self-signed RSA-2048 CA and a server
 * certificate it signs, as PEM strings plus the CA in DER. OpenSSL objects live in unique_ptrs
 * with their matching free function, and any failed step throws runtime_error through check.
 * load_or_create_identity reuses the files in a folder or writes a fresh set; with_server_name
 * reads the CA certificate and key back from PEM to sign a replacement server certificate for one
 * other name.
 */
#include "tls_identity.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace flow_sim {

namespace {

// Adapts an OpenSSL free function to unique_ptr so each object is released on every path,
// including when check throws.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Turns a failed OpenSSL step into an exception naming that step; objects already built are freed
// by their owners as the stack unwinds.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("certificate generation failed: ") + what);
}

KeyPtr new_key() {
  // A null result from EVP_RSA_gen means the key could not be made, which check reports.
  KeyPtr key(EVP_RSA_gen(2048));
  check(key != nullptr, "RSA key");
  return key;
}

// Builds an extension from OpenSSL config text with issuer and subject set in the context, so
// "hash" and "keyid:always" can derive key identifiers from them. A value that does not parse
// gives null, and check throws naming that value.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, value);
  // X509_add_ext keeps its own copy, so the local extension is freed right after.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// With no issuer the result is a self-signed CA; with one it is a server certificate signed by
// issuer_key. key, issuer and issuer_key are borrowed, not owned.
CertPtr new_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                 const std::string& alt_names = "DNS:localhost,IP:127.0.0.1,DNS:127.0.0.1") {
  CertPtr cert(X509_new());
  check(cert != nullptr, "X509_new");
  // Version value 2 means an X.509 v3 certificate, which extensions require.
  X509_set_version(cert.get(), 2);
  // 16 random bytes give each certificate its own serial number.
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7F;  // positive
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Valid from a day in the past, which tolerates a clock slightly behind, until a year ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("flow-sim test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A self-signed certificate is its own issuer, so its issuer name equals its subject.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (!issuer) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    // The server certificate may not sign others, is for TLS server use only, names its hosts in
    // subjectAltName and carries the CA's key identifier so a client can find its signer.
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), signer, NID_subject_alt_name, alt_names.c_str());
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signed with SHA-256; for the CA, issuer_key is its own key.
  check(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "X509_sign");
  return cert;
}

// Copies the whole contents of a memory BIO; the bytes stay owned by the BIO.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

std::string cert_pem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM certificate");
  return bio_text(bio.get());
}

// i2d_X509 allocates the buffer when der starts null; it is copied into the string and then
// released with OPENSSL_free.
std::string cert_der(X509* cert) {
  unsigned char* der = nullptr;
  const int n = i2d_X509(cert, &der);
  check(n > 0, "DER certificate");
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return out;
}

// Writes the private key with no cipher or passphrase, so it can be loaded back without a prompt.
std::string key_pem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM key");
  return bio_text(bio.get());
}

// A missing or unreadable file yields an empty string, not an error.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Checked after writing, so a failed open or write throws with the path.
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace

TlsIdentity generate_identity() {
  const KeyPtr ca_key = new_key();
  const CertPtr ca = new_cert(ca_key.get(), "flow-sim test CA", nullptr, ca_key.get());
  const KeyPtr server_key = new_key();
  const CertPtr server = new_cert(server_key.get(), "localhost", ca.get(), ca_key.get());
  return TlsIdentity{cert_pem(ca.get()), cert_der(ca.get()), cert_pem(server.get()),
                     key_pem(server_key.get()), key_pem(ca_key.get())};
}

TlsIdentity with_server_name(const TlsIdentity& identity, const std::string& name) {
  if (identity.ca_key_pem.empty())
    throw std::runtime_error(
        "the state folder has no ca-key.pem (made by an older flow-sim): use a new one");
  // A comma would split the subjectAltName config text into more entries; spaces, tabs and an
  // empty name are refused as well.
  if (name.empty() || name.find_first_of(", \t") != std::string::npos)
    throw std::runtime_error("not a usable certificate name: " + name);
  // The PEM strings are parsed back into OpenSSL objects; a parse failure leaves a null pointer,
  // which check catches below.
  BioPtr ca_bio(BIO_new_mem_buf(identity.ca_pem.data(), static_cast<int>(identity.ca_pem.size())));
  CertPtr ca(PEM_read_bio_X509(ca_bio.get(), nullptr, nullptr, nullptr));
  BioPtr key_bio(
      BIO_new_mem_buf(identity.ca_key_pem.data(), static_cast<int>(identity.ca_key_pem.size())));
  KeyPtr ca_key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  check(ca && ca_key, "reading the CA");
  const bool ip = name.find_first_not_of("0123456789.") == std::string::npos;
  const KeyPtr server_key = new_key();
  const CertPtr server = new_cert(server_key.get(), name.c_str(), ca.get(), ca_key.get(),
                                  (ip ? "IP:" : "DNS:") + name);
  // The CA certificate in PEM and DER and the CA key are kept from the input identity.
  TlsIdentity out = identity;
  out.cert_pem = cert_pem(server.get());
  out.key_pem = key_pem(server_key.get());
  return out;
}

TlsIdentity load_or_create_identity(const std::filesystem::path& dir) {
  const auto ca_pem = dir / "ca.pem", ca_der = dir / "ca.der", cert = dir / "server.pem",
             key = dir / "server-key.pem", ca_key = dir / "ca-key.pem";
  // Only the four files the server needs must exist; a missing ca-key.pem gives an empty CA key
  // rather than a new identity, and with_server_name then throws.
  if (exists(ca_pem) && exists(ca_der) && exists(cert) && exists(key))
    return TlsIdentity{read_file(ca_pem), read_file(ca_der), read_file(cert), read_file(key),
                       exists(ca_key) ? read_file(ca_key) : std::string()};
  // Any of the four missing causes a whole new CA and server certificate, overwriting the files
  // already there.
  std::filesystem::create_directories(dir);
  TlsIdentity id = generate_identity();
  write_file(ca_pem, id.ca_pem);
  write_file(ca_der, id.ca_der);
  write_file(cert, id.cert_pem);
  write_file(key, id.key_pem);
  write_file(ca_key, id.ca_key_pem);
  // The two private key files are limited to owner read and write after writing; the certificates
  // keep the default permissions.
  for (const auto& secret : {key, ca_key})
    std::filesystem::permissions(
        secret, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return id;
}

}  // namespace flow_sim
