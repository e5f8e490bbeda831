// The platform simulator driven over HTTP, as the library and the demo use it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/value.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "sim_server.h"
#include "sim_tls.h"
#include "sim_util.h"

namespace {

using sgasim::Md5Hex;

const char kEquipId[] = "0123456789abcdef0123456789abcdef";

// Form values as the library writes them for a certificate login: every
// byte but ASCII letters and digits as %XX.
std::string PercentEncodeAll(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// A self-signed certificate with the given CN whose serial is 0x9F, which
// its DER form holds as the two bytes 00 9F.
std::string MakeCertificate(const std::string& commonName) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 0x9F);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  X509_sign(cert, key, EVP_sha256());
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert, &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

class SimFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_ = std::make_unique<sgasim::Simulator>(sgasim::DefaultSeed());
    std::string error;
    ASSERT_TRUE(sim_->Start(0, &error)) << error;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", sim_->Port());
  }
  void TearDown() override {
    client_.reset();
    sim_->Stop();
  }

  static Json::Value Parse(const httplib::Result& res) {
    Json::Value v;
    EXPECT_TRUE(res) << "no answer";
    if (!res) return v;
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_TRUE(sgasim::ParseJson(res->body, &v)) << res->body;
    return v;
  }

  Json::Value PostJson(const std::string& path, const Json::Value& body) {
    return Parse(client_->Post(path.c_str(), sgasim::WriteJson(body) + "\n", "application/json"));
  }

  Json::Value PostForm(const std::string& path, const std::string& body) {
    return Parse(client_->Post(path.c_str(), body, "application/x-www-form-urlencoded"));
  }

  // The common members of an open-API request of the current session.
  Json::Value Signed(Json::Value body = Json::Value(Json::objectValue)) const {
    body["token"] = token_;
    body["equipId"] = kEquipId;
    body["md5"] = Md5Hex(kEquipId + token_);
    return body;
  }

  Json::Value Login(const std::string& user, const std::string& password, int loginType) {
    const Json::Value answer =
        PostForm("/ksoauth2/authorize!login",
                 "project_id=demo&project_secret=demo-secret&sredirect_uri=&notify_uri=&equipId=" +
                     std::string(kEquipId) + "&response_type=post&username=" + user +
                     "&userpwd=" + password + "&loginType=" + std::to_string(loginType));
    token_ = answer["token"].asString();
    return answer;
  }

  std::string Download(const std::string& url) {
    const std::string prefix = sim_->BaseUrl();
    EXPECT_EQ(url.compare(0, prefix.size(), prefix), 0) << url;
    auto res = client_->Get(url.substr(prefix.size()).c_str());
    EXPECT_TRUE(res);
    if (!res) return std::string();
    EXPECT_EQ(res->status, 200);
    return res->body;
  }

  std::unique_ptr<sgasim::Simulator> sim_;
  std::unique_ptr<httplib::Client> client_;
  std::string token_;
};

TEST_F(SimFlow, DiscoveryNamesTheSimulatorForEveryKey) {
  const Json::Value answer = PostForm(
      "/ksmonitor/rest/app!getAPIInfo",
      "project_id=demo&project_secret=s&mac=&equipId=e&os=&version=&wifilist=&channel=0");
  ASSERT_EQ(answer["errCode"].asInt(), 0) << answer["msg"].asString();
  const std::string port = std::to_string(sim_->Port());
  EXPECT_EQ(answer["host"].asString(), "127.0.0.1");
  EXPECT_EQ(answer["port"].asString(), port);
  EXPECT_EQ(answer["sealManageHost"].asString(), "127.0.0.1");
  EXPECT_EQ(answer["sealManagePort"].asString(), port);
  const struct {
    const char* key;
    const char* path;
  } urls[] = {
      {"loginUrl", "/ksoauth2/authorize!login"},
      {"logoutUrl", "/ksoauth2/access-token!deleteToken"},
      {"checkCodeUrl", "/openapi/rest/email/validate"},
      {"getAccountInfoUrl", "/openapi/rest/account/info"},
      {"saveFileUrl", "/openapi/rest/doc/add"},
      {"getTaUserInfoUrl", "/openapi/rest/account/otherinfo"},
      {"saveReceiverInfoUrl", "/openapi/rest/doc/addReceiver"},
      {"signHashUrl", "/openapi/rest/countersign/signHash"},
      {"signUrl", "/openapi/rest/countersign/signPdf"},
      {"sendEmailUrl", "/openapi/rest/doc/sendDocEmail"},
      {"autoCreateTempSealUrl", "/openapi/rest/seal/addTemplate"},
      {"ConvertDocUrl", "/doc_conv_file.php"},
      {"getSealListUrl", "/openapi/rest/seal/findByCert"},
      {"saveSignLogUrl", "/openapi/rest/countersign/save"},
      {"getZipSealInfoUrl", "/openapi/rest/seal/compressSeal"},
      {"saveAccountSealUrl", "/openapi/rest/seal/addSeal"},
      {"deleteSealUrl", "/openapi/rest/seal/deleteSeal"},
      {"updateDefaultSealUrl", "/openapi/rest/seal/saveDefaultSeal"},
      {"makeTempSeal", "/openapi/rest/seal/makeTempSeal"},
      {"sendCodeMobileUrl", "/openapi/rest/mobile/random"},
      {"downloadUrl", "/openapi/rest/doc/downurl"},
      {"getSealDownUrl", "/openapi/rest/file/getSealDownUrl"},
      {"getTypeDocListUrl", "/openapi/rest/doc/find"},
      {"getTokenByCodeUrl", "/ksoauth2/access-token!getTokenByCode"},
  };
  for (const auto& u : urls) {
    EXPECT_EQ(answer[u.key].asString(), "http://127.0.0.1:" + port + u.path) << u.key;
  }
}

