// Document upload, conversion, generic upload and PostScript resources seen
// on the wire: the multipart parts in order with their names, file names and
// bytes; the refusals of SGA_SendFile with their log line and cache copy; the
// failures the transport reports for missing files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "api/net_mgr.h"
#include "platform/platform.h"
#include "sga.h"
#include "support/digest.h"
#include "support/loopback_server.h"
#include "support/raw_http_server.h"
#include "support/test_env.h"
#include "support/test_os.h"
#include "support/text.h"
#include "support/wait.h"
#include "transport/loop/transport_waits.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;

namespace {

const std::string kToken = "tok-7";
const std::string kEquipId = "EQ-7";

std::u16string W(const std::string& utf8) { return sga::WideFromUtf8(utf8); }

// A test process talking to one loopback server as Host and Port, with a
// known session token and equipment id.
template <class Server>
struct SessionWith {
    sgatest::TestEnvironment env;
    Server server;
    int callbackId = 0;

    SessionWith() {
        SGA_SetCallback(&CallbackRecorder::Record, &callbackId, 0, 0);
        const std::u16string hostPort = W("127.0.0.1:" + std::to_string(server.Port()));
        SGA_SetInitUrl(hostPort.c_str(), 4);
        sga::Manager().project().Set({"", "", "", kEquipId});
        sga::Manager().session().Update([](sga::SessionSnapshot& data, std::atomic<bool>&) { data.token = kToken; });
    }

    // The one request and the one callback of an operation just started.
    sgatest::RecordedRequest OneRequest() {
        EXPECT_TRUE(server.WaitForRequests(1, 20s));
        EXPECT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 20s));
        const auto requests = server.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? sgatest::RecordedRequest() : requests.front();
    }
    sgatest::CallbackEvent OneEvent() {
        EXPECT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 20s));
        const auto events = CallbackRecorder::Instance().Events();
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? sgatest::CallbackEvent() : events.front();
    }
    void Reset() {
        server.Clear();
        server.ResetAnswers();
        CallbackRecorder::Instance().Clear();
    }
};
using Session = SessionWith<sgatest::LoopbackServer>;
// The raw server keeps the request head as it came.
using RawSession = SessionWith<sgatest::RawHttpServer>;

std::vector<std::string> PartNames(const sgatest::RecordedRequest& request) {
    std::vector<std::string> names;
    for (const auto& part : request.parts) names.push_back(part.name);
    return names;
}

// Bytes with every value, zeros included, so that nothing is taken for text.
std::string BinaryBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 7) & 0xFF);
    return bytes;
}

// File names in folder that start with prefix and end with suffix.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The content of the one log file once it holds needle: the transfer writes
// the log after it has reported the failure.
std::string LogHolding(const std::string& folder, const std::string& needle) {
    std::string log;
    sgatest::WaitUntil(
        [&] {
            const auto logs = FilesIn(folder, "ksopenapilog_", ".log");
            if (logs.size() != 1) return false;
            log = sgatest::TestEnvironment::ReadFile(folder + logs[0]);
            return log.find(needle) != std::string::npos;
        },
        10s);
    return log;
}

