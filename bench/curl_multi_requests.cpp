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
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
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
    int wake = -1;  // with --hand-over: the other threads wake the loop through it
    std::atomic<bool> sleeping{false};
    CURLM* multi = nullptr;
    bool timerSet = false;
    Clock::time_point deadline;
};

struct Tally {
    long completed = 0;
    long failures = 0;
};

// What one handle's transfer gave.
struct Slot {
    std::string answer;
    CURLcode result = CURLE_OK;
};

size_t Collect(char* data, size_t size, size_t count, void* slot) {
    static_cast<Slot*>(slot)->answer.append(data, size * count);
    return size * count;
}

Slot* SlotOf(CURL* handle) {
    char* slot = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIVATE, &slot);
    return reinterpret_cast<Slot*>(slot);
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


// One pass of the loop: waits (at most wait ms, -1: no limit) for a ready
// socket, the timer or a wake-up, drives the multi handle, and appends the
// handles whose transfer ended (removed from the multi handle) to ended.
void Pass(Loop& loop, std::vector<epoll_event>& events, int wait, std::vector<CURL*>* ended) {
    if (loop.timerSet) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(loop.deadline - Clock::now());
        const int due = static_cast<int>(std::max<long long>(0, left.count()));
        if (wait < 0 || due < wait) wait = due;
    }
    const int ready = epoll_wait(loop.epoll, events.data(), static_cast<int>(events.size()), wait);
    loop.sleeping.store(false);
    int running = 0;
    for (int i = 0; i < ready; ++i) {
        if (events[i].data.fd == loop.wake) {
            std::uint64_t wakes = 0;
            if (read(loop.wake, &wakes, sizeof wakes) < 0) wakes = 0;
            continue;
        }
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
        SlotOf(handle)->result = message->data.result;
        curl_multi_remove_handle(loop.multi, handle);
        ended->push_back(handle);
    }
}

// Counts an ended transfer and readies its handle for the next request.
void Conclude(CURL* handle, Tally* tally) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    Slot* slot = SlotOf(handle);
    if (slot->result != CURLE_OK || status != 200) ++tally->failures;
    ++tally->completed;
    slot->answer.clear();
}

// The plain reference: the loop's thread issues the next request as soon as
// one ends, and nothing crosses threads.
Tally RunOnLoopThread(Loop& loop, const std::vector<CURL*>& handles, long count, double seconds,
                      Clock::time_point start) {
    Tally tally;
    long issued = 0;
    auto mayIssue = [&] { return count > 0 ? issued < count : bench::SecondsSince(start) < seconds; };
    for (CURL* handle : handles) {
        if (!mayIssue()) break;
        curl_multi_add_handle(loop.multi, handle);
        ++issued;
    }
    std::vector<epoll_event> events(1024);
    std::vector<CURL*> ended;
    while (tally.completed < issued) {
        ended.clear();
        Pass(loop, events, -1, &ended);
        for (CURL* handle : ended) {
            Conclude(handle, &tally);
            if (mayIssue()) {
                curl_multi_add_handle(loop.multi, handle);
                ++issued;
            }
        }
    }
    return tally;
}

// --hand-over: the same loop with the hand-overs of the library's design
// and of bench_library_requests. The application's thread (here the main
// one) issues each request once a slot is free and hands it to the loop's
// thread (a queue and an eventfd wake-up when the loop sleeps); the loop
// hands the handles that ended in a pass to a delivery thread (a queue and a
// condition variable), which counts them and frees their slot for the
// application's thread. This is what the thread crossings alone cost.
struct Crossings {
    std::mutex mutex;
    std::condition_variable slotFree;
    std::condition_variable outcomesReady;
    std::vector<CURL*> idle;      // free slots
    std::vector<CURL*> incoming;  // for the loop
    std::vector<CURL*> outcomes;  // for the delivery thread
    std::atomic<bool> incomingWaiting{false};
    bool over = false;
    Tally tally;
};

void WakeLoop(Loop& loop) {
    const std::uint64_t one = 1;
    if (write(loop.wake, &one, sizeof one) < 0) return;  // already awake enough: the counter is full
}