TEST_F(SimFlow, AccountLoginGivesATokenThatOpensTheAccount) {
  const Json::Value login = Login("alice", Md5Hex("secret"), 0);
  ASSERT_EQ(login["errCode"].asInt(), 0) << login["msg"].asString();
  ASSERT_EQ(token_.size(), 32u);
  const Json::Value info = PostJson("/openapi/rest/account/info", Signed());
  ASSERT_EQ(info["errCode"].asInt(), 0) << info["msg"].asString();
  EXPECT_EQ(info["account"]["name"].asString(), "alice");
  EXPECT_EQ(info["account"]["mobile"].asString(), "13800000000");

  // The password unchanged is accepted too (the client's plain-password setting).
  EXPECT_EQ(Login("alice", "secret", 0)["errCode"].asInt(), 0);
  const Json::Value wrong = Login("alice", Md5Hex("guess"), 0);
  EXPECT_EQ(wrong["errCode"].asInt(), sgasim::kLoginFailed);
  EXPECT_EQ(wrong["token"].asString(), "");
}

TEST_F(SimFlow, RequestsFailingAChecksAreRejectedWithAReason) {
  ASSERT_EQ(Login("alice", Md5Hex("secret"), 0)["errCode"].asInt(), 0);
  Json::Value wrongMd5 = Signed();
  wrongMd5["md5"] = Md5Hex(token_ + kEquipId);  // the parts in the wrong order
  Json::Value noToken = Signed();
  noToken.removeMember("token");
  Json::Value unknownToken = Signed();
  unknownToken["token"] = "00000000000000000000000000000000";
  unknownToken["md5"] = Md5Hex(kEquipId + unknownToken["token"].asString());
  Json::Value emptyToken = Signed();
  emptyToken["token"] = "";
  emptyToken["md5"] = Md5Hex(kEquipId);
  Json::Value noEquipId = Signed();
  noEquipId.removeMember("equipId");
  Json::Value wrongType = Signed();
  wrongType["equipId"] = 7;

  const struct {
    const char* what;
    Json::Value body;
    int errCode;
    const char* msgPart;
  } cases[] = {
      {"wrong md5", wrongMd5, sgasim::kBadMd5, "md5"},
      {"no token", noToken, sgasim::kMissingMember, "token"},
      {"unknown token", unknownToken, sgasim::kBadToken, "unknown token"},
      {"empty token", emptyToken, sgasim::kBadToken, "log in"},
      {"no equipId", noEquipId, sgasim::kMissingMember, "equipId"},
      {"equipId not text", wrongType, sgasim::kBadValue, "equipId"},
  };
  for (const auto& c : cases) {
    const Json::Value answer = PostJson("/openapi/rest/account/info", c.body);
    EXPECT_EQ(answer["errCode"].asInt(), c.errCode) << c.what;
    EXPECT_NE(answer["msg"].asString().find(c.msgPart), std::string::npos)
        << c.what << ": " << answer["msg"].asString();
    EXPECT_FALSE(answer.isMember("account")) << c.what;
  }
  const Json::Value notJson = Parse(
      client_->Post("/openapi/rest/account/info", "token=x", "application/json"));
  EXPECT_EQ(notJson["errCode"].asInt(), sgasim::kBadBody);
}

TEST_F(SimFlow, LogoutRevokesTheToken) {
  ASSERT_EQ(Login("alice", Md5Hex("secret"), 0)["errCode"].asInt(), 0);
  const std::string logout = "project_id=demo&project_secret=demo-secret&equipId=" +
                             std::string(kEquipId) + "&token=" + token_;
  ASSERT_EQ(PostForm("/ksoauth2/access-token!deleteToken", logout)["errCode"].asInt(), 0);

  const Json::Value after = PostJson("/openapi/rest/account/info", Signed());
  EXPECT_EQ(after["errCode"].asInt(), sgasim::kRevokedToken);
  EXPECT_NE(after["msg"].asString().find("revoked"), std::string::npos);
  EXPECT_EQ(PostForm("/ksoauth2/access-token!deleteToken", logout)["errCode"].asInt(),
            sgasim::kRevokedToken);
}