// text as a regular expression that matches exactly it.
std::string Escaped(const std::string& text) {
    return std::regex_replace(text, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&");
}

std::string Md5Of(const std::string& text) { return sga::Md5Hex(text); }

TEST(FilesSendFile, SendsTheFilePartThenTheTextPartsInOrder) {
    Session s;
    const std::string bytes = BinaryBytes(300000);
    const std::string path = s.env.WriteFile("docs/report.pdf", bytes);
    const std::u16string widePath = W(path);
    EXPECT_EQ(SGA_SendFile(u"年度报告", widePath.c_str(), 5, 1, u"备注 a&b=c"), 0);

    const auto request = s.OneRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/openapi/rest/doc/add");
    ASSERT_TRUE(request.multipartParsed) << request.Header("Content-Type");
    EXPECT_EQ(PartNames(request),
              (std::vector<std::string>{"file", "token", "md5", "equipId", "docName", "docType", "docComment"}));
    const auto& file = request.parts[0];
    EXPECT_TRUE(file.hasFilename);
    EXPECT_EQ(file.filename, "report.pdf");
    EXPECT_TRUE(file.content == bytes) << file.content.size();
    EXPECT_EQ(request.Part("token")->content, kToken);
    EXPECT_EQ(request.Part("md5")->content, Md5Of(kEquipId + kToken));
    EXPECT_EQ(request.Part("equipId")->content, kEquipId);
    EXPECT_EQ(request.Part("docName")->content, "年度报告");  // UTF-8 on the wire
    EXPECT_EQ(request.Part("docType")->content, "5");
    EXPECT_EQ(request.Part("docComment")->content, "备注 a&b=c");
    EXPECT_FALSE(request.Part("docType")->hasFilename);

    const auto event = s.OneEvent();
    EXPECT_EQ(event.event, 8);
    EXPECT_EQ(event.code, 0);
    EXPECT_EQ(event.Utf8(), "{}");
    EXPECT_EQ(sga::Manager().settings().Get(sga::Endpoint::SaveFileUrl), "/openapi/rest/doc/add");
}

TEST(FilesSendFile, ChineseFileNameIsFoundOnDiskAndNullTextsAreEmptyParts) {
    Session s;
    const std::string bytes = "%PDF-1.4 contract";
    // Named in UTF-8 on disk. The second byte of 癨 in CP936 (B0 5C) is the
    // byte of a backslash, which must not be taken for a separator.
    const std::string path = s.env.WriteFile("合同癨.pdf", bytes);
    const std::u16string widePath = W(path);
    EXPECT_EQ(SGA_SendFile(nullptr, widePath.c_str(), -1, 0, nullptr), 0);

    const auto request = s.OneRequest();
    ASSERT_TRUE(request.multipartParsed);
    ASSERT_EQ(request.parts.size(), 7u);
    // The part carries the base name as the application's ANSI text.
    EXPECT_EQ(request.parts[0].filename, "\xBA\xCF\xCD\xAC\xB0\x5C.pdf");
    EXPECT_EQ(request.parts[0].content, bytes);
    EXPECT_EQ(request.Part("docName")->content, "");
    EXPECT_EQ(request.Part("docComment")->content, "");
    EXPECT_EQ(request.Part("docType")->content, "-1");
    EXPECT_EQ(s.OneEvent().code, 0);
}

TEST(FilesSendFile, BackslashInThePathSeparatesTheFileNameAsOnWindows) {
    Session s;
    // One file on disk whose name holds backslashes; the part is named
    // after what follows the last of them, as a Windows path's base name.
    const std::string path = s.env.WriteFile("C:\\Users\\u\\签章.pdf", "%PDF-1.7 signed");
    const std::u16string widePath = W(path);
    EXPECT_EQ(SGA_SendFile(u"d", widePath.c_str(), 1, 0, u""), 0);

    const auto request = s.OneRequest();
    ASSERT_TRUE(request.multipartParsed);
    ASSERT_FALSE(request.parts.empty());
    EXPECT_EQ(request.parts[0].filename, sga::AnsiFromLiteral("签章.pdf"));
    EXPECT_EQ(request.parts[0].content, "%PDF-1.7 signed");
    EXPECT_EQ(s.OneEvent().code, 0);
}

// Progress is reported on a change of either count. The answer is empty, so
// the received count stays 0 throughout: every call beyond the first can
// only come from the sent count growing while the file goes out. Reports
// that come while one waits for delivery are merged, so the file is large
// enough to outlast the first delivery on a loaded machine.
TEST(FilesSendFile, UploadReportsProgressAsTheSentCountGrows) {
    static std::atomic<int> calls{0};
    static std::atomic<int> wrongKind{0};
    static std::atomic<int> received{0};
    struct Recorder {
        static void SGA_CALL Progress(double, double receivedBytes, double, int kind) {
            ++calls;
            if (kind != 1) ++wrongKind;
            if (receivedBytes != 0) ++received;
        }
    };
    Session s;
    s.server.SetDefaultAnswer(sgatest::Answer::Ok(""));
    SGA_setDownCallBack(&Recorder::Progress);
    const std::string path = s.env.WriteFile("big.bin", BinaryBytes(32 * 1024 * 1024));
    const std::u16string widePath = W(path);
    EXPECT_EQ(SGA_SendFile(u"d", widePath.c_str(), 1, 0, u"c"), 0);
    const auto event = s.OneEvent();
    EXPECT_EQ(event.code, 0);
    EXPECT_EQ(event.Utf8(), "");
    EXPECT_GT(calls.load(), 1);
    EXPECT_EQ(received.load(), 0);
    EXPECT_EQ(wrongKind.load(), 0);
}

// docType travels as a JSON text and isRealSign as a JSON integer. The form
// shows neither (a part is text either way, and isRealSign is no part), but
// a failed request logs its masked body.
TEST(FilesSendFile, BodyHoldsDocTypeAsTextAndIsRealSignAsInteger) {
    Session s;
    const std::string path = s.env.WriteFile("doc.pdf", "%PDF-1.4");
    const std::u16string widePath = W(path);
    sga::Manager().settings().Set(sga::Endpoint::SaveFileUrl,
                                  "http://127.0.0.1:" + std::to_string(sgatest::RefusedPort()) + "/doc/add");
    EXPECT_EQ(SGA_SendFile(u"d", widePath.c_str(), 5, 1, u"c"), 0);
    const auto event = s.OneEvent();
    EXPECT_EQ(event.event, 8);
    EXPECT_EQ(event.code, 7);
    const std::string log = LogHolding(s.env.TempFolder(), "\"isRealSign\"");
    EXPECT_NE(log.find("\"docType\":\"5\","), std::string::npos) << log;
    EXPECT_NE(log.find("\"isRealSign\":1,"), std::string::npos) << log;
    // The session token is masked in the logged body.
    EXPECT_EQ(log.find(kToken), std::string::npos) << log;
}

enum class Given { Nothing, EmptyFile, Folder };

struct Refusal {
    const char* name;
    Given given;
    int result;
};

TEST(FilesSendFile, RefusedDocumentLeavesOneLogLineAndACacheCopyWithoutARequest) {
    const Refusal refusals[] = {
        {"missing path", Given::Nothing, SGA_FILE_UNREADABLE},
        {"empty file", Given::EmptyFile, SGA_FILE_EMPTY},
        {"a folder is not a document", Given::Folder, SGA_FILE_UNREADABLE},
    };
    Session s;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        s.Reset();
        for (const auto& name : FilesIn(s.env.TempFolder(), "", ".log")) std::filesystem::remove(s.env.TempFolder() + name);
        const std::string name = "in/空文件-" + std::to_string(static_cast<int>(refusal.given)) + ".pdf";
        const std::string path = s.env.Root() + name;
        if (refusal.given == Given::EmptyFile) s.env.WriteFile(name, "");
        if (refusal.given == Given::Folder) std::filesystem::create_directories(std::filesystem::u8path(path));
        const std::u16string widePath = W(path);
        const auto cachesBefore = FilesIn(s.env.TempFolder(), "cache_", ".pdf");

        EXPECT_EQ(SGA_SendFile(u"n", widePath.c_str(), 5, 0, u"c"), refusal.result);
        // The URL was composed before the check.
        EXPECT_EQ(sga::Manager().settings().Get(sga::Endpoint::SaveFileUrl), "/openapi/rest/doc/add");

        // One line in the hour's log, naming the path, the cache file and the code.
        const auto logs = FilesIn(s.env.TempFolder(), "ksopenapilog_", ".log");
        ASSERT_EQ(logs.size(), 1u);
        const std::string log = sga::Utf8FromAnsi(sgatest::TestEnvironment::ReadFile(s.env.TempFolder() + logs[0]));
        const std::regex line("\\[ERROR\\] 上传文件:" + Escaped(path) + ",缓存文件:" + Escaped(s.env.TempFolder()) +
                              "(cache_(\\d\\d)\\d{4}\\d{2,3}\\.pdf),ErrorCode:" + std::to_string(refusal.result) +
                              " \\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]\r\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(log, match, line)) << log;
        // Log file and cache file are named from the same hour.
        EXPECT_EQ(logs[0].substr(21, 2), match[2].str()) << logs[0];

        const auto cachesAfter = FilesIn(s.env.TempFolder(), "cache_", ".pdf");
        if (refusal.given == Given::EmptyFile) {
            ASSERT_EQ(cachesAfter.size(), cachesBefore.size() + 1);
            EXPECT_TRUE(std::find(cachesAfter.begin(), cachesAfter.end(), match[1].str()) != cachesAfter.end());
            EXPECT_EQ(std::filesystem::file_size(s.env.TempFolder() + match[1].str()), 0u);
        } else {
            EXPECT_EQ(cachesAfter, cachesBefore);
        }

        // Nothing was sent and no callback came: the next operation's request
        // and callback are the only ones.
        const std::string other = s.env.WriteFile("other.pdf", "x");
        const std::u16string wideOther = W(other);
        sga::Manager().settings().Set(sga::Endpoint::ConvertDocUrl, "/conv");
        EXPECT_EQ(SGA_Conv2PDF(0, wideOther.c_str(), u"pdf"), 0);
        const auto request = s.OneRequest();
        EXPECT_EQ(request.path, "/conv");
        const auto event = s.OneEvent();
        EXPECT_EQ(event.event, 9);
    }
}

// The cache name has a resolution of one millisecond, so a name can be taken
// already (same time of day on an earlier day). Every name of the next
// seconds is taken here; the refused document must not replace any of them.
TEST(FilesSendFile, ExistingCacheFileIsNotReplaced) {
    Session s;
    const std::string folder = s.env.TempFolder();
    const std::time_t start = std::time(nullptr);
    std::vector<std::string> taken;
    for (std::time_t t = start; t < start + 4; ++t) {
        const std::tm local = sgatest::LocalTime(t);
        for (int ms = 0; ms < 1000; ++ms) {
            char name[64];
            std::snprintf(name, sizeof name, "cache_%02d%02d%02d%02d.pdf", local.tm_hour, local.tm_min, local.tm_sec,
                          ms);
            std::ofstream(folder + name, std::ios::binary) << "old";
            taken.push_back(name);
        }
    }
    std::sort(taken.begin(), taken.end());
    const std::string path = s.env.WriteFile("empty.pdf", "");
    const std::u16string widePath = W(path);
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(SGA_SendFile(u"n", widePath.c_str(), 5, 0, u"c"), SGA_FILE_EMPTY);
    const std::time_t after = std::time(nullptr);
    ASSERT_GE(before, start);
    ASSERT_LT(after, start + 4) << "the call left the prepared window of cache names";

    EXPECT_EQ(FilesIn(folder, "cache_", ".pdf"), taken);
    for (const auto& name : taken) ASSERT_EQ(sgatest::TestEnvironment::ReadFile(folder + name), "old") << name;
    // The log line names one of the taken names.
    const auto logs = FilesIn(folder, "ksopenapilog_", ".log");
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = sgatest::TestEnvironment::ReadFile(folder + logs[0]);
    const auto at = log.find("cache_");
    ASSERT_NE(at, std::string::npos);
    const std::string named = log.substr(at, log.find(".pdf", at) + 4 - at);
    EXPECT_TRUE(std::binary_search(taken.begin(), taken.end(), named)) << named;
}

TEST(FilesConv2PDF, BuiltInConversionUrlWhenTheEntryIsEmptyAndAFullUrlUnchanged) {
    // The built-in conversion host is a setting read when the manager is made.
    sgatest::LoopbackServer builtin;
    setenv("SGA_BUILTIN_CONVERT_HOST", ("127.0.0.1:" + std::to_string(builtin.Port())).c_str(), 1);
    Session s;
    const std::string bytes = BinaryBytes(5000);
    const std::string path = s.env.WriteFile("a.docx", bytes);
    const std::u16string widePath = W(path);

    EXPECT_EQ(SGA_Conv2PDF(12345, widePath.c_str(), u"docx"), 0);
    ASSERT_TRUE(builtin.WaitForRequests(1, 20s));
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 20s));
    auto request = builtin.Requests().front();
    EXPECT_EQ(request.path, "/doc_conv_file.php");
    ASSERT_TRUE(request.multipartParsed);
    EXPECT_EQ(PartNames(request), (std::vector<std::string>{"file", "token", "equipId", "doctype", "saveToDisk"}));
    EXPECT_EQ(request.parts[0].filename, "a.docx");
    EXPECT_TRUE(request.parts[0].content == bytes);
    EXPECT_EQ(request.Part("token")->content, kToken);
    EXPECT_EQ(request.Part("equipId")->content, kEquipId);
    EXPECT_EQ(request.Part("doctype")->content, "docx");  // the case the application gave
    EXPECT_EQ(request.Part("saveToDisk")->content, "1");
    EXPECT_EQ(CallbackRecorder::Instance().Events()[0].event, 9);

    s.Reset();
    sga::Manager().settings().Set(sga::Endpoint::ConvertDocUrl, s.server.Url("/httpconv/x.php"));
    EXPECT_EQ(SGA_Conv2PDF(0, widePath.c_str(), u"DOCX"), 0);
    request = s.OneRequest();
    EXPECT_EQ(request.path, "/httpconv/x.php");
    EXPECT_EQ(request.Part("doctype")->content, "DOCX");
    EXPECT_EQ(builtin.RequestCount(), 1u);
}

