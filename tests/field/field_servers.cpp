/*
 * Brings up the two platform simulators and then the gateways in front of them, and owns their
 * processes. Start keeps to the order of dependence: the simulator's port and its discovery answer
 * must be known before Render can write them into a gateway's configuration. StartGateway renders
 * a template, starts the program and waits in Ready, with new ports for each try; gateways that
 * came up are entered in gateways_, where Find looks them up for the rows. processes_ is in order
 * of start and Stop walks it backwards, so the gateways end before the platform they forward to.
 */
#include "field_servers.h"

#include <crypt.h>
#include <json/json.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "field_http.h"
#include "field_json.h"

namespace field {

namespace {

using Clock = std::chrono::steady_clock;
// Holds for each simulator and for each try of a gateway, so with five tries a gateway that hangs
// can take about 75 s to be given up.
constexpr auto kStartDeadline = std::chrono::seconds(15);
constexpr int kStartTries = 5;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that holds the searched text
    // is not replaced again. from must not be empty, or it would match without end.
    for (std::size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

// squid's folder with its password file (basic_ncsa_auth reads MD5 crypt
// hashes). Started as root, squid drops to the user proxy: the folder and
// the file are that user's, and the run's folder lets it through.
bool PrepareSquidFolder(const std::string& work, const std::string& dir, std::string* error) {
    // crypt_r needs this zeroed before its first use, and the hash it returns points into it, so
    // it must live until the file is written.
    crypt_data data{};
    const char* hash = ::crypt_r(kProxyPassword, "$1$fieldslt$", &data);
    const std::string file = dir + "/passwd";
    // The folder must not exist yet. A failed hash shows as null or as a text that begins with
    // "*", and neither may get into the password file.
    if (::mkdir(dir.c_str(), 0700) != 0 || hash == nullptr || hash[0] == '*' ||
        !WriteFile(file, std::string(kProxyUser) + ":" + hash + "\n")) {
        *error = "cannot write the proxy's password file in " + dir;
        return false;
    }
    // Without root squid keeps the caller's user, who already owns both, so nothing is handed
    // over. The same holds where no user named proxy exists.
    const passwd* user = ::geteuid() == 0 ? ::getpwnam("proxy") : nullptr;
    if (user == nullptr) return true;
    // 0711 lets other users pass through the run's folder to squid's, but not list what is in it.
    if (::chown(dir.c_str(), user->pw_uid, user->pw_gid) != 0 ||
        ::chown(file.c_str(), user->pw_uid, user->pw_gid) != 0 || ::chmod(work.c_str(), 0711) != 0) {
        *error = "cannot hand " + dir + " to the user proxy";
        return false;
    }
    return true;
}

}  // namespace

Servers::~Servers() { Stop(); }

void Servers::Stop() {
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) (*it)->Stop();
    // Makes a second Stop harmless, as when the destructor follows an explicit call.
    processes_.clear();
}

// The pointer leads into the map, whose entries do not move when others are added.
const Gateway* Servers::Find(const std::string& name) const {
    const auto found = gateways_.find(name);
    return found == gateways_.end() ? nullptr : &found->second;
}

bool Servers::StartSimulator(const std::vector<std::string>& options, const std::string& name, Platform* platform,
                             std::string* error) {
    std::vector<std::string> argv{paths_.sim};
    argv.insert(argv.end(), options.begin(), options.end());
    const std::string urlFile = paths_.work + "/" + name + ".url";
    const std::string log = paths_.work + "/" + name + ".log";
    auto process = std::make_unique<Process>();
    if (!process->Start(argv, EnvChange{}, urlFile, log, error)) return false;
    // The base URL is the first line it prints.
    const auto end = Clock::now() + kStartDeadline;
    std::string url;
    while (url.empty()) {
        const std::string text = ReadFile(urlFile);
        if (text.find('\n') != std::string::npos) url = FirstLine(text);
        if (!url.empty()) break;
        // A process that has ended is noticed at once, without using up the deadline.
        if (!process->Running() || Clock::now() >= end) {
            *error = name + " did not start: " + ReadFile(log);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string caFile;
    // The caller's own option tells where the certificate goes. Without --cert-out the path stays
    // empty, as for the HTTP simulator.
    for (std::size_t i = 0; i + 1 < options.size(); ++i)
        if (options[i] == "--cert-out") caFile = options[i + 1];
    *platform = Platform(url, caFile);
    processes_.push_back(std::move(process));
    return true;
}

bool Servers::FetchDiscovery(std::string* error) {
    HttpCall call;
    call.method = "POST";
    call.url = platform_.url() + "/ksmonitor/rest/app!getAPIInfo";
    call.body = "project_id=field-project&project_secret=field-secret&equipId=field&mac=field";
    call.contentType = "application/x-www-form-urlencoded";
    const HttpReply reply = Http(call);
    Json::Value answer = ParseJson(reply.body);
    // The answer must be known to be an object before errCode is looked up in it.
    if (!reply.answered || !answer.isObject() || answer["errCode"].asInt() != 0) {
        *error = "the simulator's discovery answer: " + reply.body + reply.error;
        return false;
    }
    // This text is served again by the gateways, so the cookie of this one call is taken out.
    answer.removeMember("cookie");
    discovery_ = CompactJson(answer);
    return true;
}

// @WORK@, @SIM_PORT@, @DEAD_PORT@, @SQUID_DIR@; @PORT:name@ gets a fresh
// port per name (kept in ports), @DISCOVERY:name@ the platform's discovery
// answer naming that gateway, @DISCOVERY_FILE:name@ a file holding it.
std::string Servers::Render(const std::string& text, std::map<std::string, int>* ports) const {
    std::string out = text;
    ReplaceAll(&out, "@WORK@", paths_.work);
    ReplaceAll(&out, "@SIM_PORT@", std::to_string(simPort_));
    ReplaceAll(&out, "@DEAD_PORT@", std::to_string(deadPort_));
    ReplaceAll(&out, "@SQUID_DIR@", squidDir_);
    const std::regex portName("@PORT:([a-z0-9-]+)@");
    // Only picks ports and leaves out unchanged, since the iterator points into that string. A
    // name that occurs twice keeps its first port.
    for (std::sregex_iterator it(out.begin(), out.end(), portName), end; it != end; ++it)
        if (ports->count((*it)[1]) == 0) (*ports)[(*it)[1]] = PickPort();
    // Runs over the names found in @PORT:name@, so a @DISCOVERY:name@ without such a partner stays
    // unreplaced.
    for (const auto& entry : *ports) {
        const std::string base = "http://127.0.0.1:" + std::to_string(entry.second);
        std::string answer = discovery_;
        ReplaceAll(&answer, platform_.url(), base);
        // The port also stands alone as a quoted string. Matching the quotes too turns "40100"
        // into "40200" but leaves the same digits inside a longer value alone.
        ReplaceAll(&answer, "\"" + std::to_string(simPort_) + "\"", "\"" + std::to_string(entry.second) + "\"");
        const std::string file = paths_.work + "/discovery-" + entry.first + ".json";
        WriteFile(file, answer);
        ReplaceAll(&out, "@PORT:" + entry.first + "@", std::to_string(entry.second));
        ReplaceAll(&out, "@DISCOVERY:" + entry.first + "@", answer);
        ReplaceAll(&out, "@DISCOVERY_FILE:" + entry.first + "@", file);
    }
    return out;
}

// Every port answers (squid: a request through it reaches the platform).
bool Servers::Ready(const std::map<std::string, int>& ports, Process& process) const {
    // One deadline for all ports together, not one for each.
    const auto end = Clock::now() + kStartDeadline;
    for (const auto& entry : ports) {
        HttpCall call;
        // Keeps one silent port from using up the whole deadline in a single request.
        call.timeoutMs = 1000;
        if (entry.first == "squid") {
            call.url = platform_.url() + "/field-ready";
            call.proxy = std::string("http://") + kProxyUser + ":" + kProxyPassword + "@127.0.0.1:" +
                         std::to_string(entry.second);
        } else {
            call.url = "http://127.0.0.1:" + std::to_string(entry.second) + "/field-ready";
        }
        while (!Http(call).answered) {
            if (!process.Running() || Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

bool Servers::StartGateway(const std::string& templateName, const std::string& config,
                           const std::vector<std::string>& argv, const std::string& log, bool logsToStdout,
                           std::string* error) {
    const std::string text = ReadFile(paths_.templates + "/" + templateName);
    if (text.empty()) {
        *error = "no template " + paths_.templates + "/" + templateName;
        return false;
    }
    const std::string output = paths_.work + "/" + config + ".out";
    for (int attempt = 1; attempt <= kStartTries; ++attempt) {
        // Empty for each try, so Render picks new ports and one taken by another program is not
        // tried again.
        std::map<std::string, int> ports;
        WriteFile(paths_.work + "/" + config, Render(text, &ports));
        auto process = std::make_unique<Process>();
        // A program that cannot be started at all is not tried again, as new ports would not help.
        if (!process->Start(argv, EnvChange{}, logsToStdout ? log : output, output, error)) return false;
        if (Ready(ports, *process)) {
            // Entered only once every port answers. All names of one template get the same log,
            // which is why its lines begin with the gateway's name.
            for (const auto& entry : ports)
                gateways_[entry.first] = Gateway{entry.first, "http://127.0.0.1:" + std::to_string(entry.second), log};
            processes_.push_back(std::move(process));
            return true;
        }
        // Must end before the next try, which writes the same configuration and output files.
        process->Stop();
    }
    *error = argv[0] + " did not start (" + std::to_string(kStartTries) + " tries): " + ReadFile(output);
    return false;
}

bool Servers::Start(const Paths& paths, std::string* error) {
    paths_ = paths;
    squidDir_ = paths_.work + "/squid";
    deadPort_ = PickUnusedPort();
    if (!StartSimulator({}, "sim", &platform_, error)) return false;
    simPort_ = std::stoi(platform_.url().substr(platform_.url().rfind(':') + 1));
    if (!StartSimulator({"--tls-self-signed", "--cert-out", paths_.work + "/sim-tls-ca.pem"}, "sim-tls",
                        &tlsPlatform_, error))
        return false;
    if (!FetchDiscovery(error)) return false;

    const std::string work = paths_.work;
    if (!StartGateway("nginx.conf.in", "nginx.conf",
                      {"/usr/sbin/nginx", "-p", work, "-c", work + "/nginx.conf", "-e", work + "/nginx-error.log"},
                      work + "/nginx-access.log", false, error))
        return false;
    // -db here and -N for squid keep the program in the foreground, so the process started is the
    // one that Running and Stop act on.
    if (!StartGateway("haproxy.cfg.in", "haproxy.cfg", {"/usr/sbin/haproxy", "-db", "-f", work + "/haproxy.cfg"},
                      work + "/haproxy-access.log", true, error))
        return false;
    // Must come before squid starts, as its configuration points into this folder.
    if (!PrepareSquidFolder(work, squidDir_, error)) return false;
    return StartGateway("squid.conf.in", "squid.conf", {"/usr/sbin/squid", "-N", "-f", work + "/squid.conf"},
                        squidDir_ + "/access.log", false, error);
}

}  // namespace field