TEST_F(SimFlow, UploadedDocumentIsListedSignedMailedAndDownloaded) {
  ASSERT_EQ(Login("alice", Md5Hex("secret"), 0)["errCode"].asInt(), 0);
  const std::string pdf = "%PDF-1.4\n% a contract\n%%EOF\n";
  const httplib::MultipartFormDataItems items = {
      {"file", pdf, "contract.pdf", "application/pdf"},
      {"token", token_, "", ""},
      {"md5", Md5Hex(kEquipId + token_), "", ""},
      {"equipId", kEquipId, "", ""},
      {"docName", "合同", "", ""},
      {"docType", "1", "", ""},
      {"docComment", "first draft", "", ""},
  };
  const Json::Value added = Parse(client_->Post("/openapi/rest/doc/add", items));
  ASSERT_EQ(added["errCode"].asInt(), 0) << added["msg"].asString();
  const int docId = added["docId"].asInt();

  Json::Value find(Json::objectValue);
  find["type"] = 0;
  find["pageSize"] = 10;
  find["startIndex"] = 0;
  find["docName"] = "";
  find["docId"] = 0;
  const Json::Value list = PostJson("/openapi/rest/doc/find", Signed(find));
  ASSERT_EQ(list["errCode"].asInt(), 0) << list["msg"].asString();
  ASSERT_EQ(list["docs"].size(), 1u);
  EXPECT_EQ(list["docs"][0]["docId"].asInt(), docId);
  EXPECT_EQ(list["docs"][0]["docName"].asString(), "合同");
  EXPECT_EQ(list["docs"][0]["docComment"].asString(), "first draft");

  Json::Value where(Json::objectValue);
  where["docId"] = docId;
  where["email"] = "";
  const Json::Value url = PostJson("/openapi/rest/doc/downurl", Signed(where));
  ASSERT_EQ(url["errCode"].asInt(), 0) << url["msg"].asString();
  EXPECT_EQ(Download(url["url"].asString()), pdf);

  Json::Value sign(Json::objectValue);
  sign["docId"] = docId;
  sign["sealId"] = 0;  // the default seal
  sign["signType"] = 1;
  sign["signPwd"] = Md5Hex("");
  sign["posType"] = 1;
  sign["posPage"] = "1";
  sign["posX"] = 100.5;
  sign["posY"] = 200.0;
  const Json::Value signedDoc = PostJson("/openapi/rest/countersign/signPdf", Signed(sign));
  ASSERT_EQ(signedDoc["errCode"].asInt(), 0) << signedDoc["msg"].asString();
  const std::string content = Download(url["url"].asString());
  EXPECT_EQ(content.compare(0, pdf.size(), pdf), 0);
  EXPECT_EQ(content.substr(pdf.size()), "\n%sga-sim signature 1 doc=" + std::to_string(docId) +
                                            " seal=" + std::to_string(signedDoc["sealId"].asInt()) +
                                            " signer=alice page=1 x=100.5 y=200\n");

  Json::Value receiver(Json::objectValue);
  receiver["docId"] = docId;
  receiver["email"] = "bob@example.com";
  receiver["type"] = 1;
  receiver["isSendMsg"] = 0;
  ASSERT_EQ(PostJson("/openapi/rest/doc/addReceiver", Signed(receiver))["errCode"].asInt(), 0);

  // The mail request digests the token first; the usual order is refused.
  Json::Value mail(Json::objectValue);
  mail["docId"] = docId;
  EXPECT_EQ(PostJson("/openapi/rest/doc/sendDocEmail", Signed(mail))["errCode"].asInt(),
            sgasim::kBadMd5);
  mail = Signed(mail);
  mail["md5"] = Md5Hex(token_ + kEquipId);
  const Json::Value sent = PostJson("/openapi/rest/doc/sendDocEmail", mail);
  ASSERT_EQ(sent["errCode"].asInt(), 0) << sent["msg"].asString();
  ASSERT_EQ(sent["recipients"].size(), 1u);
  EXPECT_EQ(sent["recipients"][0].asString(), "bob@example.com");
  EXPECT_TRUE(sent["signed"].asBool());

  // Another user sees none of it.
  ASSERT_EQ(Login("bob", Md5Hex("bob-secret"), 0)["errCode"].asInt(), 0);
  EXPECT_EQ(PostJson("/openapi/rest/doc/downurl", Signed(where))["errCode"].asInt(),
            sgasim::kNotFound);
}