TEST(FilesUpLoadFile, SendsTheFileUnderTheFieldNameWithTokenMd5AndExtraParam) {
    struct Case {
        const char16_t* fieldName;
        const char* partName;
    };
    const Case cases[] = {{u"upload", "upload"}, {nullptr, "file"}, {u"", "file"}};
    Session s;
    const std::string bytes = BinaryBytes(70000);
    const std::string path = s.env.WriteFile("up/photo.png", bytes);
    const std::u16string widePath = W(path);
    const std::string url = s.server.Url("/any/upload?x=1");
    const std::u16string wideUrl = W(url);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partName);
        s.Reset();
        EXPECT_EQ(SGA_UpLoadFile(wideUrl.c_str(), widePath.c_str(), c.fieldName, u"{\"k\":\"值\"}"), 0);
        const auto request = s.OneRequest();
        EXPECT_EQ(request.target, "/any/upload?x=1");
        ASSERT_TRUE(request.multipartParsed);
        EXPECT_EQ(PartNames(request), (std::vector<std::string>{c.partName, "token", "md5", "extraParam"}));
        EXPECT_EQ(request.parts[0].filename, "photo.png");
        EXPECT_TRUE(request.parts[0].content == bytes);
        EXPECT_EQ(request.Part("md5")->content, Md5Of(kEquipId + kToken));
        EXPECT_EQ(request.Part("extraParam")->content, "{\"k\":\"值\"}");
        EXPECT_EQ(request.Part("filemd5"), nullptr);
        EXPECT_EQ(s.OneEvent().event, 30);
    }
}

