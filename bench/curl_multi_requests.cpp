// The reference the library's transport is held to: one thread driving one
// libcurl multi handle through curl_multi_socket_action and epoll, with
// --in-flight easy handles, each reused for one request after another, the
// same small JSON post and header lines as the other programs, for
// --seconds or --count requests. The multi handle's CA cache reads the
// --cainfo file once for all handles, and the handles share TLS sessions and
// DNS (as the multi handle shares its connections), so that a new connection
// resumes a session rather than making a full handshake.
//
// The window is cut to what the descriptor limit allows (one socket per
// connection, beside the descriptors already open and a few for libcurl and
// epoll): the physical limit of one loop.
//
// Prints: rate=<requests/s> requests=N failures=F seconds=T cpu=<CPU s>
//         threads=<peak> window=W
#include <curl/curl.h>
#include <dirent.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_args.h"
#include "clock.h"
#include "process_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

// A body of the size the library sends for SGA_GetSealUrl.
const char kBody[] =
    "{\"equipId\":\"0123456789abcdef0123456789abcdef\",\"fileKey\":\"bench-seal\",\"imgFlag\":0,"
    "\"md5\":\"0123456789abcdef0123456789abcdef\",\"token\":\"\"}\n";

// Descriptors kept free for epoll, libcurl's wake-up pair and its resolver.
constexpr long kReserve = 8;

struct Loop {
    int epoll = -1;
    CURLM* multi = nullptr;
    bool timerSet = false;
    Clock::time_point deadline;
};

size_t Collect(char* data, size_t size, size_t count, void* answer) {
    static_cast<std::string*>(answer)->append(data, size * count);
    return size * count;
}

int OnSocket(CURL*, curl_socket_t socket, int what, void* loopPointer, void* known) {
    Loop& loop = *static_cast<Loop*>(loopPointer);
    if (what == CURL_POLL_REMOVE) {
        epoll_ctl(loop.epoll, EPOLL_CTL_DEL, socket, nullptr);
        curl_multi_assign(loop.multi, socket, nullptr);
        return 0;
    }
    epoll_event event{};
    event.data.fd = socket;
    if (what & CURL_POLL_IN) event.events |= EPOLLIN;
    if (what & CURL_POLL_OUT) event.events |= EPOLLOUT;
    if (known != nullptr) {
        epoll_ctl(loop.epoll, EPOLL_CTL_MOD, socket, &event);
    } else {
        epoll_ctl(loop.epoll, EPOLL_CTL_ADD, socket, &event);
        curl_multi_assign(loop.multi, socket, &loop);
    }
    return 0;
}

int OnTimer(CURLM*, long milliseconds, void* loopPointer) {
    Loop& loop = *static_cast<Loop*>(loopPointer);
    loop.timerSet = milliseconds >= 0;
    if (loop.timerSet) loop.deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    return 0;
}

long OpenDescriptors() {
    long open = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder) != nullptr) ++open;
        closedir(folder);
    }
    return open;
}

