// The INI file, then SGA_Init and the requests that use its addresses. The
// input is the INI file's bytes, optionally followed by "\n====\n" and the
// body of the discovery answer the server gives (otherwise "{}"); "@A@",
// "@H@" and "@P@" stand for the loopback server's host:port, host and port.
// The settings are read again from the file for every input, as a new
// process would read them.
//
// Checked: SGA_Init returns 0 and has exactly one outcome, or returns the
// file's ServerFlag and has none; the login and the account request that
// follow have one each; and what the discovery answer wrote back into the
// file reads back as the value the library holds, every other entry
// unchanged (a value the profile format cannot hold as it is, with a line
// break, surrounding blanks, surrounding quotes or beyond the 1,279 bytes a
// read takes, is left out of the comparison).
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "api/net_mgr.h"
#include "config/endpoints.h"
#include "config/settings.h"
#include "sga.h"
#include "support/answer_server.h"
#include "support/fuzz_setup.h"
#include "support/outcomes.h"

namespace {

using sgafuzz::Reply;

std::string HttpOk(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The discovery answer of the current input.
class DiscoveryAnswer {
public:
    void Set(std::string body) {
        std::lock_guard<std::mutex> lock(mutex_);
        body_ = std::move(body);
    }
    std::string Get() {
        std::lock_guard<std::mutex> lock(mutex_);
        return body_;
    }

private:
    std::mutex mutex_;
    std::string body_;
};

DiscoveryAnswer& Discovery() {
    static DiscoveryAnswer* const answer = new DiscoveryAnswer();
    return *answer;
}

sgafuzz::AnswerServer& Server() {
    static sgafuzz::AnswerServer* const server =
        new sgafuzz::AnswerServer(1, [](const sgafuzz::ReceivedRequest& request) {
            if (request.target.find("getAPIInfo") != std::string::npos) return Reply{HttpOk(Discovery().Get()), false};
            return Reply{HttpOk("{\"code\":0,\"access_token\":\"t0\"}"), false};
        });
    return *server;
}

struct SettingsView {
    std::vector<std::string> entries;
    int serverFlag = 0;
    int accPswType = 0;
    std::string initUrl;
};

SettingsView View() {
    const sga::Settings& settings = sga::Manager().settings();
    SettingsView view;
    for (std::size_t i = 0; i < sga::kEndpointCount; ++i) view.entries.push_back(settings.Get(static_cast<sga::Endpoint>(i)));
    view.serverFlag = settings.ServerFlag();
    view.accPswType = settings.AccPswType();
    view.initUrl = settings.InitUrl();
    return view;
}

// Whether a value written as "key=value" reads back as itself.
bool ReadsBackAsItself(const std::string& value) {
    if (value.size() > sga::kIniReadBufferSize - 1) return false;
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (!value.empty() && (blank(value.front()) || blank(value.back()))) return false;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sgafuzz::StartTarget(Server());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n====\n");
    const std::string ini = sgafuzz::Substitute(std::string(input.substr(0, split)), Server());
    Discovery().Set(split == std::string_view::npos ? "{}"
                                                    : sgafuzz::Substitute(std::string(input.substr(split + 6)), Server()));
    const sgafuzz::Folders& folders = sgafuzz::Environment(Server());
    if (!sgafuzz::WriteFile(folders.IniPath(), ini)) sgafuzz::Fail("cannot write the INI file");
    sga::Manager().settings().Load();
    const int serverFlag = sga::Manager().settings().ServerFlag();

    auto& outcomes = sgafuzz::Outcomes::Instance();
    const auto nudge = [] { Server().CloseConnections(); };
    // With a ServerFlag no discovery is asked for: the flag is the result.
    const int init = outcomes.Call("SGA_Init", [] { return SGA_Init(u"project", u"secret"); }, serverFlag == 0, nudge);
    if (init != serverFlag)
        sgafuzz::Fail("SGA_Init returned " + std::to_string(init) + " with ServerFlag " + std::to_string(serverFlag));
    outcomes.ExpectNoMore("SGA_Init");

    // What the library holds now is what the next process reads.
    const SettingsView held = View();
    sga::Manager().settings().Load();
    const SettingsView reread = View();
    if (reread.serverFlag != held.serverFlag || reread.accPswType != held.accPswType || reread.initUrl != held.initUrl)
        sgafuzz::Fail("ServerFlag, AccPswType or InitUrl read differently after the discovery's write-back");
    for (std::size_t i = 0; i < sga::kEndpointCount; ++i) {
        if (!ReadsBackAsItself(held.entries[i]) || reread.entries[i] == held.entries[i]) continue;
        sgafuzz::Fail(std::string("INI key ") + sga::kEndpointInfo[i].iniKey + " held \"" + held.entries[i] +
                      "\" but reads back as \"" + reread.entries[i] + "\"");
    }

    if (outcomes.Call("SGA_Login", [] { return SGA_Login(u"user", u"password", 0); }, true, nudge) != 0)
        sgafuzz::Fail("SGA_Login did not return 0");
    if (outcomes.Call("SGA_GetSelfInfo", [] { return SGA_GetSelfInfo(); }, true, nudge) != 0)
        sgafuzz::Fail("SGA_GetSelfInfo did not return 0");
    return 0;
}