// The body is not on the wire, but a failed request logs it: "filemd5" holds
// the digest of the whole file and "equipId" is not a member.
TEST(FilesUpLoadFile, BodyCarriesTheDigestOfTheWholeFile) {
    Session s;
    const std::string bytes = BinaryBytes(100000);  // several 32 KiB blocks
    const std::string path = s.env.WriteFile("d.bin", bytes);
    const std::u16string widePath = W(path);
    const std::u16string url = W("http://127.0.0.1:" + std::to_string(sgatest::RefusedPort()) + "/u");
    EXPECT_EQ(SGA_UpLoadFile(url.c_str(), widePath.c_str(), u"f", u"e"), 0);
    const auto event = s.OneEvent();
    EXPECT_EQ(event.code, 7);
    const std::string body = "{\"extraParam\":\"e\",\"filemd5\":\"" + Md5Of(bytes) + "\",\"md5\":\"";
    const std::string log = LogHolding(s.env.TempFolder(), body);
    EXPECT_NE(log.find(body), std::string::npos) << log;
    EXPECT_EQ(log.find("equipId"), std::string::npos);
}

TEST(FilesUpLoadFile, MissingFileFailsWithCode26NamingItAfterOneAttempt) {
    Session s;
    sga::SetWaitsForTests({});  // the real pause: a second attempt would show in the time
    const std::string path = s.env.Root() + "no/such/文件.bin";
    const std::u16string widePath = W(path);
    const std::u16string url = W(s.server.Url("/u"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SGA_UpLoadFile(url.c_str(), widePath.c_str(), nullptr, nullptr), 0);
    const auto event = s.OneEvent();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(event.event, 30);
    EXPECT_EQ(event.code, 26);
    EXPECT_EQ(event.Utf8(), "读取本地文件错误,请检查文件:\n" + path);
    // A second attempt would follow a 3,000 ms pause and send again.
    EXPECT_LT(elapsed, 2500ms);
    EXPECT_LE(s.server.RequestCount(), 1u);
    // The body logged with the failure has an empty "filemd5".
    const std::string log = LogHolding(s.env.TempFolder(), "\"filemd5\":\"\"");
    EXPECT_NE(log.find("\"filemd5\":\"\""), std::string::npos) << log;
}

// A path that opens as no file fails before anything is sent: a folder is
// not read as an empty file, and no form goes out without its file.
TEST(FilesUpLoadFile, AFolderOrAMissingFileSendsNothingAndFailsWith26) {
    Session s;
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "a missing file");
        s.Reset();
        const std::string path = s.env.Root() + (folder ? "fonts" : "no-such.bin");
        if (folder) {
            ASSERT_TRUE(std::filesystem::create_directory(path));
        }
        const std::u16string widePath = W(path);
        const std::u16string url = W(s.server.Url("/u"));
        EXPECT_EQ(SGA_UpLoadFile(url.c_str(), widePath.c_str(), nullptr, nullptr), 0);
        const auto event = s.OneEvent();
        EXPECT_EQ(event.code, 26);
        EXPECT_EQ(event.Utf8(), "读取本地文件错误,请检查文件:\n" + path);
        EXPECT_EQ(s.server.RequestCount(), 0u);
    }
}

