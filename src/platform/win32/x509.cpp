// X.509 certificates decoded by CryptoAPI: CertCreateCertificateContext for
// the DER, the serial number from the decoded certificate and the subject's
// common name from CertGetNameStringA (already in the ANSI code page).

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sga::platform {

namespace {

struct ContextFree {
    void operator()(const CERT_CONTEXT* context) const { CertFreeCertificateContext(context); }
};

std::string CommonNameAnsi(const CERT_CONTEXT* context) {
    char oid[] = szOID_COMMON_NAME;
    const DWORD size = CertGetNameStringA(context, CERT_NAME_ATTR_TYPE, 0, oid, nullptr, 0);
    if (size <= 1) return std::string();
    std::string name(size, '\0');
    const DWORD got = CertGetNameStringA(context, CERT_NAME_ATTR_TYPE, 0, oid, &name[0], size);
    name.resize(got > 0 ? got - 1 : 0);
    return name;
}

}  // namespace

bool ParseCertificateDer(const std::string& der, CertificateFields* fields) {
    if (fields == nullptr || der.empty() || der.size() > 0x7FFFFFFF) return false;
    std::unique_ptr<const CERT_CONTEXT, ContextFree> context(CertCreateCertificateContext(
        X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
        static_cast<DWORD>(der.size())));
    if (!context || context->pCertInfo == nullptr) return false;
    // CryptoAPI keeps the INTEGER's content octets least significant first,
    // every octet of the encoding included (a leading 0x00 too).
    const CRYPT_INTEGER_BLOB& serial = context->pCertInfo->SerialNumber;
    if (serial.cbData == 0) return false;
    CertificateFields result;
    result.serial.assign(serial.pbData, serial.pbData + serial.cbData);
    std::reverse(result.serial.begin(), result.serial.end());
    result.commonNameAnsi = CommonNameAnsi(context.get());
    *fields = std::move(result);
    return true;
}

}  // namespace sga::platform
