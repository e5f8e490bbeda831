/*
 * Fills a TlsIdentity either from two PEM files or with a key and certificate generated in memory.
 * Both ways first set the OpenSSL objects, then write them out as PEM text, so the text fields are
 * filled only on success. A failure returns false with a reason in error and may leave the
 * identity partly filled, so callers should use it only after true.
 */
#include "sim_tls.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace sgasim {

namespace {

std::string OpenSslError() {
  // Takes the oldest entry off this thread's OpenSSL error queue; zero means the queue was empty.
  const unsigned long code = ERR_get_error();
  if (code == 0) return "unknown OpenSSL error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

std::string PemOf(X509* certificate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) return std::string();
  char* data = nullptr;
  // The pointer refers to memory the BIO owns, so the text is copied by length before the BIO is
  // freed on return.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::string PemOf(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  // With no cipher and no pass phrase the key is written unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return std::string();
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

bool IsIpAddress(const std::string& host) {
  unsigned char buffer[16];
  // inet_pton accepts bare numeric forms only, so "::1" is an address while "[::1]" and
  // "localhost" are not. 16 bytes hold the larger, IPv6 result.
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool AddExtension(X509* certificate, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is given as both issuer and subject, since it signs itself. The "hash" key
  // identifier is computed from the subject's public key, so that key must be set before this
  // runs.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  // X509_add_ext stores a copy, so the local extension is freed whether or not it was added.
  X509_EXTENSION_free(extension);
  return added;
}

}  // namespace

bool LoadTlsIdentity(const std::string& certFile, const std::string& keyFile, TlsIdentity* identity,
                     std::string* error) {
  std::FILE* file = std::fopen(certFile.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read the certificate " + certFile;
    return false;
  }
  // Reads the first certificate in the file; further ones are not looked at.
  identity->certificate.reset(PEM_read_X509(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  if (!identity->certificate) {
    *error = certFile + " holds no PEM certificate: " + OpenSslError();
    return false;
  }
  file = std::fopen(keyFile.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read the key " + keyFile;
    return false;
  }
  identity->key.reset(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  if (!identity->key) {
    *error = keyFile + " holds no PEM private key (without a pass phrase): " + OpenSslError();
    return false;
  }
  // Compares the certificate's public key with the private key, so a mismatched pair is reported
  // here and not later during a handshake.
  if (X509_check_private_key(identity->certificate.get(), identity->key.get()) != 1) {
    *error = keyFile + " is not the key of " + certFile;
    return false;
  }
  identity->certificatePem = PemOf(identity->certificate.get());
  identity->keyPem = PemOf(identity->key.get());
  return true;
}

bool MakeSelfSignedIdentity(const std::string& host, TlsIdentity* identity, std::string* error) {
  identity->key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  identity->certificate.reset(X509_new());
  X509* certificate = identity->certificate.get();
  if (!identity->key || certificate == nullptr) {
    *error = "cannot make a key: " + OpenSslError();
    return false;
  }
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) {
    *error = "no random bytes for the serial number";
    return false;
  }
  // With the top bit clear, DER needs no extra leading zero octet: a first byte of 0xC3 becomes
  // 0x43.
  serial[0] &= 0x7F;  // a positive INTEGER
  std::unique_ptr<BIGNUM, decltype(&BN_free)> number(BN_bin2bn(serial, sizeof serial, nullptr), &BN_free);
  std::string names = "IP:127.0.0.1,IP:::1,DNS:localhost";
  if (!host.empty() && host != "127.0.0.1" && host != "::1" && host != "localhost") {
    names += (IsIpAddress(host) ? ",IP:" : ",DNS:") + host;
  }
  // Points into the certificate: entries added through it change the certificate itself, and it
  // must not be freed separately.
  X509_NAME* subject = X509_get_subject_name(certificate);
  // The chain stops at the first step that fails. Version 2 denotes X.509 v3, which extensions
  // require. The start time lies an hour back, so a client whose clock is slightly behind still
  // accepts the certificate. Signing comes last because the signature covers all the fields before
  // it; X509_sign returns the signature's size, hence the test against zero.
  const bool made =
      X509_set_version(certificate, 2) == 1 && number &&
      BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)) != nullptr &&
      X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr &&
      X509_gmtime_adj(X509_getm_notAfter(certificate), 30L * 24 * 3600) != nullptr &&
      X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("sga-sim"),
                                 -1, -1, 0) == 1 &&
      X509_set_issuer_name(certificate, subject) == 1 && X509_set_pubkey(certificate, identity->key.get()) == 1 &&
      // Trusted as its own authority: a CA file holding just this
      // certificate verifies the server.
      AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE") &&
      AddExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
      AddExtension(certificate, NID_ext_key_usage, "serverAuth") &&
      AddExtension(certificate, NID_subject_key_identifier, "hash") &&
      AddExtension(certificate, NID_subject_alt_name, names) &&
      X509_sign(certificate, identity->key.get(), EVP_sha256()) != 0;
  if (!made) {
    *error = "cannot make the certificate: " + OpenSslError();
    return false;
  }
  identity->certificatePem = PemOf(certificate);
  identity->keyPem = PemOf(identity->key.get());
  return true;
}

}  // namespace sgasim
