// X.509 certificates decoded with OpenSSL: the serial number as the
// certificate holds it and the subject's common name in the ANSI code page.

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sga::platform {

namespace {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};

// The content octets of the serial INTEGER. OpenSSL keeps the magnitude only
// and drops the 0x00 that DER puts before a first byte of 0x80 or more; its
// DER encoding has it again, so the octets are taken from there.
bool SerialOctets(const ASN1_INTEGER* serial, std::vector<unsigned char>* octets) {
    const int size = i2d_ASN1_INTEGER(serial, nullptr);
    if (size <= 2) return false;
    std::vector<unsigned char> der(static_cast<std::size_t>(size));
    unsigned char* p = der.data();
    if (i2d_ASN1_INTEGER(serial, &p) != size) return false;
    // Tag, then a short length (< 0x80) or 0x80 | count followed by count
    // length bytes.
    std::size_t pos = 1;
    std::size_t length = der[pos++];
    if (length & 0x80) {
        const std::size_t count = length & 0x7F;
        if (count == 0 || count > sizeof(std::size_t) || pos + count > der.size()) return false;
        length = 0;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | der[pos++];
    }
    if (pos + length != der.size()) return false;
    octets->assign(der.begin() + static_cast<std::ptrdiff_t>(pos), der.end());
    return true;
}

std::string CommonNameAnsi(X509* cert) {
    X509_NAME* subject = X509_get_subject_name(cert);
    if (subject == nullptr) return std::string();
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0) return std::string();
    X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, index);
    ASN1_STRING* data = entry != nullptr ? X509_NAME_ENTRY_get_data(entry) : nullptr;
    if (data == nullptr) return std::string();
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0 || utf8 == nullptr) return std::string();
    const std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return WideToAnsi(Utf8ToWide(text));
}

}  // namespace

bool ParseCertificateDer(const std::string& der, CertificateFields* fields) {
    if (fields == nullptr || der.empty()) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!cert) return false;
    CertificateFields result;
    if (!SerialOctets(X509_get0_serialNumber(cert.get()), &result.serial)) return false;
    result.commonNameAnsi = CommonNameAnsi(cert.get());
    *fields = std::move(result);
    return true;
}

}  // namespace sga::platform
