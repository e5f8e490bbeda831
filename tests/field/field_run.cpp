/*
 * Carries one row of the table from set-up to verdict, against servers that already run. Prepare
 * makes the row's folder, sets the fault, and clears the counts; the application then runs to its
 * end, ReadOutcome takes its last JSON line into got_, and Check compares got_ and the counts with
 * the row. The order matters: the log mark and the cleared counts must come before the application
 * starts, and the gateway is counted before the platform because the platform's wait uses the
 * gateway's number. A mismatch does not stop the run but adds a text to result_.problems.
 */
#include "field_run.h"

#include <dirent.h>
#include <json/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <sstream>
#include <thread>

#include "field_http.h"
#include "field_json.h"
#include "field_logs.h"
#include "field_process.h"

namespace field {

namespace {

using Clock = std::chrono::steady_clock;
// Each of the two counting steps has this long for itself, on top of the application's own
// deadline.
constexpr auto kCountDeadline = std::chrono::seconds(10);

// What the application got, whoever played it.
struct Got {
    // Set only once an outcome line was read. While it is false, Check compares nothing but the
    // counts, and Run reports "nothing".
    bool present = false;
    int event = 0;
    int code = 0;
    std::string text;
    // -1 when the application reported no time; Run then prints no seconds.
    long long ms = -1;
    // waves
    long calls = -1;
    long failures = 0;
    // For waves, a JSON object as text. Its member names are the failures, each beginning with the
    // error code, and Check parses it again to read them.
    std::string failed;
    // the client and the binding
    int exitStatus = 0;
    bool ok = false;
};

// Lines that do not parse to a JSON object are dropped, so other output between them does no harm.
// The order is kept, since ReadOutcome relies on the last one.
std::vector<Json::Value> JsonLines(const std::string& out) {
    std::vector<Json::Value> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        Json::Value value = ParseJson(line);
        if (value.isObject()) lines.push_back(value);
    }
    return lines;
}

// A text on one line of the table: line breaks shown as \n, cut after 60
// characters (an error page is long).
std::string Shown(const std::string& text) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut
        // never splits one: the two bytes C3 A9 count once. The return comes at the first byte of
        // the 61st character, so a text of exactly 60 is shown whole.
        if ((c & 0xC0) != 0x80 && ++characters > 60) return out + "...";
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '|') out += "\\|";
        else out += text[i];
    }
    return out;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search goes on one byte after each hit, so overlapping hits count too: "aa" is found
    // twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Every file of a folder, concatenated (the library's log files).
std::string FolderText(const std::string& dir) {
    std::string all;
    // A folder that cannot be opened gives an empty text. Names with a leading dot are left out,
    // which also drops "." and "..".
    if (DIR* folder = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(folder))
            if (entry->d_name[0] != '.') all += ReadFile(dir + "/" + entry->d_name);
        ::closedir(folder);
    }
    return all;
}

// The path of a request target; a proxy's log shows absolute URLs.
std::string PathOf(const std::string& target) {
    const std::size_t scheme = target.find("://");
    if (scheme == std::string::npos) return target;
    const std::size_t path = target.find('/', scheme + 3);
    return path == std::string::npos ? "/" : target.substr(path);
}

std::string ProxyUrl(const Gateway& squid, const char* password) {
    return std::string("http://") + kProxyUser + ":" + password + "@" + squid.url.substr(std::string("http://").size());
}

// The event of the call under test.
int EventOf(App app) {
    // No default label, so a compiler can warn when a new App value has no event here.
    switch (app) {
        case App::kDiscover: return 1;
        case App::kSign: return 10;
        case App::kReportWaves:
        case App::kRefusedWrite: return 6;
        case App::kSelfInfo:
        case App::kCli:
        case App::kDotnet: return 5;
    }
    return 0;
}

// The state of one run, good for a single call of Run, since nothing resets the members. It keeps
// references to the row, the servers and the programs, which must outlive it.
class RowRun {
public:
    RowRun(const Row& row, Servers& servers, const Programs& programs, const std::string& work,
           std::chrono::milliseconds deadline)
        : row_(row), servers_(servers), programs_(programs), dir_(work + "/rows/" + row.name),
          platform_(row.tls ? servers.tlsPlatform() : servers.platform()), deadline_(deadline) {}

