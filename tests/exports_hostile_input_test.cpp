// Every export that takes text, given null, empty, 500,000 characters and
// unpaired surrogates in each of its texts in turn and in all of them at
// once: the export returns its documented result, nothing crashes, and every
// request made is answered by exactly one callback.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;
using sgatest::Wide;

namespace {

enum class Kind { Null, Empty, Long, LoneHigh, LoneLow, Mixed };
constexpr Kind kKinds[] = {Kind::Null, Kind::Empty, Kind::Long, Kind::LoneHigh, Kind::LoneLow, Kind::Mixed};

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Null: return "null";
        case Kind::Empty: return "empty";
        case Kind::Long: return "500,000 characters";
        case Kind::LoneHigh: return "lone high surrogate";
        case Kind::LoneLow: return "lone low surrogate";
        case Kind::Mixed: return "mixed";
    }
    return "";
}

bool Missing(Kind kind) { return kind == Kind::Null || kind == Kind::Empty; }

const std::u16string kLong(500000, u'x');
// A lone low surrogate first (so that no URL made of it names a host), a
// lone high one, a valid pair the ANSI page lacks, and a high one at the end.
const std::u16string kMixed = u"\xDC00x\xD800\xD83D\xDE00y\xD800";

const char16_t* Hostile(Kind kind) {
    switch (kind) {
        case Kind::Null: return nullptr;
        case Kind::Empty: return u"";
        case Kind::Long: return kLong.c_str();
        case Kind::LoneHigh: return u"\xD800";
        case Kind::LoneLow: return u"\xDC00";
        case Kind::Mixed: return kMixed.c_str();
    }
    return nullptr;
}

constexpr int kAll = -1;  // every text of the export at once

using Texts = std::vector<const char16_t*>;

struct Export {
    const char* name;
    std::vector<std::u16string> ordinary;  // the texts the call gets where it gets no hostile one
    std::function<int(const Texts&)> call;
    int event;  // 0: completes at once and makes no request
    // The documented result for a hostile text at position (or kAll).
    std::function<int(int position, Kind kind)> result = [](int, Kind) { return 0; };
};

