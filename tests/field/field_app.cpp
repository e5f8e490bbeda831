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
//   sga-field-app report-waves BASE_URL WAVES WIDTH PAUSE_MS STEP_MS
//                                              init, login, then WAVES waves of WIDTH
//                                              SGA_ReportSignResult calls in flight at once,
//                                              PAUSE_MS apart, the pause growing by STEP_MS a wave
//   sga-field-app report-direct HOST:PORT      SGA_ReportSignResult, no set-up
#include <sga.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "field_json.h"
#include "support/wait.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
    int event = 0;
    int code = 0;
    std::string text;  // UTF-8
};

sgatest::CallbackRecorder& Recorder() { return sgatest::CallbackRecorder::Instance(); }

// The outcomes that arrived since from (an index into all of them), once
// count have; fewer when the deadline passed first.
std::vector<Outcome> WaitFor(std::size_t count, std::size_t from, std::chrono::seconds deadline) {
    Recorder().WaitForCount(from + count, deadline);
    std::vector<Outcome> found;
    const auto events = Recorder().Events();
    for (std::size_t i = from; i < events.size(); ++i) found.push_back(Outcome{events[i].event, events[i].code, events[i].Utf8()});
    return found;
}

// Longer than any time-out of the library for these small requests.
constexpr std::chrono::seconds kAnswerDeadline{90};

void Print(const Json::Value& line) { std::cout << field::CompactJson(line) << std::endl; }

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

// One call and its outcome (one request at a time is in flight); an empty
// event (0) when none came in time or the export refused the call.
template <class Call>
Outcome CallAndWait(Call call, long long* ms = nullptr) {
    const std::size_t from = Recorder().Count();
    const auto start = Clock::now();
    const int result = call();
    if (result != 0) return Outcome{0, result, "the export returned " + std::to_string(result)};
    const auto found = WaitFor(1, from, kAnswerDeadline);
    if (ms != nullptr) *ms = MillisSince(start);
    return found.empty() ? Outcome{0, -1, "no answer"} : found.front();
}

bool AnswerOk(const Outcome& outcome) {
    if (outcome.code != 0) return false;
    const Json::Value answer = field::ParseJson(outcome.text);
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
    SGA_SetInitUrl(sgatest::Wide(baseUrl).c_str(), 3);
    Require("init", CallAndWait([] { return SGA_Init(u"field-project", u"field-secret"); }));
    Require("login", CallAndWait([] { return SGA_Login(u"alice", u"secret", 0); }));
}

int ReportSignResult() {
    return SGA_ReportSignResult(u"2024-05-01 10:00:00", u"field.pdf", u"0123456789abcdef0123456789abcdef",
                                u"field stage", u"signed on page 1", u"1", u"0");
}

int Discover(const std::string& baseUrl) {
    SGA_SetInitUrl(sgatest::Wide(baseUrl).c_str(), 3);
    long long ms = 0;
    const Outcome outcome = CallAndWait([] { return SGA_Init(u"field-project", u"field-secret"); }, &ms);
    Print(Describe(outcome, ms));
    return 0;
}

int SelfInfo(const std::string& baseUrl) {
    InitAndLogin(baseUrl);
    long long ms = 0;
    const Outcome outcome = CallAndWait([] { return SGA_GetSelfInfo(); }, &ms);
    Print(Describe(outcome, ms));
    return 0;
}

int Sign(const std::string& baseUrl, const std::string& file) {
    InitAndLogin(baseUrl);
    const std::u16string path = sgatest::Wide(file);
    const Outcome upload = CallAndWait([&] { return SGA_SendFile(u"field.pdf", path.c_str(), 1, 0, u"field"); });
    Require("upload", upload);
    const int docId = field::ParseJson(upload.text)["docId"].asInt();
    long long ms = 0;
    const Outcome outcome = CallAndWait(
        [&] { return SGA_SignDocForSeal(docId, 0, 1, u"", u"", 1, u"1", 100, 200, u"null"); }, &ms);
    Print(Describe(outcome, ms));
    return 0;
}

// Waves of writes in flight together, with pauses about as long as a
// gateway's idle time-out, so that connections are closed by the gateway
// while the library may be about to use them again.
int ReportWaves(const std::string& baseUrl, int waves, int width, int pauseMs, int stepMs) {
    InitAndLogin(baseUrl);
    Json::Value summary(Json::objectValue);
    int calls = 0, failures = 0;
    std::map<std::string, int> failed;  // "code text" of the failures
    const auto start = Clock::now();
    for (int wave = 0; wave < waves; ++wave) {
        if (wave > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs + stepMs * (wave - 1)));
        const std::size_t from = Recorder().Count();
        int handed = 0;
        for (int i = 0; i < width; ++i) handed += ReportSignResult() == 0 ? 1 : 0;
        const auto found = WaitFor(static_cast<std::size_t>(handed), from, kAnswerDeadline);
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
    SGA_SetInitUrl(sgatest::Wide(hostPort).c_str(), 4);
    long long ms = 0;
    const Outcome outcome = CallAndWait(ReportSignResult, &ms);
    Print(Describe(outcome, ms));
    return 0;
}

int Usage() {
    std::cerr << "usage: sga-field-app discover|self-info BASE_URL | sign BASE_URL FILE |\n"
                 "       report-waves BASE_URL WAVES WIDTH PAUSE_MS STEP_MS | report-direct HOST:PORT\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string scenario = argv[1];
    const std::string target = argv[2];
    int id = 0;
    SGA_SetCallback(&sgatest::CallbackRecorder::Record, &id, 0, 0);
    if (scenario == "discover" && argc == 3) return Discover(target);
    if (scenario == "self-info" && argc == 3) return SelfInfo(target);
    if (scenario == "sign" && argc == 4) return Sign(target, argv[3]);
    if (scenario == "report-waves" && argc == 7)
        return ReportWaves(target, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    if (scenario == "report-direct" && argc == 3) return ReportDirect(target);
    return Usage();
}
