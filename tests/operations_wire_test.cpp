// Every signing, distribution, seal, seal-management and print-control
// operation seen on the wire: URL, Content-Type line, body bytes (member
// order included) and the event number of its answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/raw_http_server.h"
#include "support/session_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "operations/request_composer.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;

namespace {

// Session and device state the bodies carry; set directly so that the two
// digests differ and the session's certificate fields are known.
const std::string kToken = "tok-1";
const std::string kEquipId = "EQ-1";
const std::string kMd5 = "4d3e86ec5c3d03419af53a8a3ad9902d";            // MD5("EQ-1tok-1")
const std::string kMd5TokenFirst = "0fb9e98c311171433e75a4262297a351";  // MD5("tok-1EQ-1")
const std::string kMd5Empty = "d41d8cd98f00b204e9800998ecf8427e";
const std::string kMd5Pw = "8fe4c11451281c094a6578e6ddbf5eed";          // MD5("pw")
const std::string kMd5HeTong = "5adffb7833b2abe5a25da25d8298cfb7";      // MD5 of 合同 in CP936: BA CF CD AC

// 300,000 characters: beyond ToAnsi's limit (sent as ""), sent whole by ToAnsiCopy.
const std::u16string kLongWide(300000, u'x');
const std::string kLong(300000, 'x');
const char16_t* const kLongText = kLongWide.c_str();

const std::u16string kLogWide = u"{\"who\":\"合同\",\"log\":\"" + kLongWide + u"\"}";
const std::string kLogUtf8 = "{\"who\":\"合同\",\"log\":\"" + kLong + "\"}";

constexpr sga::Endpoint kNoEntry = sga::Endpoint::Count;

struct Row {
    const char* name;
    std::function<int()> call;
    int result;           // the export's result
    std::string path;     // "" when no request may follow
    int event;
    std::string body;     // exact bytes on the wire
    sga::Endpoint entry;  // the rule-A entry that keeps the default path
};

std::string Equip() { return "\"equipId\":\"" + kEquipId + "\""; }
std::string Md5Member() { return "\"md5\":\"" + kMd5 + "\""; }
std::string Common() { return Equip() + "," + Md5Member(); }
std::string Tok() { return "\"token\":\"" + kToken + "\""; }

std::string ReportBody(const std::string& certId) {
    return "{\"certId\":" + certId +
           ",\"docContent\":\"\",\"docHash\":\"\",\"docName\":\"\"," + Common() +
           ",\"sealId\":\"\",\"signInfo\":\"\",\"timestamp\":\"\"," + Tok() + "}\n";
}

int CollectTwoReceivers() {
    int handle = 0;
    if (SGA_GetEncryptCert_Init(&handle) != 0 || handle != 1) return -1;
    if (SGA_GetEncryptCert_Update(1, u"A100", 2) != 0) return -2;
    if (SGA_GetEncryptCert_Update(1, kLongText, -1) != 0) return -3;
    return SGA_GetEncryptCert_Finish(1);
}

std::vector<Row> Rows() {
    using E = sga::Endpoint;
    const std::string sealDescription = "{" + Equip() + ",\"file\":\"f1\",\"height\":80,\"isDefault\":0," +
                                        Md5Member() + ",\"name\":\"n1\"," + Tok() +
                                        ",\"type\":-7,\"url\":\"u1\",\"width\":200}\n";
    return {
        {"SignDocForSeal, null email and key, CP936 password",
         [] { return SGA_SignDocForSeal(7, -3, 2, nullptr, u"合同", -1, u"2", 100.5, -0.25, nullptr); }, 0,
         "/openapi/rest/countersign/signPdf", 10,
         "{\"docId\":7," + Common() +
             ",\"posPage\":\"2\",\"posType\":-1,\"posX\":100.5,\"posY\":-0.25,\"sealId\":-3,\"signPwd\":\"" +
             kMd5HeTong + "\",\"signType\":2," + Tok() + "}\n",
         E::SignUrl},
        {"SignDocForSeal, empty email and key, null password",
         [] { return SGA_SignDocForSeal(0, 0, 0, u"", nullptr, 0, nullptr, 0.0, 3.0, u""); }, 0,
         "/openapi/rest/countersign/signPdf", 10,
         "{\"docId\":0,\"equipId\":\"EQ-1\",\"key\":\"\",\"md5\":\"" + kMd5 +
             "\",\"posPage\":\"\",\"posType\":0,\"posX\":0.0,\"posY\":3.0,\"sealId\":0,\"signPwd\":\"" + kMd5Empty +
             "\",\"signType\":0," + Tok() + "}\n",
         E::SignUrl},
        {"SignDocForSeal, email given, overlong key and page",
         [] { return SGA_SignDocForSeal(1, 2, 3, u"合同@x.cn", u"pw", 4, kLongText, 1.0, 2.0, kLongText); }, 0,
         "/openapi/rest/countersign/signPdf", 10,
         "{\"docId\":1,\"email\":\"合同@x.cn\",\"equipId\":\"EQ-1\",\"key\":\"\",\"md5\":\"" + kMd5 +
             "\",\"posPage\":\"\",\"posType\":4,\"posX\":1.0,\"posY\":2.0,\"sealId\":2,\"signPwd\":\"" + kMd5Pw +
             "\",\"signType\":3," + Tok() + "}\n",
         E::SignUrl},
        {"SignDocForSeal, every text an ordinary value",
         [] { return SGA_SignDocForSeal(5, 6, 1, u"e1@x.cn", u"pw", 2, u"p3", 1.5, 2.5, u"k1"); }, 0,
         "/openapi/rest/countersign/signPdf", 10,
         "{\"docId\":5,\"email\":\"e1@x.cn\",\"equipId\":\"EQ-1\",\"key\":\"k1\",\"md5\":\"" + kMd5 +
             "\",\"posPage\":\"p3\",\"posType\":2,\"posX\":1.5,\"posY\":2.5,\"sealId\":6,\"signPwd\":\"" + kMd5Pw +
             "\",\"signType\":1," + Tok() + "}\n",
         E::SignUrl},
        {"SignHash", [] { return SGA_SignHash(u"abc", u"pw"); }, 0, "/openapi/rest/countersign/signHash", 11,
         "{\"equipId\":\"EQ-1\",\"hash\":\"abc\",\"md5\":\"" + kMd5 + "\",\"signPwd\":\"" + kMd5Pw + "\"," + Tok() +
             "}\n",
         E::SignHashUrl},
        {"ReportSignResult, overlong name whole, overlong content empty",
         [] {
             return SGA_ReportSignResult(u"2024-01-02 03:04:05", kLongText, u"h1", kLongText, u"合同", u"42abc",
                                         u"s-9");
         },
         0, "/openapi/rest/countersign/save", 6,
         "{\"certId\":42,\"docContent\":\"\",\"docHash\":\"h1\",\"docName\":\"" + kLong + "\"," + Common() +
             ",\"sealId\":\"s-9\",\"signInfo\":\"合同\",\"timestamp\":\"2024-01-02 03:04:05\"," + Tok() + "}\n",
         E::SaveSignLogUrl},
        {"ReportSignResult, every text an ordinary value",
         [] { return SGA_ReportSignResult(u"t1", u"n1", u"h1", u"c1", u"s1", u"5", u"e1"); }, 0,
         "/openapi/rest/countersign/save", 6,
         "{\"certId\":5,\"docContent\":\"c1\",\"docHash\":\"h1\",\"docName\":\"n1\"," + Common() +
             ",\"sealId\":\"e1\",\"signInfo\":\"s1\",\"timestamp\":\"t1\"," + Tok() + "}\n",
         E::SaveSignLogUrl},
        {"ReportSignResult, certId without digits",
         [] { return SGA_ReportSignResult(nullptr, nullptr, nullptr, nullptr, nullptr, u"abc", nullptr); }, 0,
         "/openapi/rest/countersign/save", 6, ReportBody("0"), E::SaveSignLogUrl},
        {"ReportSignResult, certId with blanks and sign",
         [] { return SGA_ReportSignResult(nullptr, nullptr, nullptr, nullptr, nullptr, u" \t-17x", nullptr); }, 0,
         "/openapi/rest/countersign/save", 6, ReportBody("-17"), E::SaveSignLogUrl},
        {"ReportSignResult, certId beyond int clamps high",
         [] { return SGA_ReportSignResult(nullptr, nullptr, nullptr, nullptr, nullptr, u"+99999999999", nullptr); },
         0, "/openapi/rest/countersign/save", 6, ReportBody("2147483647"), E::SaveSignLogUrl},
        {"ReportSignResult, certId beyond int clamps low",
         [] { return SGA_ReportSignResult(nullptr, nullptr, nullptr, nullptr, nullptr, u"-99999999999", nullptr); },
         0, "/openapi/rest/countersign/save", 6, ReportBody("-2147483648"), E::SaveSignLogUrl},
        {"SendSignOkEmail digests token first", [] { return SGA_SendSignOkEmail(-5); }, 0,
         "/openapi/rest/doc/sendDocEmail", 12,
         "{\"docId\":-5,\"equipId\":\"EQ-1\",\"md5\":\"" + kMd5TokenFirst + "\"," + Tok() + "}\n", E::SendEmailUrl},
        {"AddReceiver, null email", [] { return SGA_AddReceiver(3, nullptr, -1, 1); }, 0,
         "/openapi/rest/doc/addReceiver", 14,
         "{\"docId\":3,\"email\":\"\"," + Equip() + ",\"isSendMsg\":1," + Md5Member() + "," +
             Tok() + ",\"type\":-1}\n",
         E::SaveReceiverInfoUrl},
        {"AddReceiver, email given", [] { return SGA_AddReceiver(8, u"r1@x.cn", 2, 0); }, 0,
         "/openapi/rest/doc/addReceiver", 14,
         "{\"docId\":8,\"email\":\"r1@x.cn\"," + Equip() + ",\"isSendMsg\":0," + Md5Member() + "," + Tok() +
             ",\"type\":2}\n",
         E::SaveReceiverInfoUrl},
        {"GetDownLoadUrl", [] { return SGA_GetDownLoadUrl(4, u"合同@x.cn"); }, 0, "/openapi/rest/doc/downurl", 19,
         "{\"docId\":4,\"email\":\"合同@x.cn\"," + Common() + "," + Tok() + "}\n", E::DownloadUrl},
        {"GetDocListByType, null name, docId 0 kept", [] { return SGA_GetDocListByType(1, 20, -1, nullptr, 0); }, 0,
         "/openapi/rest/doc/find", 20,
         "{\"docId\":0,\"docName\":\"\"," + Common() + ",\"pageSize\":20,\"startIndex\":-1," + Tok() +
             ",\"type\":1}\n",
         E::GetTypeDocListUrl},
        {"GetDocListByType, name given", [] { return SGA_GetDocListByType(2, 10, 0, u"d1", 9); }, 0,
         "/openapi/rest/doc/find", 20,
         "{\"docId\":9,\"docName\":\"d1\"," + Common() + ",\"pageSize\":10,\"startIndex\":0," + Tok() +
             ",\"type\":2}\n",
         E::GetTypeDocListUrl},
        {"GetSealList without certificate or seal", [] { return SGA_GetSealList(0, 0, nullptr); }, 0,
         "/openapi/rest/seal/findByCert", 7, "{\"equipId\":\"EQ-1\"," + Tok() + "}\n", E::GetSealListUrl},
        {"GetSealList with the login certificate", [] { return SGA_GetSealList(1, 0, nullptr); }, 0,
         "/openapi/rest/seal/findByCert", 7, "{\"certSerial\":\"00AB\",\"equipId\":\"EQ-1\"," + Tok() + "}\n",
         E::GetSealListUrl},
        {"GetSealList, only the lowest byte of the flag counts", [] { return SGA_GetSealList(256, 0, nullptr); }, 0,
         "/openapi/rest/seal/findByCert", 7, "{\"equipId\":\"EQ-1\"," + Tok() + "}\n", E::GetSealListUrl},
        {"GetSealList, given serial wins", [] { return SGA_GetSealList(1, 12, u"0A1B"); }, 0,
         "/openapi/rest/seal/findByCert", 7,
         "{\"certSerial\":\"0A1B\",\"equipId\":\"EQ-1\",\"sealId\":12," + Tok() + "}\n", E::GetSealListUrl},
        {"GetSealList, empty serial, negative seal", [] { return SGA_GetSealList(0, -3, u""); }, 0,
         "/openapi/rest/seal/findByCert", 7, "{\"equipId\":\"EQ-1\",\"sealId\":-3," + Tok() + "}\n",
         E::GetSealListUrl},
        {"GetSealUrl", [] { return SGA_GetSealUrl(nullptr, -2); }, 0, "/openapi/rest/file/getSealDownUrl", 31,
         "{\"fileKey\":\"\",\"imgFlag\":-2,\"md5\":\"" + kMd5 + "\"," + Tok() + "}\n", E::GetSealDownUrl},
        {"CompressSeal, null file", [] { return SGA_CompressSeal(u"合同", nullptr, -1, 0); }, 0,
         "/openapi/rest/seal/compressSeal", 15,
         "{\"color\":-1,\"equipId\":\"EQ-1\",\"file\":\"\",\"isUpload\":0,\"orginSeal\":\"合同\"," + Tok() + "}\n",
         E::GetZipSealInfoUrl},
        {"CompressSeal, file given", [] { return SGA_CompressSeal(u"o1", u"f1", 3, 1); }, 0,
         "/openapi/rest/seal/compressSeal", 15,
         "{\"color\":3,\"equipId\":\"EQ-1\",\"file\":\"f1\",\"isUpload\":1,\"orginSeal\":\"o1\"," + Tok() + "}\n",
         E::GetZipSealInfoUrl},
        {"AddSeal, no size when height is 0, overlong file empty",
         [] { return SGA_AddSeal(nullptr, kLongText, u"合同", 1, 2, 200, 0); }, 0, "/openapi/rest/seal/addSeal", 16,
         "{\"equipId\":\"EQ-1\",\"file\":\"\",\"isDefault\":1,\"md5\":\"" + kMd5 + "\",\"name\":\"合同\"," + Tok() +
             ",\"type\":2,\"url\":\"\"}\n",
         E::SaveAccountSealUrl},
        {"AddSeal with a size", [] { return SGA_AddSeal(u"u1", u"f1", u"n1", 0, -7, 200, 80); }, 0,
         "/openapi/rest/seal/addSeal", 16, sealDescription, E::SaveAccountSealUrl},
        {"AddSeal, no size when width is negative", [] { return SGA_AddSeal(u"u1", u"f1", u"n1", 0, 0, -1, 80); }, 0,
         "/openapi/rest/seal/addSeal", 16,
         "{\"equipId\":\"EQ-1\",\"file\":\"f1\",\"isDefault\":0,\"md5\":\"" + kMd5 + "\",\"name\":\"n1\"," + Tok() +
             ",\"type\":0,\"url\":\"u1\"}\n",
         E::SaveAccountSealUrl},
        {"MakeTempSeal", [] { return SGA_MakeTempSeal(u"u1", u"f1", u"n1", 0, -7, 200, 80); }, 0,
         "/openapi/rest/seal/makeTempSeal", 37, sealDescription, E::MakeTempSeal},
        {"ModifySeal", [] { return SGA_ModifySeal(-1); }, 0, "/openapi/rest/seal/saveDefaultSeal", 27,
         "{" + Common() + ",\"sesealId\":-1," + Tok() + "}\n", E::ModefyAccountSealUrl},
        {"DeleteSeal", [] { return SGA_DeleteSeal(7); }, 0, "/openapi/rest/seal/deleteSeal", 28,
         "{" + Common() + ",\"sesealId\":7," + Tok() + "}\n", E::DeleteAccountSealUrl},
        {"TemplateSeal has no md5", [] { return SGA_TemplateSeal(nullptr, u"合同", -1); }, 0,
         "/openapi/rest/seal/addTemplate", 29,
         "{\"email\":\"\",\"equipId\":\"EQ-1\",\"isSave\":-1,\"templateName\":\"合同\"," + Tok() + "}\n",
         E::AutoCreateTempSealUrl},
        {"TemplateSeal, email given", [] { return SGA_TemplateSeal(u"t1@x.cn", u"tn", 1); }, 0,
         "/openapi/rest/seal/addTemplate", 29,
         "{\"email\":\"t1@x.cn\",\"equipId\":\"EQ-1\",\"isSave\":1,\"templateName\":\"tn\"," + Tok() + "}\n",
         E::AutoCreateTempSealUrl},
        {"GetReserversInfo, overlong code empty", [] { return SGA_GetReserversInfo(kLongText, -1); }, 0,
         "/kssign/rest/account!getAccounts", 21, "{\"curpage\":-1,\"organCode\":\"\"," + Tok() + "}\n", kNoEntry},
        {"GetReserversInfo, code given", [] { return SGA_GetReserversInfo(u"ORG-9", 2); }, 0,
         "/kssign/rest/account!getAccounts", 21, "{\"curpage\":2,\"organCode\":\"ORG-9\"," + Tok() + "}\n", kNoEntry},
        {"GetEncryptCert", [] { return SGA_GetEncryptCert(u"合同", 2); }, 0, "/kssign/rest/account!getExchangeCerts",
         22, "{\"code\":\"合同\"," + Tok() + ",\"type\":2}\n", kNoEntry},
        {"GetEncryptCert list of two, overlong code whole", CollectTwoReceivers, 0, "/kssign/rest/account!getCerts",
         35, "{\"receiverList\":[{\"code\":\"A100\",\"type\":2},{\"code\":\"" + kLong + "\",\"type\":-1}]," + Tok() +
                 "}\n",
         kNoEntry},
        {"GetDefaultEncryptCert with the login certificate", [] { return SGA_GetDefaultEncryptCert(nullptr); }, 0,
         "/kssign/rest/account!getDefaultExCert", 36, "{\"sn\":\"00AB\"," + Tok() + "}\n", kNoEntry},
        {"GetDefaultEncryptCert with a given serial", [] { return SGA_GetDefaultEncryptCert(u"合同"); }, 0,
         "/kssign/rest/account!getDefaultExCert", 36, "{\"sn\":\"合同\"," + Tok() + "}\n", kNoEntry},
        {"PriKeyDecrypt, overlong data whole", [] { return SGA_PriKeyDecrypt(u"ORG-1", -1, kLongText); }, 0,
         "/kssign/rest/account!decryptionByOrgCode", 39,
         "{\"data\":\"" + kLong + "\",\"orgCode\":\"ORG-1\",\"orgCodeType\":-1," + Tok() + "}\n", kNoEntry},
        {"PriKeyDecrypt, empty orgCode", [] { return SGA_PriKeyDecrypt(u"", 1, u"d"); }, SGA_MISSING_ARGUMENT, "", 0,
         "", kNoEntry},
        {"PriKeyDecrypt, null data", [] { return SGA_PriKeyDecrypt(u"o", 1, nullptr); }, SGA_MISSING_ARGUMENT, "", 0,
         "", kNoEntry},
        {"UploadPrintCtrlInfo, records, overlong name whole",
         [] { return SGA_UploadPrintCtrlInfo(nullptr, kLongText, u"[{\"a\":1}]"); }, 0, "/kssign/rest/print!savePrint",
         23,
         "{\"createUser\":\"张三\",\"fileHash\":\"\",\"fileName\":\"" + kLong + "\",\"prints\":[{\"a\":1}]," + Tok() +
             "}\n",
         kNoEntry},
        {"UploadPrintCtrlInfo, count by serial number",
         [] {
             return SGA_UploadPrintCtrlInfo(kLongText, u"合同.pdf", u"{\"printCtrlFlag\":1,\"sn\":\"S-01\",\"printCount\":3}");
         },
         0, "/kssign/rest/print!savePrintBySn", 41,
         "{\"fileHash\":\"\",\"fileName\":\"合同.pdf\",\"printCount\":3,\"sn\":\"S-01\"," + Tok() + "}\n", kNoEntry},
        {"UploadPrintCtrlInfo, null name and info", [] { return SGA_UploadPrintCtrlInfo(u"h", nullptr, nullptr); }, 0,
         "/kssign/rest/print!savePrint", 23, "{\"fileHash\":\"h\",\"fileName\":\"\"," + Tok() + "}\n", kNoEntry},
        {"GetPrintCount, null id", [] { return SGA_GetPrintCount(nullptr); }, 0, "/kssign/rest/print!getPrintCount", 24,
         "{\"printId\":\"\"," + Tok() + "}\n", kNoEntry},
        {"GetPrintCount, id given", [] { return SGA_GetPrintCount(u"P7"); }, 0, "/kssign/rest/print!getPrintCount", 24,
         "{\"printId\":\"P7\"," + Tok() + "}\n", kNoEntry},
        {"UpdatePrintInfo", [] { return SGA_UpdatePrintInfo(u"P1", -4); }, 0, "/kssign/rest/print!updatePrint", 25,
         "{\"printCount\":-4,\"printId\":\"P1\"," + Tok() + "}\n", kNoEntry},
        {"UploadPrintCtrlLog sends the text whole and unchanged",
         [] { return SGA_UploadPrintCtrlLog(kLogWide.c_str()); }, 0, "/kssign/rest/account!uploadRequestLog", 40,
         kLogUtf8, kNoEntry},
        {"UploadPrintCtrlLog, empty", [] { return SGA_UploadPrintCtrlLog(u""); }, SGA_MISSING_ARGUMENT, "", 0, "",
         kNoEntry},
        {"UploadPrintCtrlLog, null", [] { return SGA_UploadPrintCtrlLog(nullptr); }, SGA_MISSING_ARGUMENT, "", 0, "",
         kNoEntry},
        // A last request, so that a stray request of a row before it shows.
        {"SendSignOkEmail as the closing request", [] { return SGA_SendSignOkEmail(1); }, 0,
         "/openapi/rest/doc/sendDocEmail", 12,
         "{\"docId\":1,\"equipId\":\"EQ-1\",\"md5\":\"" + kMd5TokenFirst + "\"," + Tok() + "}\n", E::SendEmailUrl},
    };
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(OperationsWire, EveryOperationComposesItsUrlBodyAndEvent) {
    sgatest::TestEnvironment env;
    int id = 0;
    ASSERT_EQ(SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0), 0);
    sgatest::RawHttpServer server;
    ASSERT_TRUE(sgatest::PointAt(server, sgatest::kHostPort | sgatest::kSealManagement));
    sga::Manager().project().Set({"", "", "", kEquipId});
    sga::Manager().session().Update([](sga::SessionSnapshot& data, std::atomic<bool>&) {
        data.token = kToken;
        data.certSerial = u"00AB";
        data.certCommonName = "\xD5\xC5\xC8\xFD";  // 张三 in CP936
    });

    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        server.Clear();
        CallbackRecorder::Instance().Clear();
        ASSERT_EQ(row.call(), row.result);
        if (row.path.empty()) continue;  // the next row's single request shows that nothing was sent

        ASSERT_TRUE(server.WaitForRequests(1, 20s));
        ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 20s));
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests.front();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, row.path);
        EXPECT_EQ(CountOf(request.rawHead, "\r\nContent-Type: "), 1u) << request.rawHead;
        EXPECT_NE(request.rawHead.find("\r\nContent-Type: application/json\r\n"), std::string::npos)
            << request.rawHead;
        EXPECT_EQ(request.body.size(), row.body.size());
        EXPECT_TRUE(request.body == row.body) << request.body.substr(0, 400);
        const auto events = CallbackRecorder::Instance().Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event, row.event);
        EXPECT_EQ(events[0].code, 0);
        EXPECT_EQ(events[0].Utf8(), "{}");
        if (row.entry != kNoEntry) {
            EXPECT_EQ(sga::Manager().settings().Get(row.entry), row.path);
        }
    }
}

TEST(OperationsWire, SealManagementUrlIsHostPortAndActionWithoutScheme) {
    sgatest::TestEnvironment env;
    ASSERT_EQ(SGA_SetInitUrl(u"10.0.0.7:8080", 6), 0);
    sga::RequestComposer composer(sga::Manager(), 22);
    composer.RuleC();
    EXPECT_EQ(composer.Url(), "10.0.0.7:8080/kssign/rest/account!getExchangeCerts");
    // The print action follows the event number it is composed for.
    sga::RequestComposer bySerial(sga::Manager(), 41);
    bySerial.RuleC();
    EXPECT_EQ(bySerial.Url(), "10.0.0.7:8080/kssign/rest/print!savePrintBySn");
}

}  // namespace