TEST_F(SimFlow, CertificateLoginMakesTheCommonNameTheUser) {
  const std::string der = MakeCertificate("张三");
  const Json::Value login = Login(PercentEncodeAll(sgasim::Base64Encode(der)),
                                  PercentEncodeAll("1234"), 1);
  ASSERT_EQ(login["errCode"].asInt(), 0) << login["msg"].asString();
  EXPECT_EQ(login["userName"].asString(), "张三");
  EXPECT_EQ(login["certSerial"].asString(), "009F");

  Json::Value sn(Json::objectValue);
  sn["token"] = token_;
  sn["sn"] = "009F";
  const Json::Value cert = PostJson("/kssign/rest/account!getDefaultExCert", sn);
  EXPECT_EQ(cert["errCode"].asInt(), 0) << cert["msg"].asString();
  EXPECT_EQ(cert["cert"]["owner"].asString(), "张三");

  const Json::Value broken = Login(PercentEncodeAll(sgasim::Base64Encode("not a cert")), "", 1);
  EXPECT_EQ(broken["errCode"].asInt(), sgasim::kBadValue);
  EXPECT_NE(broken["msg"].asString().find("certificate"), std::string::npos);
}

TEST_F(SimFlow, LoginBodiesBeyondEightKibibytesAreRead) {
  // cpp-httplib refuses form bodies over 8 KiB on its own; a login carrying
  // a large certificate must still get through.
  const std::string redirect(9000, 'r');
  const Json::Value answer = PostForm(
      "/ksoauth2/authorize!login",
      "project_id=demo&project_secret=s&sredirect_uri=" + redirect +
          "&notify_uri=&equipId=e&response_type=post&username=alice&userpwd=" + Md5Hex("secret") +
          "&loginType=0");
  EXPECT_EQ(answer["errCode"].asInt(), 0) << answer["msg"].asString();
}

TEST_F(SimFlow, VerificationCodesWorkBeforeLoginAndOnlyOnce) {
  // Before any login the token is empty and md5 digests the equipment id alone.
  Json::Value ask(Json::objectValue);
  ask["mobile"] = "13800000000";
  const Json::Value sent = PostJson("/openapi/rest/mobile/random", Signed(ask));
  ASSERT_EQ(sent["errCode"].asInt(), 0) << sent["msg"].asString();
  const std::string code = sent["code"].asString();
  ASSERT_EQ(code.size(), 6u);

  Json::Value check(Json::objectValue);
  check["equipId"] = kEquipId;
  check["email"] = "";
  check["mobile"] = "13800000000";
  check["code"] = code == "000000" ? "111111" : "000000";
  EXPECT_EQ(PostJson("/openapi/rest/email/validate", check)["errCode"].asInt(), sgasim::kBadValue);
  check["code"] = code;
  EXPECT_EQ(PostJson("/openapi/rest/email/validate", check)["errCode"].asInt(), 0);
  EXPECT_EQ(PostJson("/openapi/rest/email/validate", check)["errCode"].asInt(), sgasim::kBadValue);

  // A mobile login takes the password or a fresh code.
  EXPECT_EQ(Login("13800000000", "secret", 3)["errCode"].asInt(), 0);
  const std::string second = PostJson("/openapi/rest/mobile/random", Signed(ask))["code"].asString();
  EXPECT_EQ(Login("13800000000", second, 3)["errCode"].asInt(), 0);
  EXPECT_EQ(Login("13800000000", second, 3)["errCode"].asInt(), sgasim::kLoginFailed);
}

TEST_F(SimFlow, ThirdPartyLoginAndTokenExchangeHandOutTokens) {
  Json::Value app(Json::objectValue);
  app["projectId"] = "demo";
  app["projectSecret"] = "demo-secret";
  app["equipId"] = kEquipId;
  app["appKey"] = "alice-app-key";
  Json::Value answer = PostJson("/openapi/rest/authorize/appLogin", app);
  ASSERT_EQ(answer["errCode"].asInt(), 0) << answer["msg"].asString();
  token_ = answer["token"].asString();
  EXPECT_EQ(PostJson("/openapi/rest/account/info", Signed())["account"]["name"].asString(), "alice");

  app.removeMember("appKey");
  app["code"] = "bob-auth-code";
  answer = PostJson("/ksoauth2/access-token!getTokenByCode", app);
  ASSERT_EQ(answer["errCode"].asInt(), 0) << answer["msg"].asString();
  token_ = answer["token"].asString();
  EXPECT_EQ(PostJson("/openapi/rest/account/info", Signed())["account"]["name"].asString(), "bob");

  app["code"] = "made-up";
  EXPECT_EQ(PostJson("/ksoauth2/access-token!getTokenByCode", app)["errCode"].asInt(),
            sgasim::kLoginFailed);
}

