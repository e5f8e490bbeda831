// What a server that sets new cookies on every answer costs the requests
// that follow: --answers answers (100) each set --per-answer (50) cookies of
// new names; the time of each request (SGA_GetSelfInfo, one at a time, the
// application waiting for its callback) is measured, and the first ones are
// compared with the last. A small server of the program's own answers on
// 127.0.0.1, kept connections, one at a time.
//
// Prints: first_ms=<median of the first 5> last_ms=<median of the last 5>
//         ratio=<last/first> cookies_sent_last=N file_bytes=B
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_args.h"
#include "sga.h"

namespace {

std::mutex mutex;
std::condition_variable done;
int outcomes = 0;
int failures = 0;

void SGA_CALL Record(int, int errorCode, const SGA_WCHAR*) {
    std::lock_guard<std::mutex> lock(mutex);
    ++outcomes;
    if (errorCode != 0) ++failures;
    done.notify_all();
}

// Answers each request with perAnswer new cookies; notes how many cookies
// the last request carried.
class CookieServer {
public:
    explicit CookieServer(int perAnswer) : perAnswer_(perAnswer) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_, 16) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    int Port() const { return port_; }
    int LastCookies() const { return lastCookies_.load(); }

private:
    void Serve() {
        for (;;) {
            const int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0) continue;
            std::string buffer;
            while (Answer(client, &buffer)) {
            }
            ::close(client);
        }
    }
    bool Answer(int client, std::string* buffer) {
        std::size_t end;
        while ((end = buffer->find("\r\n\r\n")) == std::string::npos)
            if (!Read(client, buffer)) return false;
        const std::string head = buffer->substr(0, end);
        std::size_t length = 0;
        const auto at = head.find("Content-Length: ");
        if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
        while (buffer->size() < end + 4 + length)
            if (!Read(client, buffer)) return false;
        buffer->erase(0, end + 4 + length);
        int cookies = 0;
        const auto cookie = head.find("\r\nCookie: ");
        if (cookie != std::string::npos) {
            cookies = 1;
            for (std::size_t i = cookie + 10; i < head.size() && head[i] != '\r'; ++i) cookies += head[i] == ';';
        }
        lastCookies_ = cookies;
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 13\r\n";
        for (int i = 0; i < perAnswer_; ++i)
            answer += "Set-Cookie: a" + std::to_string(round_) + "n" + std::to_string(i) + "=v; Path=/\r\n";
        ++round_;
        answer += "\r\n{\"errCode\":0}";
        return ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size());
    }
    static bool Read(int client, std::string* buffer) {
        char block[16384];
        const ssize_t got = ::recv(client, block, sizeof block, 0);
        if (got <= 0) return false;
        buffer->append(block, static_cast<std::size_t>(got));
        return true;
    }

    int perAnswer_;
    int listen_ = -1;
    int port_ = 0;
    long round_ = 0;
    std::atomic<int> lastCookies_{0};
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Args args(argc, argv);
    const int answers = static_cast<int>(args.Number("--answers", 100));
    const int perAnswer = static_cast<int>(args.Number("--per-answer", 50));
    const char* tmp = std::getenv("TMPDIR");
    if (answers < 10 || tmp == nullptr) {
        std::fprintf(stderr, "usage: TMPDIR=FOLDER %s [--answers N>=10] [--per-answer M]\n", argv[0]);
        return 2;
    }
    CookieServer server(perAnswer);
    int id = 0;
    SGA_SetCallback(&Record, &id, 0, 0);
    const std::u16string host = bench::Wide("127.0.0.1:" + std::to_string(server.Port()));
    SGA_SetInitUrl(host.c_str(), 4);

    std::vector<double> millis;
    for (int i = 0; i < answers; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (SGA_GetSelfInfo() != 0) return 1;
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(30), [&] { return outcomes > i; })) {
            std::fprintf(stderr, "request %d: no outcome\n", i);
            return 1;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double first = Median(std::vector<double>(millis.begin(), millis.begin() + 5));
    const double last = Median(std::vector<double>(millis.end() - 5, millis.end()));
    std::ifstream file(std::string(tmp) + "/curlpost.cookie", std::ios::binary | std::ios::ate);
    const long bytes = file ? static_cast<long>(file.tellg()) : -1;
    std::printf("first_ms=%.3f last_ms=%.3f ratio=%.2f cookies_sent_last=%d file_bytes=%ld failures=%d\n", first, last,
                last / first, server.LastCookies(), bytes, failures);
    std::fflush(stdout);
    std::_Exit(0);
}
