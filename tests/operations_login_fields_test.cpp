// The login certificate's serial and common name in the seal, certificate
// and print-control requests, after a certificate login, after an account
// login, and after an account login that follows a certificate login.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::CallbackRecorder;
using sgatest::Wide;

namespace {

// A self-signed certificate whose serial INTEGER holds the bytes 00 9F and
// whose subject common name is 张三, as Base64 of its DER form.
std::string CertificateBase64() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 0x9F);  // positive, so encoded 00 9F
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("\xE5\xBC\xA0\xE4\xB8\x89"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    std::string base64;
    if (length > 0) {
        std::vector<unsigned char> out(4 * ((static_cast<std::size_t>(length) + 2) / 3) + 1);
        const int written = EVP_EncodeBlock(out.data(), der, length);
        base64.assign(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(written));
    }
    OPENSSL_free(der);
    X509_free(cert);
    EVP_PKEY_free(key);
    return base64;
}

class LoginFieldsTest : public sgatest::SessionFixture {
protected:
    void SetUp() override { ASSERT_TRUE(Connect(sgatest::kHostPort | sgatest::kSealManagement, "/login")); }

    // Logs in and waits for the answer to have been taken in.
    void LogIn(const std::u16string& userName, int loginType, const std::string& answer) {
        server_.Enqueue("/login", Answer::Ok(answer));
        ASSERT_EQ(SGA_Login(userName.c_str(), u"pw", loginType), 0);
        ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 20s));
        ASSERT_EQ(CallbackRecorder::Instance().Events()[0].event, 2);
        ASSERT_EQ(SGA_IsLogin(), 1);
    }

    // Runs one operation and returns the path and body of its request.
    std::pair<std::string, std::string> Sent(const std::function<int()>& call) {
        server_.Clear();
        if (call() != 0) return {"not sent", ""};
        if (!server_.WaitForRequests(1, 20s)) return {"no request", ""};
        const auto requests = server_.Requests();
        return {requests[0].path, requests[0].body};
    }
};

TEST_F(LoginFieldsTest, CertificateLoginSendsItsSerialAndCommonName) {
    const std::string certificate = CertificateBase64();
    ASSERT_FALSE(certificate.empty());
    LogIn(Wide(certificate), 1, "{\"errCode\":0,\"token\":\"t\"}");

    EXPECT_EQ(Sent([] { return SGA_GetSealList(1, 0, nullptr); }),
              std::make_pair(std::string("/openapi/rest/seal/findByCert"),
                             std::string("{\"certSerial\":\"009F\",\"equipId\":\"\",\"token\":\"t\"}\n")));
    EXPECT_EQ(Sent([] { return SGA_GetDefaultEncryptCert(nullptr); }),
              std::make_pair(std::string("/kssign/rest/account!getDefaultExCert"),
                             std::string("{\"sn\":\"009F\",\"token\":\"t\"}\n")));
    EXPECT_EQ(Sent([] { return SGA_UploadPrintCtrlInfo(u"h", u"f", u"[]"); }),
              std::make_pair(std::string("/kssign/rest/print!savePrint"),
                             std::string("{\"createUser\":\"张三\",\"fileHash\":\"h\",\"fileName\":\"f\","
                                         "\"prints\":[],\"token\":\"t\"}\n")));
}

TEST_F(LoginFieldsTest, AccountLoginSendsNoSerialAndAnEmptyCreator) {
    LogIn(u"user", 0, "{\"errCode\":0,\"token\":\"t2\"}");

    EXPECT_EQ(Sent([] { return SGA_GetSealList(1, 0, nullptr); }),
              std::make_pair(std::string("/openapi/rest/seal/findByCert"),
                             std::string("{\"equipId\":\"\",\"token\":\"t2\"}\n")));
    EXPECT_EQ(Sent([] { return SGA_GetDefaultEncryptCert(nullptr); }),
              std::make_pair(std::string("/kssign/rest/account!getDefaultExCert"),
                             std::string("{\"sn\":\"\",\"token\":\"t2\"}\n")));
    EXPECT_EQ(Sent([] { return SGA_UploadPrintCtrlInfo(u"h", u"f", u"[]"); }),
              std::make_pair(std::string("/kssign/rest/print!savePrint"),
                             std::string("{\"createUser\":\"\",\"fileHash\":\"h\",\"fileName\":\"f\","
                                         "\"prints\":[],\"token\":\"t2\"}\n")));
}

// Every login answer empties the serial text, but only a certificate step
// changes the common name: after an account login the print records still
// name the earlier certificate's holder.
TEST_F(LoginFieldsTest, AccountLoginAfterCertificateLoginEmptiesOnlyTheSerial) {
    const std::string certificate = CertificateBase64();
    ASSERT_FALSE(certificate.empty());
    LogIn(Wide(certificate), 1, "{\"errCode\":0,\"token\":\"t\"}");
    ASSERT_EQ(Sent([] { return SGA_GetSealList(1, 0, nullptr); }).second,
              "{\"certSerial\":\"009F\",\"equipId\":\"\",\"token\":\"t\"}\n");
    // The login's and the seal list's answers, before the next login counts its own.
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(2, 20s));
    CallbackRecorder::Instance().Clear();
    LogIn(u"user", 0, "{\"errCode\":0,\"token\":\"t2\"}");

    EXPECT_EQ(Sent([] { return SGA_GetSealList(1, 0, nullptr); }),
              std::make_pair(std::string("/openapi/rest/seal/findByCert"),
                             std::string("{\"equipId\":\"\",\"token\":\"t2\"}\n")));
    EXPECT_EQ(Sent([] { return SGA_GetDefaultEncryptCert(nullptr); }),
              std::make_pair(std::string("/kssign/rest/account!getDefaultExCert"),
                             std::string("{\"sn\":\"\",\"token\":\"t2\"}\n")));
    EXPECT_EQ(Sent([] { return SGA_UploadPrintCtrlInfo(u"h", u"f", u"[]"); }),
              std::make_pair(std::string("/kssign/rest/print!savePrint"),
                             std::string("{\"createUser\":\"张三\",\"fileHash\":\"h\",\"fileName\":\"f\","
                                         "\"prints\":[],\"token\":\"t2\"}\n")));
}

}  // namespace