long WindowAllowed(long wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
    return std::max(1L, std::min(wanted, static_cast<long>(limit.rlim_cur) - OpenDescriptors() - kReserve));
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Args args(argc, argv);
    const std::string url = args.Text("--url");
    const std::string caFile = args.Text("--cainfo");
    const long count = static_cast<long>(args.Number("--count", 0));
    const double seconds = args.Number("--seconds", 0);
    const long wanted = static_cast<long>(args.Number("--in-flight", 1));
    if (url.empty() || (count <= 0 && seconds <= 0) || wanted < 1) {
        std::fprintf(stderr, "usage: %s --url URL (--seconds S | --count N) [--in-flight W] [--cainfo F]\n", argv[0]);
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    bench::PeakThreads threads;
    const long window = WindowAllowed(count > 0 ? std::min(wanted, count) : wanted);

    Loop loop;
    loop.epoll = epoll_create1(EPOLL_CLOEXEC);
    loop.multi = curl_multi_init();
    curl_multi_setopt(loop.multi, CURLMOPT_SOCKETFUNCTION, &OnSocket);
    curl_multi_setopt(loop.multi, CURLMOPT_SOCKETDATA, &loop);
    curl_multi_setopt(loop.multi, CURLMOPT_TIMERFUNCTION, &OnTimer);
    curl_multi_setopt(loop.multi, CURLMOPT_TIMERDATA, &loop);
    // Every handle may keep its connection.
    curl_multi_setopt(loop.multi, CURLMOPT_MAXCONNECTS, window);

    // One thread uses the share: it needs no lock.
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);

    curl_slist* headers = nullptr;
    for (const char* line : {"Connection: Keep-Alive", "OrbisHttp: ver1", "Cache-Control: no-cache",
                             "Content-Type: application/json"})
        headers = curl_slist_append(headers, line);
    std::vector<std::string> answers(static_cast<size_t>(window));
    std::vector<CURL*> handles;
    for (long i = 0; i < window; ++i) {
        CURL* handle = curl_easy_init();
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_SHARE, share);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, kBody);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(handle, CURLOPT_USERAGENT, "Orbis");
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answers[static_cast<size_t>(i)]);
        curl_easy_setopt(handle, CURLOPT_PRIVATE, &answers[static_cast<size_t>(i)]);
        if (!caFile.empty()) {
            curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
            // libcurl caches a CA store only when it comes from a file alone;
            // Debian's libcurl also names a CA folder by default.
            curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
        }
        handles.push_back(handle);
    }

    const auto start = Clock::now();
    const double cpuStart = bench::CpuSeconds();
    long issued = 0, completed = 0, failures = 0;
    auto mayIssue = [&] { return count > 0 ? issued < count : bench::SecondsSince(start) < seconds; };
    for (CURL* handle : handles) {
        if (!mayIssue()) break;
        curl_multi_add_handle(loop.multi, handle);
        ++issued;
    }
    std::vector<epoll_event> events(1024);
    int running = 1;
    while (completed < issued) {
        int wait = -1;
        if (loop.timerSet) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(loop.deadline - Clock::now());
            wait = static_cast<int>(std::max<long long>(0, left.count()));
        }
        const int ready = epoll_wait(loop.epoll, events.data(), static_cast<int>(events.size()), wait);
        for (int i = 0; i < ready; ++i) {
            int mask = 0;
            if (events[i].events & (EPOLLIN | EPOLLHUP)) mask |= CURL_CSELECT_IN;
            if (events[i].events & EPOLLOUT) mask |= CURL_CSELECT_OUT;
            if (events[i].events & EPOLLERR) mask |= CURL_CSELECT_ERR;
            curl_multi_socket_action(loop.multi, events[i].data.fd, mask, &running);
        }
        if (loop.timerSet && Clock::now() >= loop.deadline) {
            loop.timerSet = false;
            curl_multi_socket_action(loop.multi, CURL_SOCKET_TIMEOUT, 0, &running);
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(loop.multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* handle = message->easy_handle;
            long status = 0;
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            if (message->data.result != CURLE_OK || status != 200) ++failures;
            ++completed;
            curl_multi_remove_handle(loop.multi, handle);
            char* answer = nullptr;
            curl_easy_getinfo(handle, CURLINFO_PRIVATE, &answer);
            reinterpret_cast<std::string*>(answer)->clear();
            if (mayIssue()) {
                curl_multi_add_handle(loop.multi, handle);
                ++issued;
            }
        }
    }
    const double cpu = bench::CpuSeconds() - cpuStart;
    const double elapsed = bench::SecondsSince(start);
    std::printf("rate=%.1f requests=%ld failures=%ld seconds=%.3f cpu=%.3f threads=%d window=%ld\n",
                completed / elapsed, completed, failures, elapsed, cpu, threads.Peak(), window);
    for (CURL* handle : handles) curl_easy_cleanup(handle);
    curl_multi_cleanup(loop.multi);
    curl_share_cleanup(share);
    curl_slist_free_all(headers);
    close(loop.epoll);
    curl_global_cleanup();
    return 0;
}