// Without a path the task has no upload: no form is built, and the JSON body
// itself goes out as UTF-8 under the multipart content-type line, which then
// carries no boundary.
TEST(FilesWithoutPath, Conv2PdfAndUpLoadFilePostTheJsonBodyUnderTheMultipartLine) {
    enum class Operation { Conv2PDF, UpLoadFile };
    struct Case {
        const char* name;
        Operation operation;
        const char16_t* filePath;
    };
    const Case cases[] = {
        {"Conv2PDF, null path", Operation::Conv2PDF, nullptr},
        {"Conv2PDF, empty path", Operation::Conv2PDF, u""},
        {"UpLoadFile, null path", Operation::UpLoadFile, nullptr},
        {"UpLoadFile, empty path", Operation::UpLoadFile, u""},
    };
    RawSession s;
    sga::Manager().settings().Set(sga::Endpoint::ConvertDocUrl, s.server.Url("/conv"));
    const std::u16string uploadUrl = W(s.server.Url("/up"));
    const std::string md5 = Md5Of(kEquipId + kToken);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.Reset();
        std::string path, body;
        int event = 0;
        if (c.operation == Operation::Conv2PDF) {
            EXPECT_EQ(SGA_Conv2PDF(0, c.filePath, u"文档"), 0);
            path = "/conv";
            body = "{\"doctype\":\"文档\",\"equipId\":\"" + kEquipId + "\",\"saveToDisk\":\"1\",\"token\":\"" + kToken +
                   "\"}\n";
            event = 9;
        } else {
            EXPECT_EQ(SGA_UpLoadFile(uploadUrl.c_str(), c.filePath, u"f", u"值"), 0);
            path = "/up";
            body = "{\"extraParam\":\"值\",\"filemd5\":\"\",\"md5\":\"" + md5 + "\",\"token\":\"" + kToken + "\"}\n";
            event = 30;
        }
        const auto request = s.OneRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, path);
        EXPECT_NE(request.rawHead.find("\r\nContent-Type: multipart/form-data\r\n"), std::string::npos)
            << request.rawHead;
        EXPECT_EQ(request.HeaderCount("Content-Type"), 1u);
        EXPECT_EQ(request.body, body);  // UTF-8 on the wire
        const auto answer = s.OneEvent();
        EXPECT_EQ(answer.event, event);
        EXPECT_EQ(answer.code, 0);
    }
}