TEST_F(SimFlow, SealsAreAddedDefaultedServedAndDeleted) {
  ASSERT_EQ(Login("alice", Md5Hex("secret"), 0)["errCode"].asInt(), 0);
  Json::Value seal(Json::objectValue);
  seal["name"] = "round seal";
  seal["url"] = "";
  seal["file"] = sgasim::Base64Encode("seal image bytes");
  seal["isDefault"] = 0;
  seal["type"] = 1;
  seal["width"] = 200;
  seal["height"] = 80;
  const Json::Value added = PostJson("/openapi/rest/seal/addSeal", Signed(seal));
  ASSERT_EQ(added["errCode"].asInt(), 0) << added["msg"].asString();
  const int sealId = added["sealId"].asInt();

  Json::Value list(Json::objectValue);
  list["token"] = token_;
  list["equipId"] = kEquipId;
  Json::Value seals = PostJson("/openapi/rest/seal/findByCert", list)["seals"];
  ASSERT_EQ(seals.size(), 2u);  // the account's first seal and the new one
  EXPECT_TRUE(seals[0]["isDefault"].asBool());
  EXPECT_FALSE(seals[1]["isDefault"].asBool());
  EXPECT_EQ(seals[1]["width"].asInt(), 200);

  Json::Value which(Json::objectValue);
  which["sesealId"] = sealId;
  ASSERT_EQ(PostJson("/openapi/rest/seal/saveDefaultSeal", Signed(which))["errCode"].asInt(), 0);
  seals = PostJson("/openapi/rest/seal/findByCert", list)["seals"];
  EXPECT_FALSE(seals[0]["isDefault"].asBool());
  EXPECT_TRUE(seals[1]["isDefault"].asBool());

  // The image request carries no equipId: its md5 is checked against the
  // equipment id of the login.
  Json::Value image(Json::objectValue);
  image["token"] = token_;
  image["md5"] = Md5Hex(kEquipId + token_);
  image["fileKey"] = added["fileKey"];
  image["imgFlag"] = 0;
  const Json::Value url = PostJson("/openapi/rest/file/getSealDownUrl", image);
  ASSERT_EQ(url["errCode"].asInt(), 0) << url["msg"].asString();
  EXPECT_EQ(Download(url["url"].asString()), "seal image bytes");
  image["md5"] = Md5Hex(std::string("other") + token_);
  EXPECT_EQ(PostJson("/openapi/rest/file/getSealDownUrl", image)["errCode"].asInt(),
            sgasim::kBadMd5);

  ASSERT_EQ(PostJson("/openapi/rest/seal/deleteSeal", Signed(which))["errCode"].asInt(), 0);
  EXPECT_EQ(PostJson("/openapi/rest/seal/findByCert", list)["seals"].size(), 1u);
  EXPECT_EQ(PostJson("/openapi/rest/seal/deleteSeal", Signed(which))["errCode"].asInt(),
            sgasim::kNotFound);
}

TEST_F(SimFlow, ConversionAnswersWithAPdfToDownload) {
  ASSERT_EQ(Login("alice", Md5Hex("secret"), 0)["errCode"].asInt(), 0);
  const httplib::MultipartFormDataItems items = {
      {"file", "plain words", "notes.txt", "text/plain"},
      {"token", token_, "", ""},
      {"equipId", kEquipId, "", ""},
      {"doctype", "txt", "", ""},
      {"saveToDisk", "1", "", ""},
  };
  const Json::Value answer = Parse(client_->Post("/doc_conv_file.php", items));
  ASSERT_EQ(answer["errCode"].asInt(), 0) << answer["msg"].asString();
  const std::string pdf = Download(answer["url"].asString());
  EXPECT_EQ(pdf.compare(0, 8, "%PDF-1.4"), 0);
  EXPECT_EQ(pdf.size(), answer["size"].asUInt64());

  // A multipart content type without a form is refused, not taken.
  const Json::Value broken =
      Parse(client_->Post("/doc_conv_file.php", "{\"token\":\"x\"}\n", "multipart/form-data"));
  EXPECT_EQ(broken["errCode"].asInt(), sgasim::kBadBody);
}

