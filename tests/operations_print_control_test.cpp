// Print-control information: which print information becomes print records,
// which a count by serial number, and which is sent without either.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sga.h"
#include "support/session_fixture.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;
using sgatest::Wide;

namespace {

const char* const kRecords = "/kssign/rest/print!savePrint";
const char* const kBySerial = "/kssign/rest/print!savePrintBySn";

// Bodies of a file with no hash and the name f.pdf, before any login (empty
// token, empty creator).
std::string Plain() { return "{\"fileHash\":\"\",\"fileName\":\"f.pdf\",\"token\":\"\"}\n"; }
std::string Records(const std::string& prints) {
    return "{\"createUser\":\"\",\"fileHash\":\"\",\"fileName\":\"f.pdf\",\"prints\":" + prints + ",\"token\":\"\"}\n";
}
std::string BySerial(const std::string& sn, int count) {
    return "{\"fileHash\":\"\",\"fileName\":\"f.pdf\",\"printCount\":" + std::to_string(count) + ",\"sn\":\"" + sn +
           "\",\"token\":\"\"}\n";
}

struct Case {
    const char* name;
    std::u16string printInfo;
    int event;
    std::string path;
    std::string body;
};

class PrintControl : public sgatest::SessionFixture {
protected:
    void SetUp() override { ASSERT_TRUE(Connect(sgatest::kSealManagement)); }
};

TEST_F(PrintControl, PrintInformationSelectsRecordsOrCountBySerialNumber) {
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // Records beyond the 262,144-byte limit of the limited conversion.
    const std::string longRecords = "[{\"x\":\"" + std::string(300000, 'x') + "\"}]";
    const std::vector<Case> cases = {
        {"array of one record", u"[{\"a\":1}]", 23, kRecords, Records("[{\"a\":1}]")},
        {"records longer than the limited conversion takes, sent whole", Wide(longRecords), 23, kRecords,
         Records(longRecords)},
        {"flag 1 with serial and count", u"{\"printCtrlFlag\":1,\"sn\":\"S-01\",\"printCount\":3}", 41, kBySerial,
         BySerial("S-01", 3)},
        {"flag 0 is forwarded whole", u"{\"printCtrlFlag\":0,\"x\":\"y\"}", 23, kRecords,
         Records("{\"printCtrlFlag\":0,\"x\":\"y\"}")},
        {"object without a flag", u"{\"x\":[1,2]}", 23, kRecords, Records("{\"x\":[1,2]}")},
        {"flag 1 alone", u"{\"printCtrlFlag\":1}", 41, kBySerial, BySerial("", 0)},
        {"flag 1 with null members", u"{\"printCtrlFlag\":1,\"sn\":null,\"printCount\":null}", 41, kBySerial,
         BySerial("", 0)},
        {"flag true, count cut toward zero", u"{\"printCtrlFlag\":true,\"sn\":\"A\",\"printCount\":2.9}", 41,
         kBySerial, BySerial("A", 2)},
        {"flag 1.5 cuts to 1", u"{\"printCtrlFlag\":1.5,\"sn\":\"A\",\"printCount\":-2}", 41, kBySerial,
         BySerial("A", -2)},
        {"flag given as text is not 1", u"{\"printCtrlFlag\":\"1\",\"sn\":\"A\"}", 23, kRecords,
         Records("{\"printCtrlFlag\":\"1\",\"sn\":\"A\"}")},
        {"flag beyond int is not 1", u"{\"printCtrlFlag\":4294967297}", 23, kRecords,
         Records("{\"printCtrlFlag\":4294967297}")},
        {"serial given as number: forwarded whole", u"{\"printCtrlFlag\":1,\"sn\":5,\"printCount\":1}", 23, kRecords,
         Records("{\"printCount\":1,\"printCtrlFlag\":1,\"sn\":5}")},
        {"count given as text: forwarded whole", u"{\"printCtrlFlag\":1,\"sn\":\"A\",\"printCount\":\"3\"}", 23,
         kRecords, Records("{\"printCount\":\"3\",\"printCtrlFlag\":1,\"sn\":\"A\"}")},
        {"count beyond int: forwarded whole", u"{\"printCtrlFlag\":1,\"sn\":\"A\",\"printCount\":1e20}", 23, kRecords,
         Records("{\"printCount\":1e+20,\"printCtrlFlag\":1,\"sn\":\"A\"}")},
        {"null", u"null", 23, kRecords, Records("null")},
        {"text", u"\"some text\"", 23, kRecords, Records("\"some text\"")},
        {"number", u"12", 23, kRecords, Records("12")},
        {"boolean", u"true", 23, kRecords, Records("true")},
        {"not JSON", u"not json", 23, kRecords, Plain()},
        {"empty", u"", 23, kRecords, Plain()},
        {"nested deeper than the reader follows", Wide(deep), 23, kRecords, Plain()},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.Clear();
        CallbackRecorder::Instance().Clear();
        ASSERT_EQ(SGA_UploadPrintCtrlInfo(nullptr, u"f.pdf", c.printInfo.c_str()), 0);
        ASSERT_TRUE(server_.WaitForRequests(1, 20s));
        ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 20s));
        const auto requests = server_.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(requests[0].body.size(), c.body.size());
        EXPECT_TRUE(requests[0].body == c.body) << requests[0].body.substr(0, 400);
        const auto events = CallbackRecorder::Instance().Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event, c.event);
        EXPECT_EQ(events[0].code, 0);
    }
}

}  // namespace
