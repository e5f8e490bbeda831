// The yardstick of sga.dll's rate under Wine: one thread driving one libcurl
// multi handle through curl_multi_socket_action and WSAPoll, linked with the
// same static Schannel libcurl as the DLL, with --in-flight easy handles,
// each reused for one request after another: the same small JSON post,
// header lines and user agent as the library's SGA_GetSealUrl, for --count
// requests. The handles share TLS sessions and DNS (as the multi handle
// shares its connections), so that a new connection resumes a session.
//
//   windows_plain_loop --url URL --count N [--in-flight W] [--cainfo FILE]
//
// Prints: rate=<requests/s> requests=N failures=F seconds=T
#include <winsock2.h>
#include <windows.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../bench/bench_args.h"
#include "../bench/clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// A body of the size the library sends for SGA_GetSealUrl.
const char kBody[] =
    "{\"equipId\":\"0123456789abcdef0123456789abcdef\",\"fileKey\":\"bench-seal\",\"imgFlag\":0,"
    "\"md5\":\"0123456789abcdef0123456789abcdef\",\"token\":\"\"}\n";

struct Loop {
    CURLM* multi = nullptr;
    std::map<curl_socket_t, short> watched;  // socket: the WSAPoll events libcurl wants
    bool timerSet = false;
    Clock::time_point deadline;
};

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

int OnSocket(CURL*, curl_socket_t socket, int what, void* loopPointer, void*) {
    Loop& loop = *static_cast<Loop*>(loopPointer);
    if (what == CURL_POLL_REMOVE) {
        loop.watched.erase(socket);
        return 0;
    }
    short events = 0;
    if (what & CURL_POLL_IN) events |= POLLRDNORM;
    if (what & CURL_POLL_OUT) events |= POLLWRNORM;
    loop.watched[socket] = events;
    return 0;
}

int OnTimer(CURLM*, long milliseconds, void* loopPointer) {
    Loop& loop = *static_cast<Loop*>(loopPointer);
    loop.timerSet = milliseconds >= 0;
    if (loop.timerSet) loop.deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    return 0;
}

// One pass: waits for a ready socket or the timer, drives the multi handle,
// and appends the handles whose transfer ended to ended.
void Pass(Loop& loop, std::vector<WSAPOLLFD>& polled, std::vector<CURL*>* ended) {
    int wait = -1;
    if (loop.timerSet) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(loop.deadline - Clock::now());
        wait = static_cast<int>(std::max<long long>(0, left.count()));
    }
    polled.clear();
    for (const auto& entry : loop.watched) {
        WSAPOLLFD one{};
        one.fd = entry.first;
        one.events = entry.second;
        polled.push_back(one);
    }
    int running = 0;
    if (polled.empty()) {
        Sleep(static_cast<DWORD>(wait < 0 ? 1 : wait));
    } else if (WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), wait) > 0) {
        for (const WSAPOLLFD& one : polled) {
            if (one.revents == 0) continue;
            int mask = 0;
            if (one.revents & (POLLRDNORM | POLLHUP)) mask |= CURL_CSELECT_IN;
            if (one.revents & POLLWRNORM) mask |= CURL_CSELECT_OUT;
            if (one.revents & (POLLERR | POLLNVAL)) mask |= CURL_CSELECT_ERR;
            curl_multi_socket_action(loop.multi, one.fd, mask, &running);
        }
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

}  // namespace

int main(int argc, char** argv) {
    const bench::Args args(argc, argv);
    const std::string url = args.Text("--url");
    const std::string caFile = args.Text("--cainfo");
    const long count = static_cast<long>(args.Number("--count", 0));
    const long window = std::min(static_cast<long>(args.Number("--in-flight", 1)), count);
    if (url.empty() || count <= 0 || window < 1) {
        std::fprintf(stderr, "usage: %s --url URL --count N [--in-flight W] [--cainfo F]\n", argv[0]);
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    Loop loop;
    loop.multi = curl_multi_init();
    curl_multi_setopt(loop.multi, CURLMOPT_SOCKETFUNCTION, &OnSocket);
    curl_multi_setopt(loop.multi, CURLMOPT_SOCKETDATA, &loop);
    curl_multi_setopt(loop.multi, CURLMOPT_TIMERFUNCTION, &OnTimer);
    curl_multi_setopt(loop.multi, CURLMOPT_TIMERDATA, &loop);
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
            // Schannel verifies against this root; a revocation status that
            // cannot be had (a test root names no list) is not a refusal.
            curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
            curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
        }
        handles.push_back(handle);
    }

    const auto start = Clock::now();
    long issued = 0, completed = 0, failures = 0;
    CURLcode firstFailure = CURLE_OK;
    for (CURL* handle : handles) {
        curl_multi_add_handle(loop.multi, handle);
        ++issued;
    }
    std::vector<WSAPOLLFD> polled;
    std::vector<CURL*> ended;
    // Bounded: a server that stops answering ends the run, with the rest failed.
    const auto giveUp = start + std::chrono::seconds(120);
    while (completed < issued && Clock::now() < giveUp) {
        ended.clear();
        Pass(loop, polled, &ended);
        for (CURL* handle : ended) {
            long status = 0;
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            Slot* slot = SlotOf(handle);
            if (slot->result != CURLE_OK || status != 200) {
                if (failures++ == 0) firstFailure = slot->result;
            }
            ++completed;
            slot->answer.clear();
            if (issued < count) {
                curl_multi_add_handle(loop.multi, handle);
                ++issued;
            }
        }
    }
    failures += issued - completed;
    const double elapsed = bench::SecondsSince(start);
    std::printf("rate=%.1f requests=%ld failures=%ld seconds=%.3f", completed / elapsed, completed, failures, elapsed);
    if (failures > 0) std::printf(" first_error=%d", static_cast<int>(firstFailure));
    std::printf("\n");
    for (CURL* handle : handles) {
        curl_multi_remove_handle(loop.multi, handle);
        curl_easy_cleanup(handle);
    }
    curl_multi_cleanup(loop.multi);
    curl_share_cleanup(share);
    curl_slist_free_all(headers);
    curl_global_cleanup();
    return failures == 0 ? 0 : 1;
}
