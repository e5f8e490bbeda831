/*
 * Makes a P-256 key and a certificate for it in memory, signs the certificate with that same key
 * and writes both as PEM. The fields and extensions are set before signing, because the signature
 * covers them. A failed Check throws, and the owning pointers then free the OpenSSL objects and
 * close the files.
 */
#include "support/self_signed.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace sgatest {

namespace {

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("self-signed certificate: ") + what);
}

// The certificate is its own issuer in the context. The "hash" value is computed from the public
// key, so the key must be set first. X509_add_ext stores a copy, which is why ext is still freed
// here.
void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> ext(
        X509V3_EXT_conf_nid(nullptr, &ctx, nid, value), &X509_EXTENSION_free);
    Check(ext && X509_add_ext(cert, ext.get(), -1) == 1, "extension");
}

}  // namespace

void WriteSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    Check(key != nullptr, "key");
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    Check(cert && X509_set_version(cert.get(), 2) == 1, "certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid for 25 hours in all; starting an hour back tolerates a clock that runs slightly
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    Check(X509_set_issuer_name(cert.get(), name) == 1 && X509_set_pubkey(cert.get(), key.get()) == 1, "names");
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's length, not 1, on success.
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

    std::unique_ptr<FILE, decltype(&std::fclose)> certFile(std::fopen(certificatePath.c_str(), "wb"), &std::fclose);
    std::unique_ptr<FILE, decltype(&std::fclose)> keyFile(std::fopen(keyPath.c_str(), "wb"), &std::fclose);
    Check(certFile && keyFile, "files");
    Check(PEM_write_X509(certFile.get(), cert.get()) == 1, "certificate file");
    // No cipher is given, so the key is written unencrypted and needs no passphrase.
    Check(PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "key file");
}

}  // namespace sgatest