TEST_F(SimFlow, SealManagementKeepsCertificatesAndPrintRecords) {
  ASSERT_EQ(Login("alice", Md5Hex("secret"), 0)["errCode"].asInt(), 0);
  Json::Value list(Json::objectValue);
  list["token"] = token_;
  Json::Value receivers(Json::arrayValue);
  Json::Value r(Json::objectValue);
  r["code"] = "ORG001";
  r["type"] = 2;
  receivers.append(r);
  r["code"] = "NOBODY";
  r["type"] = 1;
  receivers.append(r);
  list["receiverList"] = receivers;
  const Json::Value certs = PostJson("/kssign/rest/account!getCerts", list);
  EXPECT_EQ(certs["errCode"].asInt(), sgasim::kNotFound);
  EXPECT_NE(certs["msg"].asString().find("NOBODY"), std::string::npos);
  ASSERT_EQ(certs["certs"].size(), 2u);
  EXPECT_EQ(certs["certs"][0]["owner"].asString(), "ORG001");
  EXPECT_EQ(certs["certs"][1]["errCode"].asInt(), sgasim::kNotFound);

  Json::Value decrypt(Json::objectValue);
  decrypt["token"] = token_;
  decrypt["orgCode"] = "ORG001";
  decrypt["orgCodeType"] = 1;
  decrypt["data"] = "abc";
  const Json::Value plain = PostJson("/kssign/rest/account!decryptionByOrgCode", decrypt);
  ASSERT_EQ(plain["errCode"].asInt(), 0) << plain["msg"].asString();
  EXPECT_EQ(plain["data"].asString(), sgasim::Base64Encode("cba"));

  Json::Value print(Json::objectValue);
  print["token"] = token_;
  print["fileHash"] = "h";
  print["fileName"] = "a.pdf";
  print["sn"] = "S-01";
  print["printCount"] = 3;
  const Json::Value saved = PostJson("/kssign/rest/print!savePrintBySn", print);
  ASSERT_EQ(saved["errCode"].asInt(), 0) << saved["msg"].asString();
  Json::Value count(Json::objectValue);
  count["token"] = token_;
  count["printId"] = saved["printId"];
  EXPECT_EQ(PostJson("/kssign/rest/print!getPrintCount", count)["printCount"].asInt(), 3);
  count["printCount"] = 5;
  EXPECT_EQ(PostJson("/kssign/rest/print!updatePrint", count)["errCode"].asInt(), 0);
  count.removeMember("printCount");
  EXPECT_EQ(PostJson("/kssign/rest/print!getPrintCount", count)["printCount"].asInt(), 5);

  // The print log is the application's own JSON, without a token.
  EXPECT_EQ(Parse(client_->Post("/kssign/rest/account!uploadRequestLog", "[1,2]\n",
                                "application/json"))["errCode"].asInt(),
            0);
  EXPECT_EQ(Parse(client_->Post("/kssign/rest/account!uploadRequestLog", "not json",
                                "application/json"))["errCode"].asInt(),
            sgasim::kBadBody);
}

TEST_F(SimFlow, CookieIsSetOnceAndRecognisedWhenItComesBack) {
  auto first = client_->Get("/sim/status");
  ASSERT_TRUE(first);
  const std::string setCookie = first->get_header_value("Set-Cookie");
  ASSERT_EQ(setCookie.compare(0, 7, "sgasim="), 0) << setCookie;
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  Json::Value v;
  ASSERT_TRUE(sgasim::ParseJson(first->body, &v));
  EXPECT_EQ(v["cookie"].asString(), "missing");

  auto again = client_->Get("/sim/status", {{"Cookie", "other=1; " + cookie}});
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->has_header("Set-Cookie"));
  ASSERT_TRUE(sgasim::ParseJson(again->body, &v));
  EXPECT_EQ(v["cookie"].asString(), "ok");
  EXPECT_EQ(v["cookieOk"].asInt(), 1);

  auto stranger = client_->Get("/sim/status", {{"Cookie", "sgasim=forged"}});
  ASSERT_TRUE(stranger);
  EXPECT_TRUE(stranger->has_header("Set-Cookie"));
  ASSERT_TRUE(sgasim::ParseJson(stranger->body, &v));
  EXPECT_EQ(v["cookie"].asString(), "unknown");
}

TEST_F(SimFlow, UnknownPathsGetJson404) {
  auto res = client_->Post("/openapi/rest/nothing", "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  Json::Value v;
  ASSERT_TRUE(sgasim::ParseJson(res->body, &v));
  EXPECT_EQ(v["errCode"].asInt(), 404);
  EXPECT_NE(v["msg"].asString().find("/openapi/rest/nothing"), std::string::npos);

  // A method the platform does not serve.
  auto put = client_->Put("/openapi/rest/account/info", "{}", "application/json");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 405);
  ASSERT_TRUE(sgasim::ParseJson(put->body, &v));
  EXPECT_EQ(v["errCode"].asInt(), 405);
}