    RowResult Run();

private:
    bool Prepare();
    EnvChange Environment() const;
    std::vector<std::string> Command() const;
    void ReadOutcome(const std::string& out, int status);
    void CountAtGateway();
    void CountAtPlatform();
    void Check();
    void Problem(const std::string& text) { result_.problems.push_back(text); }

    const Row& row_;
    Servers& servers_;
    const Programs& programs_;
    // Made from the row's name, so two rows of one run must not share a name: Prepare fails when
    // the folder is already there.
    const std::string dir_;
    Platform& platform_;
    const std::chrono::milliseconds deadline_;
    // Null for a row without a gateway. Otherwise it points into the map that servers_ owns.
    const Gateway* gateway_ = nullptr;
    LogMark gatewayLog_;
    Got got_;
    // Stays kUnchecked without a gateway, or when the marker never shows in the log; a row that
    // expects a number then gets a mismatch as well.
    long gatewayCount_ = kUnchecked;
    bool firstCameOnKeptConnection_ = false;
    PathCounts platformCounts_;
    // What the application wrote to stderr, which is where Check looks for connection attempts and
    // passwords.
    std::string trace_;
    RowResult result_;
};

bool RowRun::Prepare() {
    ::mkdir((dir_.substr(0, dir_.rfind('/'))).c_str(), 0700);
    // The result of making the parent folder is ignored because an earlier row may have made it.
    // The row's own folder must be new, or logs of another run would be taken for this one's.
    if (::mkdir(dir_.c_str(), 0700) != 0 || ::mkdir((dir_ + "/tmp").c_str(), 0700) != 0) {
        Problem("cannot make " + dir_);
        return false;
    }
    if (row_.gateway[0] != '\0') {
        gateway_ = servers_.Find(row_.gateway);
        if (gateway_ == nullptr) {
            Problem(std::string("no gateway ") + row_.gateway);
            return false;
        }
    }
    std::string error;
    // Both platforms are cleared, whichever this row uses, so no fault of an earlier row remains.
    // The new fault is set only after that, or it would be wiped too.
    if (!servers_.platform().ClearFaults(&error) || !servers_.tlsPlatform().ClearFaults(&error) ||
        (row_.fault[0] != '\0' && !platform_.SetFault(row_.path, row_.fault, &error))) {
        Problem(error);
        return false;
    }
    if (row_.app == App::kDotnet && programs_.dotnet.empty()) {
        Problem("the .NET application is not built");
        return false;
    }
    if (row_.app == App::kCli) {
        // The client takes its gateway from this ini file and not from the command line, so a row
        // with kCli must name a gateway.
        WriteFile(dir_ + "/KsOpenApi.ini", "[OpenApiURL]\nInitUrl=" + gateway_->url + "\n");
        WriteFile(dir_ + "/session.sga", "init field-project field-secret\nlogin alice secret 0\nself-info\n");
    }
    // The last step that can fail, so the counts start at zero just before the application runs.
    if (!platform_.ClearCounts(&error)) {
        Problem(error);
        return false;
    }
    // Only lines written after this point count for the row; the readiness probes and earlier rows
    // lie before it.
    if (gateway_ != nullptr) gatewayLog_ = LogMark(gateway_->log);
    return true;
}

EnvChange RowRun::Environment() const {
    EnvChange env;
    // Settings inherited from the shell would send the loopback requests elsewhere. http_proxy,
    // https_proxy and SGA_CA_BUNDLE can appear in the set list as well, so setting has to win over
    // unsetting.
    env.unset = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY",
                 "SGA_CA_BUNDLE"};
    // A temporary folder for this row alone, so that the logs FolderText reads later come from
    // this row's application.
    env.set = {{"TMPDIR", dir_ + "/tmp"},
               {"SGA_REGISTRY_FILE", dir_ + "/no-registry.ini"},
               // The trace where it is looked at: proxies' credentials, attempts.
               {"SGA_HTTP_TRACE", row_.proxy != Proxy::kNone || row_.app == App::kRefusedWrite ? "1" : "0"}};
    if (row_.tls) env.set.push_back({"SGA_CA_BUNDLE", platform_.caFile()});
    if (row_.proxy != Proxy::kNone) {
        const char* password = row_.proxy == Proxy::kRightPassword ? kProxyPassword : kWrongProxyPassword;
        // The variable follows the scheme of the platform's URL, as a client picks its proxy by
        // the target. The proxy itself is reached by plain HTTP in both cases.
        env.set.push_back({row_.tls ? "https_proxy" : "http_proxy", ProxyUrl(*gateway_, password)});
    }
    return env;
}