Tally RunHandedOver(Loop& loop, const std::vector<CURL*>& handles, long count, double seconds,
                    Clock::time_point start) {
    Crossings crossings;
    crossings.idle = handles;
    std::thread loopThread([&] {
        std::vector<epoll_event> events(1024);
        std::vector<CURL*> taken, ended;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(crossings.mutex);
                if (crossings.over) return;
                taken.swap(crossings.incoming);
                crossings.incomingWaiting.store(false);
            }
            for (CURL* handle : taken) curl_multi_add_handle(loop.multi, handle);
            taken.clear();
            loop.sleeping.store(true);
            Pass(loop, events, crossings.incomingWaiting.load() ? 0 : -1, &ended);
            if (ended.empty()) continue;
            {
                std::lock_guard<std::mutex> lock(crossings.mutex);
                crossings.outcomes.insert(crossings.outcomes.end(), ended.begin(), ended.end());
            }
            crossings.outcomesReady.notify_one();
            ended.clear();
        }
    });
    std::thread delivery([&] {
        std::vector<CURL*> taken;
        std::unique_lock<std::mutex> lock(crossings.mutex);
        for (;;) {
            crossings.outcomesReady.wait(lock, [&] { return crossings.over || !crossings.outcomes.empty(); });
            if (crossings.over) return;
            taken.swap(crossings.outcomes);
            lock.unlock();
            Tally ended;
            for (CURL* handle : taken) Conclude(handle, &ended);
            lock.lock();
            crossings.tally.completed += ended.completed;
            crossings.tally.failures += ended.failures;
            crossings.idle.insert(crossings.idle.end(), taken.begin(), taken.end());
            taken.clear();
            crossings.slotFree.notify_one();
        }
    });
    long issued = 0;
    for (;;) {
        if (count > 0 ? issued >= count : bench::SecondsSince(start) >= seconds) break;
        {
            std::unique_lock<std::mutex> lock(crossings.mutex);
            crossings.slotFree.wait(lock, [&] { return !crossings.idle.empty(); });
            crossings.incoming.push_back(crossings.idle.back());
            crossings.idle.pop_back();
            crossings.incomingWaiting.store(true);
        }
        ++issued;
        if (loop.sleeping.exchange(false)) WakeLoop(loop);
    }
    Tally tally;
    {
        std::unique_lock<std::mutex> lock(crossings.mutex);
        crossings.slotFree.wait(lock, [&] { return crossings.tally.completed >= issued; });
        crossings.over = true;
        tally = crossings.tally;
    }
    crossings.outcomesReady.notify_one();
    WakeLoop(loop);
    loopThread.join();
    delivery.join();
    return tally;
}
}  // namespace

int main(int argc, char** argv) {
    const bench::Args args(argc, argv);
    const std::string url = args.Text("--url");
    const std::string caFile = args.Text("--cainfo");
    const long count = static_cast<long>(args.Number("--count", 0));
    const double seconds = args.Number("--seconds", 0);
    const long wanted = static_cast<long>(args.Number("--in-flight", 1));
    const bool handOver = args.Flag("--hand-over");
    if (url.empty() || (count <= 0 && seconds <= 0) || wanted < 1) {
        std::fprintf(stderr,
                     "usage: %s --url URL (--seconds S | --count N) [--in-flight W] [--cainfo F] [--hand-over]\n",
                     argv[0]);
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    bench::PeakThreads threads;
    const long window = WindowAllowed(count > 0 ? std::min(wanted, count) : wanted);

    Loop loop;
    loop.epoll = epoll_create1(EPOLL_CLOEXEC);
    if (handOver) {
        loop.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = loop.wake;
        epoll_ctl(loop.epoll, EPOLL_CTL_ADD, loop.wake, &event);
    }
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
    std::vector<Slot> slots(static_cast<size_t>(window));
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
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &slots[static_cast<size_t>(i)]);
        curl_easy_setopt(handle, CURLOPT_PRIVATE, &slots[static_cast<size_t>(i)]);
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
    const Tally tally = handOver ? RunHandedOver(loop, handles, count, seconds, start)
                                 : RunOnLoopThread(loop, handles, count, seconds, start);
    const double cpu = bench::CpuSeconds() - cpuStart;
    const double elapsed = bench::SecondsSince(start);
    std::printf("rate=%.1f requests=%ld failures=%ld seconds=%.3f cpu=%.3f threads=%d window=%ld\n",
                tally.completed / elapsed, tally.completed, tally.failures, elapsed, cpu, threads.Peak(), window);
    for (CURL* handle : handles) curl_easy_cleanup(handle);
    curl_multi_cleanup(loop.multi);
    curl_share_cleanup(share);
    curl_slist_free_all(headers);
    close(loop.epoll);
    if (loop.wake >= 0) close(loop.wake);
    curl_global_cleanup();
    return 0;
}
