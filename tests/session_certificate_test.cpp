// Certificate login: the percent-encoded form as sent, and the serial text
// and common name that the login answer takes from the certificate. The
// certificates are made here with OpenSSL.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ostream>
#include <string>
#include <vector>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"
#include "support/wait.h"

using sga::Endpoint;
using sgatest::Answer;
using sgatest::kLoginPath;
using sgatest::RecordedRequest;
using sgatest::Wide;

namespace {

constexpr const char* kZhangSanUtf8 = "张三";
constexpr const char* kZhangSanCp936 = "\xD5\xC5\xC8\xFD";

// A self-signed DER certificate whose serial INTEGER has exactly the content
// octets serialOctets, and whose subject CN is cnUtf8.
std::string MakeCertificate(const std::vector<unsigned char>& serialOctets, const std::string& cnUtf8) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    BIGNUM* number = BN_bin2bn(serialOctets.data(), static_cast<int>(serialOctets.size()), nullptr);
    ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(number, nullptr);
    std::string der;
    if (key != nullptr && cert != nullptr && serial != nullptr && X509_set_version(cert, 2) == 1 &&
        X509_set_serialNumber(cert, serial) == 1 && X509_gmtime_adj(X509_getm_notBefore(cert), 0) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600) != nullptr &&
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(cnUtf8.data()),
                                   static_cast<int>(cnUtf8.size()), -1, 0) == 1 &&
        X509_set_issuer_name(cert, X509_get_subject_name(cert)) == 1 && X509_set_pubkey(cert, key) == 1 &&
        X509_sign(cert, key, EVP_sha256()) > 0) {
        unsigned char* out = nullptr;
        const int size = i2d_X509(cert, &out);
        if (size > 0) der.assign(reinterpret_cast<const char*>(out), static_cast<std::size_t>(size));
        OPENSSL_free(out);
    }
    ASN1_INTEGER_free(serial);
    BN_free(number);
    X509_free(cert);
    EVP_PKEY_free(key);
    return der;
}

std::string Base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(size));
    return out;
}