TEST(FilesUploadPSConvDepFiles, ArgumentChecksComeBeforeAnyRequest) {
    struct Case {
        const char* name;
        const char16_t* json;
        const char16_t* baseDir;
        int result;
    };
    const Case cases[] = {
        {"null json", nullptr, u"/d/", SGA_MISSING_ARGUMENT},
        {"empty json", u"", u"/d/", SGA_MISSING_ARGUMENT},
        {"null folder", u"{}", nullptr, SGA_MISSING_ARGUMENT},
        {"empty folder before the parse", u"not json", u"", SGA_MISSING_ARGUMENT},
        {"not json", u"{\"ps_file\":", u"/d/", SGA_BAD_JSON},
    };
    Session s;
    sga::Manager().settings().Set(sga::Endpoint::ConvertDocUrl, "/p/doc_conv_file.php");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SGA_UploadPSConvDepFiles(c.json, c.baseDir), c.result);
    }
    // None of them sent anything: this request is the only one.
    EXPECT_EQ(SGA_UploadPSConvDepFiles(u"{\"ps_file\":\"m.ps\"}", u"/d/"), 0);
    const auto request = s.OneRequest();
    EXPECT_EQ(request.path, "/p/ps_conv.php");
    EXPECT_EQ(s.OneEvent().event, 38);
}