TEST_F(SimFlow, ConcurrentClientsGetDistinctDocumentIds) {
  const int kClients = 8;
  std::vector<std::thread> threads;
  std::vector<int> ids(kClients, 0);
  const int port = sim_->Port();
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([i, port, &ids] {
      httplib::Client client("127.0.0.1", port);
      const std::string user = i % 2 == 0 ? "alice" : "bob";
      auto login = client.Post("/ksoauth2/authorize!login",
                               "project_id=demo&project_secret=s&equipId=e&username=" + user +
                                   "&userpwd=" + Md5Hex(i % 2 == 0 ? "secret" : "bob-secret") +
                                   "&loginType=0",
                               "application/x-www-form-urlencoded");
      Json::Value v;
      if (!login || !sgasim::ParseJson(login->body, &v)) return;
      const std::string token = v["token"].asString();
      const httplib::MultipartFormDataItems items = {
          {"file", "content " + std::to_string(i), "f.pdf", "application/pdf"},
          {"token", token, "", ""},
          {"md5", Md5Hex("e" + token), "", ""},
          {"equipId", "e", "", ""},
          {"docName", "d" + std::to_string(i), "", ""},
          {"docType", "1", "", ""},
          {"docComment", "", "", ""},
      };
      auto added = client.Post("/openapi/rest/doc/add", items);
      if (added && sgasim::ParseJson(added->body, &v) && v["errCode"].asInt() == 0) {
        ids[i] = v["docId"].asInt();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::sort(ids.begin(), ids.end());
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(ids[i], i + 1);
}

TEST(SimSeed, SeedDecidesAccountsAndProjects) {
  sgasim::Seed seed;
  std::string error;
  ASSERT_TRUE(sgasim::ParseSeed(
      R"({"accounts":[{"name":"王五","password":"密码","mobile":"13700000000"}],
          "projects":[{"id":"p1","secret":"s1"}]})",
      &seed, &error))
      << error;
  sgasim::Simulator sim(seed);
  ASSERT_TRUE(sim.Start(0, &error)) << error;
  httplib::Client client("127.0.0.1", sim.Port());
  // Clients digest the password's bytes in their ANSI code page (CP936 here).
  std::string gbk;
  ASSERT_TRUE(sgasim::ConvertFromUtf8("密码", "CP936", &gbk));
  const auto login = [&](const std::string& secret, const std::string& password) {
    auto res = client.Post("/ksoauth2/authorize!login",
                           "project_id=p1&project_secret=" + secret +
                               "&sredirect_uri=&notify_uri=&equipId=e&response_type=post"
                               "&username=王五&userpwd=" + password + "&loginType=0",
                           "application/x-www-form-urlencoded");
    Json::Value v;
    EXPECT_TRUE(res && sgasim::ParseJson(res->body, &v));
    return v["errCode"].asInt();
  };
  EXPECT_EQ(login("wrong", Md5Hex(gbk)), sgasim::kBadProject);
  EXPECT_EQ(login("s1", Md5Hex(gbk)), 0);
  EXPECT_EQ(login("s1", Md5Hex("secret")), sgasim::kLoginFailed);
  // The built-in accounts are gone.
  auto res = client.Post("/ksoauth2/authorize!login",
                         "project_id=p1&project_secret=s1&equipId=e&username=alice&userpwd=" +
                             Md5Hex("secret") + "&loginType=0",
                         "application/x-www-form-urlencoded");
  Json::Value v;
  ASSERT_TRUE(res && sgasim::ParseJson(res->body, &v));
  EXPECT_EQ(v["errCode"].asInt(), sgasim::kLoginFailed);
}

TEST_F(SimFlow, EachRequestIsLoggedOnOneLine) {
  std::vector<std::string> lines;
  std::mutex mutex;
  sgasim::Simulator sim(sgasim::DefaultSeed());
  sim.SetLogSink([&](const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(line);
  });
  std::string error;
  ASSERT_TRUE(sim.Start(0, &error)) << error;
  httplib::Client client("127.0.0.1", sim.Port());
  ASSERT_TRUE(client.Post("/openapi/rest/account/info", "{}", "application/json"));
  sim.Stop();
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "POST /openapi/rest/account/info 1001 (200, cookie missing)");
}

}  // namespace