std::vector<std::string> RowRun::Command() const {
    // A proxy row talks to the platform itself through the proxy.
    const std::string base = row_.proxy != Proxy::kNone ? platform_.url() : gateway_ != nullptr ? gateway_->url : "";
    switch (row_.app) {
        case App::kDiscover: return {programs_.app, "discover", base};
        case App::kSelfInfo: return {programs_.app, "self-info", base};
        case App::kSign: return {programs_.app, "sign", base, programs_.sample};
        // Pauses from 0.990 s to 1.012 s: a kept connection is then about as old
        // as the gateways' idle time-out when the next wave goes out on it.
        case App::kReportWaves: return {programs_.app, "report-waves", base, "12", "50", "990", "2"};
        // Neither gateway nor platform takes part: the address is the port kept free for this, and
        // Check looks for the same port in the trace.
        case App::kRefusedWrite:
            return {programs_.app, "report-direct", "127.0.0.1:" + std::to_string(servers_.deadPort())};
        case App::kCli:
            return {programs_.cli, "--json", "--tmpdir", dir_ + "/tmp", "--ini", dir_ + "/KsOpenApi.ini", "run",
                    dir_ + "/session.sga"};
        case App::kDotnet: return {"/usr/bin/mono", programs_.dotnet, base};
    }
    return {};
}

void RowRun::ReadOutcome(const std::string& out, int status) {
    got_.exitStatus = status;
    const auto lines = JsonLines(out);
    if (lines.empty()) {
        // A status of -1 stands for an application that did not end within the deadline.
        Problem(status == -1 ? "no outcome in " + std::to_string(deadline_.count() / 1000) + " s"
                             : "no outcome (exit status " + std::to_string(status) + "): " + Shown(out));
        return;
    }
    const Json::Value& last = lines.back();
    // A failed set-up step means the call under test was never judged, so present stays false and
    // Check does not compare codes or texts.
    if (last.isMember("setupFailed")) {
        Problem("set-up step " + last["setupFailed"].asString() + " failed: " + Shown(CompactJson(last)));
        return;
    }
    got_.present = true;
    if (row_.app == App::kReportWaves) {
        got_.calls = last["calls"].asInt();
        got_.failures = last["failures"].asInt();
        got_.failed = CompactJson(last["failed"]);
        got_.ms = last["ms"].asInt64();
        return;
    }
    if (row_.app == App::kCli) {
        got_.event = last["event"].asInt();
        got_.code = last["errorCode"].asInt();
        // The client may print the answer as a string or as a JSON value. Both become text here,
        // so that Check can treat them like the other applications' answers.
        got_.text = last["answer"].isString() ? last["answer"].asString() : CompactJson(last["answer"]);
        got_.ok = last["ok"].asBool();
        return;
    }
    got_.event = last["event"].asInt();
    got_.code = last["code"].asInt();
    got_.text = last["text"].asString();
    got_.ms = last.isMember("ms") ? last["ms"].asInt64() : -1;
    got_.ok = last["succeeded"].asBool();
}