TEST(FilesUploadPSConvDepFiles, SendsTheResourceFilesThenPsFile) {
    Session s;
    const std::string ttf = BinaryBytes(40000);
    const std::string png = "\x89PNG\r\n\x1a\n";
    s.env.WriteFile("fonts/a.ttf", ttf);
    s.env.WriteFile("fonts/b.png", png);
    const std::u16string base = W(s.env.Root() + "fonts/");
    sga::Manager().settings().Set(sga::Endpoint::ConvertDocUrl, s.server.Url("/pdf/doc_conv_file.php"));

    EXPECT_EQ(SGA_UploadPSConvDepFiles(u"{\"ps_file\":\"主文件.ps\",\"res_file\":[\"a.ttf\",\"b.png\"]}", base.c_str()),
              0);
    const auto request = s.OneRequest();
    EXPECT_EQ(request.path, "/pdf/ps_conv.php");
    ASSERT_TRUE(request.multipartParsed);
    EXPECT_EQ(PartNames(request), (std::vector<std::string>{"res_file[0]", "res_file[1]", "ps_file"}));
    EXPECT_EQ(request.parts[0].filename, "a.ttf");
    EXPECT_TRUE(request.parts[0].content == ttf);
    EXPECT_EQ(request.parts[1].filename, "b.png");
    EXPECT_EQ(request.parts[1].content, png);
    EXPECT_FALSE(request.parts[2].hasFilename);
    EXPECT_EQ(request.parts[2].content, "主文件.ps");
    const auto event = s.OneEvent();
    EXPECT_EQ(event.event, 38);
    EXPECT_EQ(event.code, 0);
}

TEST(FilesUploadPSConvDepFiles, PsConversionUrlIsRebuiltFromTheConversionEntry) {
    sgatest::LoopbackServer builtin;
    setenv("SGA_BUILTIN_CONVERT_HOST", ("127.0.0.1:" + std::to_string(builtin.Port())).c_str(), 1);
    Session s;
    struct Case {
        std::string convertDocUrl;
        sgatest::LoopbackServer* server;
        std::string path;
    };
    const std::vector<Case> cases = {
        {s.server.Url("/pdf/doc_conv_file.php"), &s.server, "/pdf/ps_conv.php"},  // a whole URL
        {"/doc_conv_file.php", &s.server, "/ps_conv.php"},                         // behind Host and Port
        {"/a/b/conv.php", &s.server, "/a/b/ps_conv.php"},
        {"", &builtin, "/ps_conv.php"},         // no entry: the built-in URL
        {"noslash", &builtin, "/ps_conv.php"},  // no "/": the built-in URL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.convertDocUrl);
        s.Reset();
        builtin.Clear();
        sga::Manager().settings().Set(sga::Endpoint::ConvertDocUrl, c.convertDocUrl);
        EXPECT_EQ(SGA_UploadPSConvDepFiles(u"{}", u"/nothing/"), 0);
        ASSERT_TRUE(c.server->WaitForRequests(1, 20s));
        ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 20s));
        EXPECT_EQ(c.server->Requests().front().path, c.path);
        // Neither member given: no file parts and an empty "ps_file".
        EXPECT_EQ(PartNames(c.server->Requests().front()), std::vector<std::string>{"ps_file"});
        EXPECT_EQ(c.server->Requests().front().parts[0].content, "");
    }
}