namespace {

TEST(SimFaultRules, KindsAreParsedStrictly) {
  struct Case {
    std::string kinds;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"status:503", true},  {"status:503,once", true}, {"delay:0,always", true}, {"drop", true},
      {"drip:1", true},      {"errcode:-7", true},      {"delay:250,drop,once", true},
      {"status:99", false},  {"status:600", false},     {"status:", false},       {"delay:-1", false},
      {"drip:0", false},     {"errcode:x", false},      {"drop,status:500", false}, {"once", false},
      {"timeout", false},    {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kinds);
    sgasim::Fault fault;
    std::string error;
    EXPECT_EQ(sgasim::ParseFault(c.kinds, &fault, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  std::string path, error;
  sgasim::Fault fault;
  EXPECT_TRUE(sgasim::ParseFaultOption("/files/*=drip:100", &path, &fault, &error)) << error;
  EXPECT_EQ(path, "/files/*");
  EXPECT_EQ(fault.dripBytesPerSecond, 100);
  EXPECT_FALSE(sgasim::ParseFaultOption("files=drop", &path, &fault, &error));
  EXPECT_FALSE(sgasim::ParseFaultOption("/a", &path, &fault, &error));
}

TEST(SimFaultRules, ControlEndpointSetsListsAndClearsFaults) {
  sgasim::Simulator sim(sgasim::DefaultSeed());
  std::string error;
  ASSERT_TRUE(sim.Start(0, &error)) << error;
  httplib::Client client("127.0.0.1", sim.Port());
  const auto control = [&](const std::string& body) {
    auto res = client.Post("/sim/faults", body, "application/json");
    Json::Value v;
    EXPECT_TRUE(res && sgasim::ParseJson(res->body, &v));
    return std::make_pair(res ? res->status : 0, v);
  };
  const auto statusOf = [&](const std::string& path) {
    auto res = client.Get(path.c_str());
    return res ? res->status : 0;
  };

  // A prefix fault and a path's own: the path's own wins, once is used up.
  EXPECT_EQ(control("{\"path\":\"/seals/*\",\"fault\":\"status:502\"}").first, 200);
  EXPECT_EQ(control("{\"path\":\"/seals/x.png\",\"fault\":\"status:418,once\"}").first, 200);
  EXPECT_EQ(statusOf("/seals/x.png"), 418);
  EXPECT_EQ(statusOf("/seals/x.png"), 502);
  EXPECT_EQ(statusOf("/seals/y.png"), 502);
  EXPECT_EQ(statusOf("/sim/status"), 200);  // the simulator's own paths never fail
  const auto listed = control("{\"path\":\"*\",\"fault\":\"delay:1\"}");
  ASSERT_EQ(listed.second["faults"].size(), 2u) << sgasim::WriteJson(listed.second);
  EXPECT_EQ(listed.second["faults"][0]["path"].asString(), "*");
  EXPECT_EQ(statusOf("/nothing"), 404);  // "*" delays, then the path answers as it would

  // Wrong bodies are refused and change nothing.
  for (const char* bad : {"not json", "{\"path\":\"/a\"}", "{\"path\":\"/a\",\"fault\":\"explode\"}"}) {
    SCOPED_TRACE(bad);
    const auto refused = control(bad);
    EXPECT_EQ(refused.first, 400);
    EXPECT_EQ(refused.second["errCode"].asInt(), 400);
    EXPECT_EQ(refused.second["faults"].size(), 2u);
  }
  EXPECT_EQ(control("{\"path\":\"/seals/*\",\"fault\":\"\"}").second["faults"].size(), 1u);
  EXPECT_EQ(control("{\"clear\":true}").second["faults"].size(), 0u);
  EXPECT_EQ(statusOf("/seals/y.png"), 404);
}

TEST(SimFaultRules, UnknownPathWithoutABodyIsA404) {
  sgasim::Simulator sim(sgasim::DefaultSeed());
  std::string error;
  ASSERT_TRUE(sim.Start(0, &error)) << error;
  // A POST that announces no body at all (no Content-Length), written by hand.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(sim.Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "POST /openapi/rest/nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  std::string answer;
  char chunk[4096];
  for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
  EXPECT_NE(answer.find("\"errCode\":404"), std::string::npos) << answer;
  EXPECT_NE(answer.find("no such path: /openapi/rest/nothing"), std::string::npos) << answer;
}

TEST(SimTls, CertificateAndKeyFilesServeHttps) {
  // A certificate made as --tls-self-signed makes it, written to files.
  sgasim::TlsIdentity made;
  std::string error;
  ASSERT_TRUE(sgasim::MakeSelfSignedIdentity("localhost", &made, &error)) << error;
  char folder[] = "/tmp/sga-sim-tls-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string certFile = std::string(folder) + "/cert.pem";
  const std::string keyFile = std::string(folder) + "/key.pem";
  {
    std::FILE* cert = std::fopen(certFile.c_str(), "w");
    std::FILE* key = std::fopen(keyFile.c_str(), "w");
    ASSERT_TRUE(cert && key);
    PEM_write_X509(cert, made.certificate.get());
    PEM_write_PrivateKey(key, made.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(cert);
    std::fclose(key);
  }
  sgasim::ServerOptions options;
  options.certFile = certFile;
  options.keyFile = keyFile;
  sgasim::Simulator sim(sgasim::DefaultSeed());
  ASSERT_TRUE(sim.Start(options, &error)) << error;
  EXPECT_EQ(sim.BaseUrl().rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_EQ(sim.CertificatePem(), made.certificatePem);

  httplib::SSLClient trusting("127.0.0.1", sim.Port());
  trusting.set_ca_cert_path(certFile.c_str());
  trusting.enable_server_certificate_verification(true);
  auto res = trusting.Get("/sim/status");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  sim.Stop();

  // A key that is not the certificate's is refused at start.
  sgasim::TlsIdentity other;
  ASSERT_TRUE(sgasim::MakeSelfSignedIdentity("localhost", &other, &error)) << error;
  std::FILE* key = std::fopen(keyFile.c_str(), "w");
  PEM_write_PrivateKey(key, other.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(key);
  sgasim::Simulator refused(sgasim::DefaultSeed());
  EXPECT_FALSE(refused.Start(options, &error));
  EXPECT_NE(error.find("is not the key of"), std::string::npos) << error;
  std::filesystem::remove_all(folder);
}

}  // namespace
