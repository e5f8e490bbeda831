// Load on one HTTP server as many clients of a platform put it there:
// --clients clients, each with a kept connection of its own, send --requests
// POSTs of --body to --url one after the other; --threads threads share the
// clients, each thread driving one libcurl multi handle. An answer counts as
// a success when its status is 200 and it holds --expect. Cookies the server
// sets are sent back, as the library does.
//
// With --idle N, N connections are opened to --idle-url (--url by default)
// before the clients start; each sends one request, all at once, reads its
// answer and then stays open without a word until the end, as the kept
// connections of idle clients and gateways do. At the end each is checked
// to be still open.
//
// The run ends after --limit-seconds at the latest; requests not made or
// not answered by then count as failures.
//
// Prints: rate=<requests/s> requests=N failures=F seconds=T worst_ms=W
//         p99_ms=P idle=N idle_answered=A idle_seconds=S idle_kept=K
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_args.h"
#include "clock.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
    std::string host;
    int port = 0;
    std::string path;
};

bool ParseUrl(const std::string& url, Target* target) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    const std::size_t hostStart = scheme.size();
    const std::size_t slash = url.find('/', hostStart);
    const std::string authority = url.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string::npos) return false;
    target->host = authority.substr(0, colon);
    target->port = std::atoi(authority.c_str() + colon + 1);
    target->path = slash == std::string::npos ? "/" : url.substr(slash);
    return target->port > 0;
}

// As many descriptors as the hard limit allows: the idle connections and
// the clients' own need more than the usual 1,024.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// ---- the idle connections ----

struct IdleConnection {
    int fd = -1;
    std::string pending;  // what is left to send
    std::string answer;
    bool answered = false;
};

// Whole when the header is complete and the body as long as its
// Content-Length says, or the chunked body has ended.
bool AnswerComplete(const std::string& answer) {
    const std::size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::string head = answer.substr(0, end);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t length = head.find("\r\ncontent-length:");
    if (length != std::string::npos) {
        const std::size_t size = std::strtoul(head.c_str() + length + 17, nullptr, 10);
        return answer.size() >= end + 4 + size;
    }
    if (head.find("chunked") != std::string::npos) return answer.find("\r\n0\r\n\r\n", end) != std::string::npos;
    return false;
}

// Opens count connections, sends one request on each (all at once) and
// reads the answers, for at most limitSeconds. Returns how many were answered.
int OpenIdle(const Target& target, const std::string& body, int count, double limitSeconds,
             std::vector<IdleConnection>* connections) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(target.port));
    inet_pton(AF_INET, target.host.c_str(), &address.sin_addr);
    const std::string request = "POST " + target.path + " HTTP/1.1\r\nHost: " + target.host + ":" +
                                std::to_string(target.port) +
                                "\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    for (int i = 0; i < count; ++i) {
        IdleConnection c;
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.fd < 0) {
            std::fprintf(stderr, "socket: %s\n", std::strerror(errno));
            break;
        }
        int yes = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
            std::fprintf(stderr, "connect: %s\n", std::strerror(errno));
            close(c.fd);
            break;
        }
        c.pending = request;
        connections->push_back(std::move(c));
    }
    const auto deadline = Clock::now() + std::chrono::duration<double>(limitSeconds);
    int answered = 0;
    std::vector<pollfd> polls;
    std::vector<std::size_t> which;
    while (answered < static_cast<int>(connections->size()) && Clock::now() < deadline) {
        polls.clear();
        which.clear();
        for (std::size_t i = 0; i < connections->size(); ++i) {
            IdleConnection& c = (*connections)[i];
            if (c.answered || c.fd < 0) continue;
            polls.push_back(pollfd{c.fd, static_cast<short>(c.pending.empty() ? POLLIN : POLLOUT), 0});
            which.push_back(i);
        }
        if (polls.empty()) break;
        if (poll(polls.data(), polls.size(), 100) <= 0) continue;
        for (std::size_t k = 0; k < polls.size(); ++k) {
            if (polls[k].revents == 0) continue;
            IdleConnection& c = (*connections)[which[k]];
            if (!c.pending.empty()) {
                const ssize_t sent = send(c.fd, c.pending.data(), c.pending.size(), MSG_NOSIGNAL);
                if (sent > 0) c.pending.erase(0, static_cast<std::size_t>(sent));
                else if (sent < 0 && errno != EAGAIN) { close(c.fd); c.fd = -1; }
                continue;
            }
            char buffer[16384];
            const ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                c.answer.append(buffer, static_cast<std::size_t>(got));
                if (AnswerComplete(c.answer)) {
                    c.answered = true;
                    ++answered;
                }
            } else if (got == 0 || errno != EAGAIN) {
                close(c.fd);
                c.fd = -1;
            }
        }
    }
    return answered;
}

