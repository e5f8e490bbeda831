// Certificate fields decoded from DER: the serial's content octets as the
// certificate holds them, and the first subject CN in the ANSI code page.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace sga::platform;

// A self-signed certificate with the given serial magnitude (big-endian,
// positive) and subject common names (UTF-8), in DER.
std::string MakeCertificate(const std::vector<unsigned char>& serialMagnitude,
                            const std::vector<std::string>& commonNames) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The version field counts from zero, so 2 stands for X.509 v3.
    X509_set_version(cert, 2);
    BIGNUM* bn = BN_bin2bn(serialMagnitude.data(), static_cast<int>(serialMagnitude.size()), nullptr);
    // The number is held as a magnitude with a separate sign; the DER encoder puts a zero octet in
    // front when the top bit is set.
    ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(bn, nullptr);
    X509_set_serialNumber(cert, serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    // This entry keeps the subject from being empty when no common names are given. The position
    // -1 appends, so the names added below keep the caller's order.
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Org"), -1, -1, 0);
    for (const std::string& cn : commonNames) {
        X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    }
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    // The signature covers the fields as they are now, so everything has to be set before this
    // call.
    X509_sign(cert, key, EVP_sha256());
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself, and it must be released with
    // OPENSSL_free. A negative length means failure and becomes an empty string.
    const int len = i2d_X509(cert, &der);
    std::string result(reinterpret_cast<const char*>(der), len > 0 ? static_cast<std::size_t>(len) : 0);
    OPENSSL_free(der);
    // X509_set_serialNumber stored a copy, so the original is still owned here.
    ASN1_INTEGER_free(serial);
    BN_free(bn);
    X509_free(cert);
    EVP_PKEY_free(key);
    return result;
}

const std::string kZhangSanUtf8 = "\xE5\xBC\xA0\xE4\xB8\x89";  // 张三
const std::string kZhangSanCp936 = "\xD5\xC5\xC8\xFD";

TEST(PlatformCertificate, SerialKeepsItsLeadingZeroAndCnIsAnsi) {
    unsetenv("SGA_ANSI_CODEPAGE");
    const std::string der = MakeCertificate({0x9F}, {kZhangSanUtf8, "second"});
    ASSERT_FALSE(der.empty());
    CertificateFields fields;
    ASSERT_TRUE(ParseCertificateDer(der, &fields));
    // 0x9F has its top bit set and would read as negative in DER, hence the extra 0x00.
    EXPECT_EQ(fields.serial, (std::vector<unsigned char>{0x00, 0x9F}));
    EXPECT_EQ(fields.commonNameAnsi, kZhangSanCp936);
}

TEST(PlatformCertificate, SerialsOfVariousLengths) {
    unsetenv("SGA_ANSI_CODEPAGE");
    std::vector<unsigned char> twenty(20, 0x11);
    std::vector<unsigned char> longForm(130, 0xAB);  // content of 131 octets: long-form length
    // 0x7F is the largest single octet that needs no zero in front; {0x80, 0x00} becomes 00 80 00.
    const std::vector<std::vector<unsigned char>> magnitudes = {{0x01}, {0x7F}, {0x80, 0x00}, twenty, longForm};
    for (const auto& magnitude : magnitudes) {
        std::vector<unsigned char> expected = magnitude;
        if (expected.front() & 0x80) expected.insert(expected.begin(), 0x00);
        CertificateFields fields;
        ASSERT_TRUE(ParseCertificateDer(MakeCertificate(magnitude, {"cn"}), &fields)) << magnitude.size();
        EXPECT_EQ(fields.serial, expected) << magnitude.size();
        EXPECT_EQ(fields.commonNameAnsi, "cn");
    }
}

TEST(PlatformCertificate, CnCharactersThePageLacksBecomeQuestionMarks) {
    // The setting outlasts this test; the tests above that use the default page unset it first.
    setenv("SGA_ANSI_CODEPAGE", "CP1252", 1);
    CertificateFields fields;
    ASSERT_TRUE(ParseCertificateDer(MakeCertificate({0x05}, {"Jos\xC3\xA9 " + kZhangSanUtf8}), &fields));
    // C3 A9 becomes the single byte E9, and each of the two Chinese characters becomes one
    // question mark, not one per UTF-8 byte.
    EXPECT_EQ(fields.commonNameAnsi, "Jos\xE9 ??");
}

TEST(PlatformCertificate, NoCnGivesAnEmptyName) {
    CertificateFields fields;
    // Old text in the output shows that parsing clears the name rather than leaving it untouched.
    fields.commonNameAnsi = "stale";
    ASSERT_TRUE(ParseCertificateDer(MakeCertificate({0x05}, {}), &fields));
    EXPECT_EQ(fields.commonNameAnsi, "");
    EXPECT_EQ(fields.serial, std::vector<unsigned char>{0x05});
}

TEST(PlatformCertificate, DataThatIsNoCertificateIsRefused) {
    const std::string der = MakeCertificate({0x9F}, {"cn"});
    CertificateFields fields;
    EXPECT_FALSE(ParseCertificateDer("", &fields));
    EXPECT_FALSE(ParseCertificateDer("not a certificate", &fields));
    // The outer DER length still announces the full size, so half the bytes cannot satisfy it.
    EXPECT_FALSE(ParseCertificateDer(der.substr(0, der.size() / 2), &fields));
    // The bytes are a whole certificate here, so only the null output can cause the refusal.
    EXPECT_FALSE(ParseCertificateDer(der, nullptr));
}

}  // namespace