TEST(FilesUploadPSConvDepFiles, BothResourcesMissingFailsNamingBothOnTwoLines) {
    Session s;
    const std::string base = s.env.Root() + "none/";
    const std::u16string wideBase = W(base);
    sga::Manager().settings().Set(sga::Endpoint::ConvertDocUrl, "/doc_conv_file.php");
    EXPECT_EQ(SGA_UploadPSConvDepFiles(u"{\"ps_file\":\"m.ps\",\"res_file\":[\"a.ttf\",\"b.png\"]}", wideBase.c_str()),
              0);
    const auto event = s.OneEvent();
    EXPECT_EQ(event.event, 38);
    EXPECT_EQ(event.code, 26);
    EXPECT_EQ(event.Utf8(), "读取本地文件错误,请检查文件:\n" + base + "a.ttf\n" + base + "b.png");
}

// The base folder and each entry are joined as they stand, and members that
// are not texts are sent as their JSON text.
TEST(FilesUploadPSConvDepFiles, EntriesFollowTheFolderWithoutSeparatorAndNonTextsAreJsonText) {
    Session s;
    s.env.WriteFile("fontsa.ps", "A");
    s.env.WriteFile("fonts7", "SEVEN");
    const std::u16string base = W(s.env.Root() + "fonts");
    sga::Manager().settings().Set(sga::Endpoint::ConvertDocUrl, "/doc_conv_file.php");
    EXPECT_EQ(SGA_UploadPSConvDepFiles(u"{\"ps_file\":{\"b\":[1,2],\"a\":true},\"res_file\":[\"a.ps\",7]}", base.c_str()),
              0);
    const auto request = s.OneRequest();
    ASSERT_TRUE(request.multipartParsed);
    ASSERT_EQ(PartNames(request), (std::vector<std::string>{"res_file[0]", "res_file[1]", "ps_file"}));
    EXPECT_EQ(request.parts[0].filename, "fontsa.ps");
    EXPECT_EQ(request.parts[0].content, "A");
    EXPECT_EQ(request.parts[1].filename, "fonts7");
    EXPECT_EQ(request.parts[1].content, "SEVEN");
    EXPECT_EQ(request.parts[2].content, "{\"a\":true,\"b\":[1,2]}");
    EXPECT_EQ(s.OneEvent().code, 0);
}

}  // namespace

namespace {

// Files are opened by the full name the application gave, also where the
// ANSI code page (936 here) lacks a character of it; the part's file name
// is the ANSI text, with the system's "?" for what the page lacks (one per
// UTF-16 unit on Windows, one per character through iconv).
TEST(FilesWideNames, UploadsFindFilesTheCodePageCannotName) {
    struct Case {
        const char* name;
        std::string partName;
    };
    const Case cases[] = {
        {"façade.pdf", "fa?ade.pdf"},
        {"合同.pdf", "\xBA\xCF\xCD\xAC.pdf"},
        {"𝒳.pdf", sga::AnsiFromUtf8("𝒳.pdf")},
    };
    ASSERT_TRUE(cases[2].partName == "?.pdf" || cases[2].partName == "??.pdf") << cases[2].partName;
    Session s;
    const std::u16string url = W(s.server.Url("/up"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.Reset();
        const std::string bytes = std::string("%PDF-1.4 ") + c.name;
        const std::u16string path = W(s.env.WriteFile(std::string("wide/") + c.name, bytes));
        EXPECT_EQ(sga::Md5FileHexWide(path), Md5Of(bytes));
        EXPECT_EQ(SGA_UpLoadFile(url.c_str(), path.c_str(), u"f", u""), 0);
        const auto request = s.OneRequest();
        ASSERT_TRUE(request.multipartParsed);
        ASSERT_FALSE(request.parts.empty());
        EXPECT_EQ(request.parts[0].filename, c.partName);
        EXPECT_EQ(request.parts[0].content, bytes);
        EXPECT_EQ(s.OneEvent().code, 0);

        // The document upload checks and sends the same file.
        s.Reset();
        EXPECT_EQ(SGA_SendFile(u"d", path.c_str(), 1, 0, u""), 0);
        const auto sent = s.OneRequest();
        ASSERT_TRUE(sent.multipartParsed);
        ASSERT_FALSE(sent.parts.empty());
        EXPECT_EQ(sent.parts[0].filename, c.partName);
        EXPECT_EQ(sent.parts[0].content, bytes);
        EXPECT_EQ(s.OneEvent().code, 0);
    }
}

}  // namespace