// Connections still open: nothing to read and no end of stream.
int StillOpen(std::vector<IdleConnection>& connections) {
    int open = 0;
    for (IdleConnection& c : connections) {
        if (c.fd < 0 || !c.answered) continue;
        char byte;
        const ssize_t got = recv(c.fd, &byte, 1, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++open;
    }
    return open;
}

// ---- the clients ----

struct Client {
    CURL* handle = nullptr;
    std::string answer;
    long left = 0;
    Clock::time_point started;
};

struct Tally {
    long requests = 0;
    long failures = 0;
    std::vector<float> millis;
};

size_t Collect(char* data, size_t size, size_t count, void* client) {
    static_cast<Client*>(client)->answer.append(data, size * count);
    return size * count;
}

void RunClients(const std::string& url, const std::string& body, const std::string& expect, int clients,
                long requests, Clock::time_point deadline, Tally* tally) {
    CURLM* multi = curl_multi_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:");
    std::vector<Client> all(static_cast<std::size_t>(clients));
    tally->millis.reserve(static_cast<std::size_t>(clients * requests));
    for (Client& c : all) {
        c.handle = curl_easy_init();
        c.left = requests;
        curl_easy_setopt(c.handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c.handle, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(c.handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(c.handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c.handle, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(c.handle, CURLOPT_WRITEDATA, &c);
        curl_easy_setopt(c.handle, CURLOPT_PRIVATE, &c);
        curl_easy_setopt(c.handle, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(c.handle, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(c.handle, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(c.handle, CURLOPT_NOSIGNAL, 1L);
        c.started = Clock::now();
        curl_multi_add_handle(multi, c.handle);
    }
    int running = clients;
    while (running > 0) {
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            char* pointer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &pointer);
            Client& c = *reinterpret_cast<Client*>(pointer);
            long status = 0;
            curl_easy_getinfo(c.handle, CURLINFO_RESPONSE_CODE, &status);
            const bool ok = message->data.result == CURLE_OK && status == 200 &&
                            c.answer.find(expect) != std::string::npos;
            ++tally->requests;
            if (!ok) ++tally->failures;
            tally->millis.push_back(static_cast<float>(
                std::chrono::duration<double, std::milli>(Clock::now() - c.started).count()));
            curl_multi_remove_handle(multi, c.handle);
            if (--c.left > 0) {
                c.answer.clear();
                c.started = Clock::now();
                curl_multi_add_handle(multi, c.handle);
                ++running;
            }
        }
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        if (Clock::now() >= deadline) break;
    }
    for (Client& c : all) {
        if (c.left > 0) {
            // Cut off by the time limit: its unanswered request and those it never made.
            tally->requests += c.left;
            tally->failures += c.left;
            tally->millis.push_back(static_cast<float>(
                std::chrono::duration<double, std::milli>(Clock::now() - c.started).count()));
            curl_multi_remove_handle(multi, c.handle);
        }
        curl_easy_cleanup(c.handle);
    }
    curl_slist_free_all(headers);
    curl_multi_cleanup(multi);
}

}  // namespace

int main(int argc, char** argv) {
    bench::Args args(argc, argv);
    const std::string url = args.Text("--url");
    const std::string body = args.Text("--body", "{}");
    const std::string expect = args.Text("--expect", "\"errCode\":0");
    const int clients = static_cast<int>(args.Number("--clients", 200));
    const long requests = static_cast<long>(args.Number("--requests", 1000));
    const int threads = std::max(1, std::min(clients, static_cast<int>(args.Number("--threads", 4))));
    const int idle = static_cast<int>(args.Number("--idle", 0));
    const std::string idleUrl = args.Text("--idle-url", url);
    const double idleLimit = args.Number("--idle-seconds", 120);
    const double limit = args.Number("--limit-seconds", 120);
    Target idleTarget;
    if (url.empty() || (idle > 0 && !ParseUrl(idleUrl, &idleTarget))) {
        std::fprintf(stderr,
                     "usage: bench_sim_load --url http://HOST:PORT/PATH [--body JSON] [--expect TEXT] [--clients N]\n"
                     "       [--requests N] [--threads N] [--idle N [--idle-url URL] [--idle-seconds S]]\n"
                     "       [--limit-seconds S]\n");
        return 2;
    }
    RaiseDescriptorLimit();
    curl_global_init(CURL_GLOBAL_DEFAULT);

    std::vector<IdleConnection> idleConnections;
    int idleAnswered = 0;
    double idleSeconds = 0;
    if (idle > 0) {
        const auto start = Clock::now();
        idleAnswered = OpenIdle(idleTarget, body, idle, idleLimit, &idleConnections);
        idleSeconds = bench::SecondsSince(start);
    }

    std::vector<Tally> tallies(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    for (int t = 0; t < threads; ++t) {
        const int share = clients / threads + (t < clients % threads ? 1 : 0);
        workers.emplace_back(RunClients, url, body, expect, share, requests, deadline, &tallies[static_cast<std::size_t>(t)]);
    }
    for (std::thread& w : workers) w.join();
    const double seconds = bench::SecondsSince(start);

    Tally all;
    for (Tally& t : tallies) {
        all.requests += t.requests;
        all.failures += t.failures;
        all.millis.insert(all.millis.end(), t.millis.begin(), t.millis.end());
    }
    std::sort(all.millis.begin(), all.millis.end());
    const double worst = all.millis.empty() ? 0 : all.millis.back();
    const double p99 = all.millis.empty() ? 0 : all.millis[all.millis.size() * 99 / 100];
    const int kept = StillOpen(idleConnections);
    for (IdleConnection& c : idleConnections) {
        if (c.fd >= 0) close(c.fd);
    }
    std::printf("rate=%.0f requests=%ld failures=%ld seconds=%.3f worst_ms=%.1f p99_ms=%.2f idle=%d idle_answered=%d "
                "idle_seconds=%.2f idle_kept=%d\n",
                seconds > 0 ? all.requests / seconds : 0, all.requests, all.failures, seconds, worst, p99, idle,
                idleAnswered, idleSeconds, kept);
    curl_global_cleanup();
    return 0;
}
