// X.509 parsing against a fixed certificate, the same bytes on every
// system (OpenSSL decodes them on Linux, CryptoAPI on Windows): serial
// 0x80A1B2C3, whose DER content starts with a 0x00 that must be kept, and
// the subject common name 张三 as a UTF8String.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/base64.h"

namespace {

const char kCertificate[] =
    "MIIBiDCCAS6gAwIBAgIFAIChssMwCgYIKoZIzj0EAwIwIDENMAsGA1UECgwEVGVzdDEPMA0GA1UEAwwG5byg5LiJMCAXDTI2MTIzMTA4NDEwNFoY"
    "DzIxMjYxMjA3MDg0MTA0WjAgMQ0wCwYDVQQKDARUZXN0MQ8wDQYDVQQDDAblvKDkuIkwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAAR7XZ2SviTn"
    "e1j5sywbBhzY8TAvVk6jSM+51V2fBeV9vvlFAGve6sNfbgObc8uIogbGVjp9FK8fJZvpxGf3adaIo1MwUTAdBgNVHQ4EFgQUkhlX1zLmta1QUnab"
    "fEwJQRBlAyQwHwYDVR0jBBgwFoAUkhlX1zLmta1QUnabfEwJQRBlAyQwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiA+ahnFVdgC"
    "Vvjd/FVmXUWerxGHfmaDgkpgV4fAf9cYuwIhAO+0IHuQtbvSt+mIPo+bdGE/DWJ2sPKZpJiN9ScWtuGS";

TEST(CertificateFixture, SerialKeepsItsLeadingZeroAndTheNameIsInCodePage936) {
    const std::string der = sga::Base64Decode(kCertificate);
    ASSERT_EQ(der.size(), 396u);
    sga::platform::CertificateFields fields;
    ASSERT_TRUE(sga::platform::ParseCertificateDer(der, &fields));
    EXPECT_EQ(fields.serial, (std::vector<unsigned char>{0x00, 0x80, 0xA1, 0xB2, 0xC3}));
    EXPECT_EQ(fields.commonNameAnsi, "\xD5\xC5\xC8\xFD");  // 张三 in code page 936
}

TEST(CertificateFixture, DamagedOrEmptyInputIsRefused) {
    std::string der = sga::Base64Decode(kCertificate);
    sga::platform::CertificateFields fields;
    EXPECT_FALSE(sga::platform::ParseCertificateDer("", &fields));
    EXPECT_FALSE(sga::platform::ParseCertificateDer(der.substr(0, der.size() / 2), &fields));
    EXPECT_FALSE(sga::platform::ParseCertificateDer("not a certificate", &fields));
}

}  // namespace
