// Raw server answers. The input's first byte chooses the operation (0
// discovery, 1 login, 2 a JSON operation, 3 a download, modulo 4), the second
// how many of them are made one after another (1 plus it modulo 4); an
// optional line break follows. The rest is the server's answers in the order
// the requests come, separated by "\n====\n", sent as they are: status line,
// headers, body, anything. An answer naming "Connection: close" is followed
// by the server closing the connection, an empty one is a connection closed
// at once; otherwise connections stay open, so later requests run on kept
// connections and reused handles. "@A@" and "@B@" stand for the two
// listeners' host:port: the second only ever sees what a redirect brings.
// Beyond the answers given, the server answers 200 with "{}".
//
// Checked: every request has exactly one outcome, within a deadline (an
// answer that promised more than it sent ends when the server closes the
// connection); no redirect ever brings a POST or a body to the second
// listener.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/answer_server.h"
#include "support/fuzz_setup.h"
#include "support/outcomes.h"
#include "transport/curl/cookie_store.h"

namespace {

using sgafuzz::Reply;

const std::string kDefaultAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";

bool NamesClose(const std::string& answer) {
    std::string lower = answer;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower.find("connection: close") != std::string::npos;
}

// The answers of the current input, handed out in the order requests come.
class Script {
public:
    void Set(std::vector<std::string> answers) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_ = std::move(answers);
        next_ = 0;
    }
    Reply Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (next_ >= answers_.size()) return {kDefaultAnswer, false};
        const std::string& answer = answers_[next_++];
        return {answer, answer.empty() || NamesClose(answer)};
    }

private:
    std::mutex mutex_;
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
};

Script& TheScript() {
    static Script* const script = new Script();
    return *script;
}

sgafuzz::AnswerServer& Server() {
    static sgafuzz::AnswerServer* const server =
        new sgafuzz::AnswerServer(2, [](const sgafuzz::ReceivedRequest& request) {
            if (request.listener == 1 && (request.method != "GET" || !request.body.empty())) {
                sgafuzz::Fail("a redirect brought a " + request.method + " with " +
                              std::to_string(request.body.size()) + " body bytes to another server:\n" +
                              request.head);
            }
            return TheScript().Take();
        });
    return *server;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sgafuzz::StartTarget(Server());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int operation = data[0] % 4;
    const int requests = 1 + data[1] % 4;
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    std::vector<std::string> answers;
    if (!rest.empty()) {
        for (std::string& answer : sgafuzz::Split(rest, "\n====\n"))
            answers.push_back(sgafuzz::Substitute(std::move(answer), Server()));
    }
    // Each input starts alike: no cookies, and no connection kept from the
    // last one.
    sga::CookieStore::Instance().ResetForTests();
    Server().CloseConnections();
    TheScript().Set(std::move(answers));

    const std::u16string localFile = sgafuzz::FuzzText(sgafuzz::Environment(Server()).root + "download.bin");
    const std::u16string fileUrl = sgafuzz::FuzzText("http://" + Server().HostPort() + "/file");
    static const char* const kNames[] = {"SGA_Init", "SGA_Login", "SGA_GetSelfInfo", "SGA_DownLoadFile"};
    for (int i = 0; i < requests; ++i) {
        // A discovery answer may have named other servers.
        sgafuzz::PointAtServer(Server());
        const auto call = [&] {
            switch (operation) {
                case 0: return SGA_Init(u"project", u"secret");
                case 1: return SGA_Login(u"user", u"password", 0);
                case 2: return SGA_GetSelfInfo();
                default: return SGA_DownLoadFile(fileUrl.c_str(), localFile.c_str());
            }
        };
        // Most broken answers promise more than they send: the connection
        // is ended soon, so that the target stays fast.
        const int result = sgafuzz::Outcomes::Instance().Call(
            kNames[operation], call, true, [] { Server().CloseConnections(); }, std::chrono::milliseconds(5));
        if (result != 0) sgafuzz::Fail(std::string(kNames[operation]) + " returned " + std::to_string(result));
    }
    return 0;
}
