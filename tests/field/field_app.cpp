// sga-field-app: the application side of the field stage. It drives the
// library only through its exports, as a desktop application does, runs one
// scenario and prints what the application got as JSON lines on standard
// output, one per call under test:
//   {"event":10,"code":22,"text":"...","ms":2004}
// A scenario's set-up steps (discovery, login, upload) must succeed; when one
// does not, it prints {"setupFailed":STEP,...} and exits with status 3.
//
//   sga-field-app discover BASE_URL            SGA_Init is the call
//   sga-field-app self-info BASE_URL           init, login, SGA_GetSelfInfo
//   sga-field-app sign BASE_URL FILE           init, login, upload FILE, SGA_SignDocForSeal
//   sga-field-app report-waves BASE_URL WAVES WIDTH PAUSE_MS
//                                              init, login, then WAVES waves of WIDTH
//                                              SGA_ReportSignResult calls in flight at once,
//                                              PAUSE_MS apart (the pause grows by 25 ms a wave)
//   sga-field-app report-direct HOST:PORT      SGA_ReportSignResult, no set-up
#include <sga.h>

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
    int event = 0;
    int code = 0;
    std::string text;  // UTF-8
};

std::string Utf8(const SGA_WCHAR* text) {
    std::string out;
    if (text == nullptr) return out;
    for (const SGA_WCHAR* p = text; *p != 0; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// ASCII and Latin text only: every argument this program passes is ASCII.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The outcomes the library delivered, in arrival order; callbacks run on
// the library's threads and only copy.
class Outcomes {
public:
    static Outcomes& Instance() {
        static Outcomes* const all = new Outcomes();  // never destroyed: a late callback may still come
        return *all;
    }
    static void SGA_CALL Record(int event, int code, const SGA_WCHAR* text) {
        Outcomes& all = Instance();
        {
            std::lock_guard<std::mutex> lock(all.mutex_);
            all.list_.push_back(Outcome{event, code, Utf8(text)});
        }
        all.cv_.notify_all();
    }
    // Waits until count outcomes of event have arrived since from (an index
    // into the list); returns them, fewer when the deadline passed first.
    std::vector<Outcome> WaitFor(int event, std::size_t count, std::size_t from, std::chrono::seconds deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        auto matching = [&] {
            std::vector<Outcome> found;
            for (std::size_t i = from; i < list_.size(); ++i)
                if (list_[i].event == event) found.push_back(list_[i]);
            return found;
        };
        cv_.wait_for(lock, deadline, [&] { return matching().size() >= count; });
        return matching();
    }
    std::size_t Size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return list_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Outcome> list_;
};

// Longer than any time-out of the library for these small requests.
constexpr std::chrono::seconds kAnswerDeadline{90};

void Print(const Json::Value& line) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    std::cout << Json::writeString(builder, line) << std::endl;
}

Json::Value Describe(const Outcome& outcome, long long ms) {
    Json::Value line(Json::objectValue);
    line["event"] = outcome.event;
    line["code"] = outcome.code;
    line["text"] = outcome.text;
    if (ms >= 0) line["ms"] = static_cast<Json::Int64>(ms);
    return line;
}

long long MillisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One call and its outcome; an empty event (0) when none came in time or
// the export refused the call.
template <class Call>
Outcome CallAndWait(int event, Call call, long long* ms = nullptr) {
    const std::size_t from = Outcomes::Instance().Size();
    const auto start = Clock::now();
    const int result = call();
    if (result != 0) return Outcome{0, result, "the export returned " + std::to_string(result)};
    auto found = Outcomes::Instance().WaitFor(event, 1, from, kAnswerDeadline);
    if (ms != nullptr) *ms = MillisSince(start);
    return found.empty() ? Outcome{0, -1, "no answer"} : found.front();
}

Json::Value ParseAnswer(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::istringstream in(text);
    std::string errors;
    if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
    return value;
}

bool AnswerOk(const Outcome& outcome) {
    if (outcome.code != 0) return false;
    const Json::Value answer = ParseAnswer(outcome.text);
    return answer.isObject() && answer["errCode"].isIntegral() && answer["errCode"].asInt() == 0;
}

// A set-up step that must succeed; exits with status 3 when it does not.
void Require(const char* step, const Outcome& outcome) {
    if (AnswerOk(outcome)) return;
    Json::Value line = Describe(outcome, -1);
    line["setupFailed"] = step;
    Print(line);
    std::exit(3);
}

void InitAndLogin(const std::string& baseUrl) {
    SGA_SetInitUrl(Wide(baseUrl).c_str(), 3);
    Require("init", CallAndWait(1, [] { return SGA_Init(u"field-project", u"field-secret"); }));
    Require("login", CallAndWait(2, [] { return SGA_Login(u"alice", u"secret", 0); }));
}

int ReportSignResult() {
    return SGA_ReportSignResult(u"2024-05-01 10:00:00", u"field.pdf", u"0123456789abcdef0123456789abcdef",
                                u"field stage", u"signed on page 1", u"1", u"0");
}

int Discover(const std::string& baseUrl) {
    SGA_SetInitUrl(Wide(baseUrl).c_str(), 3);
    long long ms = 0;
    const Outcome outcome = CallAndWait(1, [] { return SGA_Init(u"field-project", u"field-secret"); }, &ms);
    Print(Describe(outcome, ms));
    return 0;
}

int SelfInfo(const std::string& baseUrl) {
    InitAndLogin(baseUrl);
    long long ms = 0;
    const Outcome outcome = CallAndWait(5, [] { return SGA_GetSelfInfo(); }, &ms);
    Print(Describe(outcome, ms));
    return 0;
}

int Sign(const std::string& baseUrl, const std::string& file) {
    InitAndLogin(baseUrl);
    const std::u16string path = Wide(file);
    const Outcome upload = CallAndWait(8, [&] { return SGA_SendFile(u"field.pdf", path.c_str(), 1, 0, u"field"); });
    Require("upload", upload);
    const int docId = ParseAnswer(upload.text)["docId"].asInt();
    long long ms = 0;
    const Outcome outcome = CallAndWait(
        10, [&] { return SGA_SignDocForSeal(docId, 0, 1, u"", u"", 1, u"1", 100, 200, u"null"); }, &ms);
    Print(Describe(outcome, ms));
    return 0;
}

// Waves of writes in flight together, with pauses about as long as a
// gateway's idle time-out, so that connections are closed by the gateway
// while the library may be about to use them again.
int ReportWaves(const std::string& baseUrl, int waves, int width, int pauseMs) {
    InitAndLogin(baseUrl);
    Json::Value summary(Json::objectValue);
    int calls = 0, failures = 0;
    std::map<std::string, int> failed;  // "code text" of the failures
    const auto start = Clock::now();
    for (int wave = 0; wave < waves; ++wave) {
        if (wave > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs + 25 * (wave - 1)));
        const std::size_t from = Outcomes::Instance().Size();
        int handed = 0;
        for (int i = 0; i < width; ++i) handed += ReportSignResult() == 0 ? 1 : 0;
        const auto found = Outcomes::Instance().WaitFor(6, static_cast<std::size_t>(handed), from, kAnswerDeadline);
        calls += width;
        failures += width - static_cast<int>(found.size());
        for (const Outcome& outcome : found) {
            if (AnswerOk(outcome)) continue;
            ++failures;
            ++failed[std::to_string(outcome.code) + " " + outcome.text];
        }
    }
    summary["calls"] = calls;
    summary["failures"] = failures;
    summary["ms"] = static_cast<Json::Int64>(MillisSince(start));
    Json::Value kinds(Json::objectValue);
    for (const auto& kind : failed) kinds[kind.first] = kind.second;
    summary["failed"] = kinds;
    Print(summary);
    return 0;
}

int ReportDirect(const std::string& hostPort) {
    SGA_SetInitUrl(Wide(hostPort).c_str(), 4);
    long long ms = 0;
    const Outcome outcome = CallAndWait(6, ReportSignResult, &ms);
    Print(Describe(outcome, ms));
    return 0;
}

int Usage() {
    std::cerr << "usage: sga-field-app discover|self-info BASE_URL | sign BASE_URL FILE |\n"
                 "       report-waves BASE_URL WAVES WIDTH PAUSE_MS | report-direct HOST:PORT\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string scenario = argv[1];
    const std::string target = argv[2];
    int id = 0;
    SGA_SetCallback(&Outcomes::Record, &id, 0, 0);
    if (scenario == "discover" && argc == 3) return Discover(target);
    if (scenario == "self-info" && argc == 3) return SelfInfo(target);
    if (scenario == "sign" && argc == 4) return Sign(target, argv[3]);
    if (scenario == "report-waves" && argc == 6)
        return ReportWaves(target, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (scenario == "report-direct" && argc == 3) return ReportDirect(target);
    return Usage();
}