// The field as it stands in a form body, not decoded.
std::string RawField(const std::string& body, const std::string& name) {
    const std::size_t at = body.find("&" + name + "=");
    if (at == std::string::npos) return "<absent>";
    const std::size_t start = at + name.size() + 2;
    const std::size_t end = body.find('&', start);
    return body.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string UpperHex(const std::vector<unsigned char>& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

class CertificateLoginTest : public sgatest::SessionFixture {
protected:
    void SetUp() override { ASSERT_TRUE(Connect(sgatest::kHostPort, kLoginPath)); }

    RecordedRequest CertificateLogin(const std::string& base64, const char16_t* password, Answer answer) {
        const std::u16string user = Wide(base64);
        return CallAndWait(kLoginPath, std::move(answer), [&] { return SGA_Login(user.c_str(), password, 1); });
    }
};

TEST_F(CertificateLoginTest, SendsPercentEncodedCredentialsAndKeepsSerialAndCommonName) {
    const std::string der = MakeCertificate({0x00, 0x9F}, kZhangSanUtf8);
    ASSERT_FALSE(der.empty());
    const std::string base64 = Base64(der);
    ASSERT_NE(base64.find_first_of("+/="), std::string::npos) << "the test wants characters that need encoding";

    const auto request = CertificateLogin(base64, u"p w-1.中", Answer::Ok("{\"token\":\"ct\"}"));
    const std::string username = RawField(request.body, "username");
    EXPECT_FALSE(username.empty());
    EXPECT_EQ(username.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%"),
              std::string::npos)
        << username;
    EXPECT_EQ(request.FormValue("username"), base64);
    // "中" is D6 D0 in CP936; the hyphen and the full stop are encoded too.
    EXPECT_EQ(RawField(request.body, "userpwd"), "p%20w%2D1%2E%D6%D0");
    EXPECT_EQ(request.FormValue("loginType"), "1");

    const auto session = Session();
    EXPECT_TRUE(session.loggedIn);
    EXPECT_EQ(session.token, "ct");
    EXPECT_EQ(session.loginType, 1);
    EXPECT_EQ(session.certUserName, base64);
    EXPECT_EQ(session.userName, username);  // the stored user name is the encoded one
    EXPECT_EQ(session.certSerial, u"009F");
    EXPECT_EQ(session.certCommonName, kZhangSanCp936);
}

TEST_F(CertificateLoginTest, FullPercentEncodingKeepsExactlyTheLettersAndDigits) {
    // The bytes on either side of each range of letters and digits are
    // encoded; the ends of the ranges (0 9 A Z a z) are not.
    const auto request = CertificateLogin("azAZ09+/=", u"/09:@AZ[`az{z~\x7f", Answer::Ok("{}"));
    EXPECT_EQ(RawField(request.body, "username"), "azAZ09%2B%2F%3D");
    EXPECT_EQ(RawField(request.body, "userpwd"), "%2F09%3A%40AZ%5B%60az%7Bz%7E%7F");
    EXPECT_EQ(request.FormValue("userpwd"), "/09:@AZ[`az{z~\x7f");
}

TEST_F(CertificateLoginTest, OtherProjectValuesCannotAddFields) {
    ASSERT_TRUE(sgatest::PointAt(server_, sgatest::kInitUrl));
    ASSERT_NO_FATAL_FAILURE(InitProject(u"proj", u"s&loginType=3"));
    const auto request = CertificateLogin("QUJD", u"pw", Answer::Ok("{}"));
    EXPECT_EQ(RawField(request.body, "project_secret"), "s%26loginType%3D3");
    EXPECT_EQ(request.FormValue("project_secret"), "s&loginType=3");
    EXPECT_EQ(request.FormValue("loginType"), "1");
}

TEST_F(CertificateLoginTest, UnreadableCertificateStillLogsInAndKeepsTheOldCommonName) {
    CertificateLogin(Base64(MakeCertificate({0x00, 0x9F}, kZhangSanUtf8)), u"pw", Answer::Ok("{\"token\":\"a\"}"));
    ASSERT_EQ(Session().certSerial, u"009F");

    CertificateLogin(Base64("not a certificate"), u"pw", Answer::Ok("{\"token\":\"b\"}"));
    const auto session = Session();
    EXPECT_TRUE(session.loggedIn);
    EXPECT_EQ(session.token, "b");
    EXPECT_EQ(session.certSerial, u"");
    EXPECT_EQ(session.certCommonName, kZhangSanCp936);
}

TEST_F(CertificateLoginTest, RefusedAnswerReadsNoCertificate) {
    CertificateLogin(Base64(MakeCertificate({0x01, 0xA2}, "x")), u"pw", Answer::Ok("{\"errCode\":7,\"token\":\"r\"}"));
    const auto session = Session();
    EXPECT_FALSE(session.loggedIn);
    EXPECT_EQ(session.token, "r");
    EXPECT_EQ(session.certSerial, u"");
    EXPECT_EQ(session.certCommonName, "");
}

TEST_F(CertificateLoginTest, EveryLoginAnswerEmptiesTheSerialAndTokenAnswersReadTheCertificateAgain) {
    sga::Manager().settings().Set(Endpoint::GetTokenByCodeUrl, "/code");
    CertificateLogin(Base64(MakeCertificate({0x00, 0x9F}, kZhangSanUtf8)), u"pw", Answer::Ok("{\"token\":\"c1\"}"));
    ASSERT_EQ(Session().certSerial, u"009F");

    // A third-party answer that does not parse: only the serial text goes.
    CallAndWait("/openapi/rest/authorize/appLogin", Answer::Ok("<html>gateway</html>"),
                [] { return SGA_ThirdPartyLogin(u"k"); });
    auto session = Session();
    EXPECT_EQ(session.certSerial, u"");
    EXPECT_EQ(session.certCommonName, kZhangSanCp936);
    EXPECT_TRUE(session.loggedIn);
    EXPECT_EQ(session.token, "c1");

    // The last SGA_Login was a certificate login, so a token answer reads
    // its certificate again.
    CallAndWait("/code", Answer::Ok("{\"token\":\"c2\"}"), [] { return SGA_GetTokenByCode(u"code"); });
    session = Session();
    EXPECT_EQ(session.certSerial, u"009F");
    EXPECT_EQ(session.token, "c2");
}

// Serial octets as the certificate holds them and the serial text kept.
struct SerialCase {
    const char* name;
    std::vector<unsigned char> octets;
    bool kept;  // false: too long for the serial text, left empty
};
void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.name; }

std::vector<unsigned char> Octets(std::size_t count, unsigned char first) {
    std::vector<unsigned char> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(i * 37 + 11);
    out[0] = first;
    // DER keeps a leading 0x00 only before a byte of 0x80 or more.
    if (first == 0x00 && count > 1) out[1] |= 0x80;
    return out;
}

class CertificateSerial : public CertificateLoginTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(CertificateSerial, SerialText) {
    const std::string der = MakeCertificate(GetParam().octets, kZhangSanUtf8);
    ASSERT_FALSE(der.empty());
    CertificateLogin(Base64(der), u"pw", Answer::Ok("{}"));
    const auto session = Session();
    EXPECT_TRUE(session.loggedIn);
    EXPECT_EQ(sgatest::Utf16ToUtf8(session.certSerial), GetParam().kept ? UpperHex(GetParam().octets) : "");
    EXPECT_EQ(session.certCommonName, kZhangSanCp936);
}

INSTANTIATE_TEST_SUITE_P(Serials, CertificateSerial,
                         ::testing::Values(SerialCase{"LeadingZeroKept", {0x00, 0x9F}, true},
                                           SerialCase{"TwoBytes", {0x01, 0xA2}, true},
                                           SerialCase{"OneByte", {0x05}, true},
                                           SerialCase{"TwentyBytes", Octets(20, 0x7F), true},
                                           SerialCase{"LongestThatFits", Octets(255, 0x01), true},
                                           SerialCase{"LongestWithLeadingZero", Octets(255, 0x00), true},
                                           SerialCase{"TooLong", Octets(256, 0x01), false},
                                           SerialCase{"TooLongWithLeadingZero", Octets(256, 0x00), false}),
                         [](const ::testing::TestParamInfo<SerialCase>& info) { return std::string(info.param.name); });

}  // namespace
