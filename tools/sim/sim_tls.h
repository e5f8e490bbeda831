// The simulator's TLS identity: a certificate and key read from PEM files,
// or a self-signed certificate made at start for the address it serves
// (its key exists only in memory).
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace sgasim {

struct TlsIdentity {
  std::unique_ptr<X509, decltype(&X509_free)> certificate{nullptr, &X509_free};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
  std::string certificatePem;  // what a client trusts to verify the server
  std::string keyPem;          // the key as PKCS#8 PEM, for the server alone
};

// Reads a PEM certificate and its PEM private key; false with the reason.
bool LoadTlsIdentity(const std::string& certFile, const std::string& keyFile, TlsIdentity* identity,
                     std::string* error);

// A P-256 key and a self-signed certificate valid for 30 days, for host
// (an IP address or a name) and also 127.0.0.1, ::1 and localhost.
bool MakeSelfSignedIdentity(const std::string& host, TlsIdentity* identity, std::string* error);

}  // namespace sgasim