// Every request the gateway has finished is in its log once a request made
// after them shows there: the gateways run one event loop each.
void RowRun::CountAtGateway() {
    if (gateway_ == nullptr) return;
    // Holds the row's name, so the marker of another row cannot end this count.
    const std::string mark = std::string("/field-mark-") + row_.name;
    HttpCall call;
    // The marker goes through squid with the right password and to the HTTP platform, even in rows
    // with a wrong password or TLS. Over a tunnel only the authority would be logged, and the mark
    // could not be found.
    if (std::string(row_.gateway) == "squid") {
        call.url = servers_.platform().url() + mark;
        call.proxy = ProxyUrl(*gateway_, kProxyPassword);
    } else {
        call.url = gateway_->url + mark;
    }
    // The reply does not matter; the request is made for its log line.
    Http(call);
    const auto end = Clock::now() + kCountDeadline;
    for (;;) {
        // Each pass counts from zero over all lines since the mark, so a line seen in two passes
        // is not counted twice.
        long count = 0;
        for (const std::string& line : gatewayLog_.LinesSince()) {
            const auto words = Words(line);
            // The gateways of one template write to one log, so lines that begin with another name
            // are skipped.
            if (words.size() < 4 || words[0] != gateway_->name) continue;
            // squid logs the whole URL, or the authority of a CONNECT.
            const std::string& target = words[2];
            if (Contains(target, mark)) {
                gatewayCount_ = count;
                return;
            }
            // Inside a tunnel the path is hidden, so for TLS each CONNECT counts, whatever its
            // target.
            const bool same = row_.tls ? words[1] == "CONNECT" : PathOf(target) == row_.path;
            // The last word is read as the request's number on its connection: "1" opened it,
            // while "3" means that two came before on a kept one. Only the first matching request
            // decides, and count goes up only for matching lines.
            if (same && count++ == 0) firstCameOnKeptConnection_ = words.back() != "1";
        }
        if (Clock::now() >= end) {
            Problem("the gateway's log never showed the marker request");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Requests a gateway passed on may still be under way at the platform (a
// signing that takes 3 s): wait for as many requests as the row expects and
// as the gateway passed on, and, where each of them makes a record, for
// their records.
void RowRun::CountAtPlatform() {
    long requests = row_.platformRequests == kUnchecked ? 0 : row_.platformRequests;
    // With 596 requests at the gateway and no number in the row, the wait is for 596. An unchecked
    // row number counts as 0, since kUnchecked is -1.
    if (row_.forwards && gatewayCount_ > requests) requests = gatewayCount_;
    const bool eachRecorded = row_.platformRecords != kUnchecked && row_.platformRecords == row_.platformRequests;
    const auto end = Clock::now() + kCountDeadline;
    for (;;) {
        platformCounts_ = platform_.Counts(row_.path);
        // Where each request makes a record, surplus requests must have theirs too: a row
        // expecting 1 and 1 that sees 2 requests waits for 2 records. Otherwise the row's own
        // number is awaited, and kUnchecked is met at once.
        const long records = eachRecorded ? std::max(requests, platformCounts_.requests) : row_.platformRecords;
        if (platformCounts_.requests >= requests && platformCounts_.records >= records) return;
        // Running out of time is no problem by itself; the last counts stay, and Check compares
        // them.
        if (Clock::now() >= end) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void RowRun::Check() {
    // An expected value of kUnchecked accepts whatever was counted.
    auto expect = [&](const char* what, long expected, long actual) {
        if (expected != kUnchecked && expected != actual)
            Problem(std::string(what) + " " + std::to_string(actual) + ", expected " + std::to_string(expected));
    };
    expect("gateway requests", row_.gatewayRequests, gatewayCount_);
    expect("platform requests", row_.platformRequests, platformCounts_.requests);
    expect("platform records", row_.platformRecords, platformCounts_.records);
    // Judged only if the gateway saw a request; a count of zero is a matter for the gateway
    // requests check above.
    if (row_.kept && gatewayCount_ > 0 && !firstCameOnKeptConnection_)
        Problem("the request did not come on a kept connection");
    if (!got_.present) return;
    // It printed what it got; an application must then end, and end well
    // (sga's status is the outcome's, below).
    if (row_.app != App::kCli && got_.exitStatus != 0)
        Problem(got_.exitStatus == -1 ? "the application did not end within " + std::to_string(deadline_.count() / 1000) + " s"
                                      : "the application exited with " + std::to_string(got_.exitStatus));
    if (row_.app == App::kReportWaves) {
        if (!row_.resetWritesFail) {
            expect("failed calls", 0, got_.failures);
            if (got_.failures != 0) Problem("failures: " + got_.failed);
            return;
        }
        const Json::Value failed = ParseJson(got_.failed);
        for (const std::string& failure : failed.getMemberNames()) {
            // The space belongs to the test: without it a failure that begins with "520" would
            // pass as 52.
            if (failure.rfind("52 ", 0) != 0) Problem("a failure other than 52: " + Shown(failure));
        }
        // Each call that succeeded, and no other, reached the platform once.
        const long succeeded = got_.calls - got_.failures;
        // The number varies from run to run, so it comes from the application's own report: 600
        // calls with 4 failures must show 596 at all three places.
        expect("gateway requests", succeeded, gatewayCount_);
        expect("platform requests", succeeded, platformCounts_.requests);
        expect("platform records", succeeded, platformCounts_.records);
        return;
    }
    expect("event", EventOf(row_.app), got_.event);
    expect("error code", row_.code, got_.code);
    if (row_.text != nullptr && got_.text != row_.text) Problem("text \"" + Shown(got_.text) + "\", expected \"" + Shown(row_.text) + "\"");
    // A null text in the row means that an answer is expected, so its errCode is compared instead
    // of the exact wording.
    if (row_.text == nullptr) {
        const Json::Value answer = ParseJson(got_.text);
        if (!answer.isObject() || !answer["errCode"].isIntegral())
            Problem("the answer is not the platform's JSON: " + Shown(got_.text));
        else
            expect("the answer's errCode", row_.answerErrCode, answer["errCode"].asInt());
    }
    // Both levels must be 0: a call that went through but whose answer carries another errCode is
    // a failure for sga and the .NET binding.
    const bool success = row_.code == 0 && row_.answerErrCode == 0;
    if (row_.app == App::kCli) {
        if (got_.ok != success) Problem(std::string("sga printed \"ok\":") + (got_.ok ? "true" : "false"));
        if ((got_.exitStatus == 0) != success) Problem("sga exited with " + std::to_string(got_.exitStatus));
    }
    if (row_.app == App::kDotnet && got_.ok != success)
        Problem(std::string("Succeeded is ") + (got_.ok ? "true" : "false"));
    // Relies on Environment having switched the trace on for this row. One "Trying" line per
    // attempt gives the count, and the time shows the pause before the second.
    if (row_.app == App::kRefusedWrite) {
        const std::string attempt = "Trying 127.0.0.1:" + std::to_string(servers_.deadPort());
        expect("connection attempts", 2, static_cast<long>(Occurrences(trace_, attempt)));
        if (got_.ms < 3000) Problem("the second attempt did not wait 3 s (" + std::to_string(got_.ms) + " ms)");
    }
    if (row_.proxy != Proxy::kNone) {
        const std::string logs = FolderText(dir_ + "/tmp");
        // Both passwords are looked for in each such row, whichever one it used.
        for (const char* secret : {kProxyPassword, kWrongProxyPassword}) {
            if (Contains(trace_, secret)) Problem("the trace shows the proxy's password");
            if (Contains(logs, secret)) Problem("the library's log holds the proxy's password");
        }
    }
}

RowResult RowRun::Run() {
    const auto start = Clock::now();
    // When Prepare fails nothing is started or counted, but the summary below is still built, with
    // the problem in it.
    if (Prepare()) {
        std::string out;
        const int status = RunToEnd(Command(), Environment(), deadline_, &out, dir_ + "/stderr.txt");
        trace_ = ReadFile(dir_ + "/stderr.txt");
        ReadOutcome(out, status);
        CountAtGateway();
        CountAtPlatform();
        Check();
    }
    std::string error;
    // Faults were set on this platform only. An error is dropped here because the next row's
    // Prepare clears again and reports it.
    platform_.ClearFaults(&error);

    std::ostringstream got;
    if (row_.app == App::kReportWaves && got_.present) {
        got << got_.calls << " calls, " << got_.failures << " failed";
    } else if (got_.present) {
        got << "event " << got_.event << ", code " << got_.code << ": " << Shown(got_.text);
        if (row_.app == App::kCli) got << "; \"ok\":" << (got_.ok ? "true" : "false") << ", exit " << got_.exitStatus;
        if (row_.app == App::kDotnet) got << "; Succeeded " << (got_.ok ? "true" : "false");
    } else {
        got << "nothing";
    }
    // One decimal: 12345 ms is shown as 12.3 s.
    if (got_.ms >= 0) got << " (" << std::fixed << std::setprecision(1) << got_.ms / 1000.0 << " s)";
    result_.got = got.str();
    std::ostringstream did;
    if (gatewayCount_ != kUnchecked) did << "gateway " << gatewayCount_ << "; ";
    did << "platform " << platformCounts_.requests << " requests, " << platformCounts_.records << " records";
    result_.platformDid = did.str();
    // The whole row, with set-up and the waits for the counts, unlike the time in got, which the
    // application measured.
    result_.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result_;
}

}  // namespace

RowResult RunRow(const Row& row, Servers& servers, const Programs& programs, const std::string& work,
                 std::chrono::milliseconds deadline) {
    return RowRun(row, servers, programs, work, deadline).Run();
}

}  // namespace field