TEST(ExportsHostileInput, EveryTextExportReturnsItsResultAndAnswersEveryRequestOnce) {
    sgatest::TestEnvironment env;
    // Whatever still falls back to a built-in server names nothing real.
    setenv("SGA_BUILTIN_SERVER_HOST", "builtin.invalid", 1);
    setenv("SGA_BUILTIN_CONVERT_HOST", "convert.invalid", 1);
    setenv("SGA_BUILTIN_MONITOR_HOST", "monitor.invalid", 1);
    // Texts that become relative file names ("?") land in the test's folder.
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    sgatest::LoopbackServer server;
    int id = 0;
    ASSERT_EQ(SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0), 0);

    const auto pointAtServer = [&] {
        sgatest::PointAt(server, sgatest::kInitUrl | sgatest::kHostPort | sgatest::kSealManagement, "/login");
    };
    pointAtServer();
    // The other rule-B entries, so that they too go to the loopback server.
    auto& settings = sga::Manager().settings();
    settings.Set(sga::Endpoint::LogoutUrl, "/logout");
    settings.Set(sga::Endpoint::ThirdPartyLoginUrl, "/appLogin");
    settings.Set(sga::Endpoint::GetTokenByCodeUrl, "/tokenByCode");
    settings.Set(sga::Endpoint::SendCodeMobileUrlSecond, "/random2");
    settings.Set(sga::Endpoint::ConvertDocUrl, "/conv/doc_conv_file.php");

    const std::u16string file = Wide(env.WriteFile("doc.pdf", "%PDF-1.4 hostile input\n"));
    const std::u16string folder = Wide(env.Root());
    const std::u16string localFile = Wide(env.Root() + "download.bin");
    const std::u16string downloadUrl = Wide(server.Url("/download"));
    const std::u16string uploadUrl = Wide(server.Url("/upload"));

    const auto setInitUrl = [&](int type) {
        return [&, type](const Texts& t) {
            const int result = SGA_SetInitUrl(t[0], type);
            pointAtServer();
            return result;
        };
    };
    const auto login = [](int type) { return [type](const Texts& t) { return SGA_Login(t[0], t[1], type); }; };
    const auto missingAt = [](std::vector<int> required) {
        return [required](int position, Kind kind) {
            if (!Missing(kind)) return 0;
            for (const int p : required)
                if (position == p || position == kAll) return SGA_MISSING_ARGUMENT;
            return 0;
        };
    };

    const std::vector<Export> exports = {
        {"SetInitUrl 1", {u"r"}, setInitUrl(1), 0},
        {"SetInitUrl 2", {u"n"}, setInitUrl(2), 0},
        {"SetInitUrl 3", {u"i"}, setInitUrl(3), 0},
        {"SetInitUrl 4", {u"h:1"}, setInitUrl(4), 0},
        {"SetInitUrl 5", {u"/l"}, setInitUrl(5), 0},
        {"SetInitUrl 6", {u"h:1"}, setInitUrl(6), 0},
        {"SetInitUrl, unknown type", {u"v"}, setInitUrl(7), 0, [](int, Kind) { return SGA_NO_SUCH_KIND; }},
        {"Init", {u"p", u"s"}, [](const Texts& t) { return SGA_Init(t[0], t[1]); }, 1},
        {"Login, account", {u"u", u"p"}, login(0), 2},
        {"Login, certificate", {u"QUJD", u"p"}, login(1), 2,
         [](int position, Kind kind) { return position == kAll && Missing(kind) ? SGA_MISSING_ARGUMENT : 0; }},
        {"Login, mobile", {u"139", u"p"}, login(3), 2},
        {"GetOtherUserInfo", {u"e"}, [](const Texts& t) { return SGA_GetOtherUserInfo(t[0]); }, 4},
        {"ReportSignResult", {u"t", u"n", u"h", u"c", u"s", u"5", u"e"},
         [](const Texts& t) { return SGA_ReportSignResult(t[0], t[1], t[2], t[3], t[4], t[5], t[6]); }, 6},
        {"GetSealList", {u"0A"}, [](const Texts& t) { return SGA_GetSealList(1, 2, t[0]); }, 7},
        {"SendFile", {u"n", file, u"c"}, [](const Texts& t) { return SGA_SendFile(t[0], t[1], 1, 0, t[2]); }, 8,
         // No hostile path names a file.
         [](int position, Kind) { return position == 1 || position == kAll ? SGA_FILE_UNREADABLE : 0; }},
        {"Conv2PDF", {file, u"pdf"}, [](const Texts& t) { return SGA_Conv2PDF(0, t[0], t[1]); }, 9},
        {"SignDocForSeal", {u"e", u"p", u"1", u"k"},
         [](const Texts& t) { return SGA_SignDocForSeal(1, 2, 3, t[0], t[1], 4, t[2], 1.0, 2.0, t[3]); }, 10},
        {"SignHash", {u"h", u"p"}, [](const Texts& t) { return SGA_SignHash(t[0], t[1]); }, 11},
        {"ValidateCode", {u"e", u"m", u"c"}, [](const Texts& t) { return SGA_ValidateCode(t[0], t[1], t[2]); }, 13},
        {"AddReceiver", {u"e"}, [](const Texts& t) { return SGA_AddReceiver(1, t[0], 2, 1); }, 14},
        {"CompressSeal", {u"o", u"f"}, [](const Texts& t) { return SGA_CompressSeal(t[0], t[1], 1, 0); }, 15},
        {"AddSeal", {u"u", u"f", u"n"}, [](const Texts& t) { return SGA_AddSeal(t[0], t[1], t[2], 0, 1, 20, 20); },
         16},
        {"DownLoadFile", {downloadUrl, localFile}, [](const Texts& t) { return SGA_DownLoadFile(t[0], t[1]); }, 17},
        {"Random", {u"139"}, [](const Texts& t) { return SGA_Random(t[0]); }, 18},
        {"GetDownLoadUrl", {u"e"}, [](const Texts& t) { return SGA_GetDownLoadUrl(1, t[0]); }, 19},
        {"GetDocListByType", {u"d"}, [](const Texts& t) { return SGA_GetDocListByType(1, 10, 0, t[0], 0); }, 20},
        {"GetReserversInfo", {u"o"}, [](const Texts& t) { return SGA_GetReserversInfo(t[0], 1); }, 21},
        {"GetEncryptCert", {u"c"}, [](const Texts& t) { return SGA_GetEncryptCert(t[0], 1); }, 22},
        {"UploadPrintCtrlInfo", {u"h", u"f", u"[]"},
         [](const Texts& t) { return SGA_UploadPrintCtrlInfo(t[0], t[1], t[2]); }, 23},
        {"GetPrintCount", {u"p"}, [](const Texts& t) { return SGA_GetPrintCount(t[0]); }, 24},
        {"UpdatePrintInfo", {u"p"}, [](const Texts& t) { return SGA_UpdatePrintInfo(t[0], 3); }, 25},
        {"SearchByname", {u"n"}, [](const Texts& t) { return SGA_SearchByname(t[0]); }, 26},
        {"TemplateSeal", {u"e", u"t"}, [](const Texts& t) { return SGA_TemplateSeal(t[0], t[1], 0); }, 29},
        {"UpLoadFile", {uploadUrl, file, u"file", u"x"},
         [](const Texts& t) { return SGA_UpLoadFile(t[0], t[1], t[2], t[3]); }, 30},
        {"GetSealUrl", {u"k"}, [](const Texts& t) { return SGA_GetSealUrl(t[0], 1); }, 31},
        {"ThirdPartyLogin", {u"a"}, [](const Texts& t) { return SGA_ThirdPartyLogin(t[0]); }, 32},
        {"GetTokenByCode", {u"c"}, [](const Texts& t) { return SGA_GetTokenByCode(t[0]); }, 33},
        {"SendMobileRandom", {u"139"}, [](const Texts& t) { return SGA_SendMobileRandom(t[0], 0, 0); }, 34},
        // Update completes at once; the list it fills is then sent by Finish.
        {"GetEncryptCert_Update",
         {u"c"},
         [](const Texts& t) {
             int handle = 0;
             if (SGA_GetEncryptCert_Init(&handle) != 0) return -1;
             const int result = SGA_GetEncryptCert_Update(handle, t[0], 1);
             return result != 0 ? result : SGA_GetEncryptCert_Finish(handle);
         },
         35, missingAt({0})},
        {"GetDefaultEncryptCert", {u"s"}, [](const Texts& t) { return SGA_GetDefaultEncryptCert(t[0]); }, 36},
        {"MakeTempSeal", {u"u", u"f", u"n"},
         [](const Texts& t) { return SGA_MakeTempSeal(t[0], t[1], t[2], 0, 1, 20, 20); }, 37},
        {"UploadPSConvDepFiles", {u"{\"ps_file\":\"a.ps\"}", folder},
         [](const Texts& t) { return SGA_UploadPSConvDepFiles(t[0], t[1]); }, 38,
         [](int position, Kind kind) {
             if (Missing(kind)) return SGA_MISSING_ARGUMENT;
             // None of the other hostile texts is JSON.
             return position == 1 ? 0 : SGA_BAD_JSON;
         }},
        {"PriKeyDecrypt", {u"o", u"d"}, [](const Texts& t) { return SGA_PriKeyDecrypt(t[0], 1, t[1]); }, 39,
         missingAt({0, 1})},
        {"UploadPrintCtrlLog", {u"{}"}, [](const Texts& t) { return SGA_UploadPrintCtrlLog(t[0]); }, 40,
         missingAt({0})},
    };

    std::map<int, int> expected;  // callbacks expected, by event number
    std::size_t expectedTotal = 0;
    for (const Export& e : exports) {
        const int count = static_cast<int>(e.ordinary.size());
        std::vector<int> positions;
        for (int p = 0; p < count; ++p) positions.push_back(p);
        if (count > 1) positions.push_back(kAll);
        for (const int position : positions) {
            for (const Kind kind : kKinds) {
                SCOPED_TRACE(std::string(e.name) + ", text " +
                             (position == kAll ? std::string("all") : std::to_string(position)) + ", " +
                             KindName(kind));
                Texts texts;
                for (int p = 0; p < count; ++p)
                    texts.push_back(p == position || position == kAll ? Hostile(kind) : e.ordinary[p].c_str());
                const int result = e.call(texts);
                EXPECT_EQ(result, e.result(position, kind));
                // Any other result means no request, so no callback.
                if (result == 0 && e.event != 0) {
                    ++expected[e.event];
                    ++expectedTotal;
                }
            }
        }
    }

    // Failed requests other than uploads are asked again after a pause of a
    // few seconds; the rest are answered at once by the loopback server.
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(expectedTotal, 20s))
        << CallbackRecorder::Instance().Count() << " of " << expectedTotal;
    std::map<int, int> delivered;
    for (const auto& event : CallbackRecorder::Instance().Events()) ++delivered[event.event];
    EXPECT_EQ(delivered, expected);
}

}  // namespace
