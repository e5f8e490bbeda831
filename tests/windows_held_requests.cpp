// Many requests at once through sga.dll, as an application issues them:
// SGA_GetSealUrl --count times without waiting, against a server that holds
// each answer (the script's nginx), or with at most --in-flight requests
// outstanding, the next one issued when an answer has been delivered (the
// rate of the DLL). The INI file naming that server sits in the temporary
// folder --tmp, which the library takes from TMP. Each request carries an
// event number of its own, so every delivery is matched to its request: one
// answered twice or never shows as repeated or lost. The process's threads
// are counted from a Toolhelp snapshot every 5 ms by a thread of its own
// (left out of the count).
//
//   windows_held_requests --tmp DIR [--count N] [--in-flight W] [--deadline SECONDS] [--max-threads T]
//                         [--stderr none]
//
// The library's trace is off (SGA_HTTP_TRACE=0), unless --stderr none: then
// the program runs as a program without a standard error does (a GUI
// program), with the library's default trace.
//
// Prints: requests=N failures=F lost=L repeated=R seconds=S threads=P
// base_threads=B; exit status 1 when a request failed, was lost or
// repeated, or the peak passed --max-threads.
#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sga.h"

namespace {

constexpr int kFirstEvent = 10001;

struct Tally {
    std::mutex mutex;
    std::condition_variable changed;
    long completed = 0;
    long failures = 0;
    int firstFailure = 0;
    std::vector<int> delivered;
    long unknown = 0;
};

Tally& TheTally() {
    static Tally* const tally = new Tally();  // outlives any late delivery
    return *tally;
}

void SGA_CALL Record(int eventNumber, int errorCode, const SGA_WCHAR*) {
    Tally& t = TheTally();
    std::lock_guard<std::mutex> lock(t.mutex);
    const long slot = static_cast<long>(eventNumber) - kFirstEvent;
    if (slot >= 0 && slot < static_cast<long>(t.delivered.size()))
        ++t.delivered[slot];
    else
        ++t.unknown;
    if (errorCode != 0 && t.failures++ == 0) t.firstFailure = errorCode;
    ++t.completed;
    t.changed.notify_all();
}

int ThreadsNow() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ++count;
    CloseHandle(snapshot);
    return count;
}

class PeakThreads {
public:
    PeakThreads() : sampler_([this] { Sample(); }) {}
    ~PeakThreads() {
        stop_ = true;
        sampler_.join();
    }
    // The most threads seen at once, the sampler left out; -1 when no
    // snapshot could be taken.
    int Peak() const { return peak_.load() < 0 ? -1 : peak_.load() - 1; }

private:
    void Sample() {
        while (!stop_) {
            const int now = ThreadsNow();
            if (now < 0) {
                peak_ = -1;
                return;
            }
            if (now > peak_) peak_ = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<int> peak_{0};
    std::thread sampler_;
};

const char* Option(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = Option(argc, argv, "--tmp", nullptr);
    const long count = std::atol(Option(argc, argv, "--count", "3000"));
    const long deadline = std::atol(Option(argc, argv, "--deadline", "120"));
    const int maxThreads = std::atoi(Option(argc, argv, "--max-threads", "64"));
    // 0: every request at once.
    const long window = std::atol(Option(argc, argv, "--in-flight", "0"));
    const bool noStandardError = std::strcmp(Option(argc, argv, "--stderr", "kept"), "none") == 0;
    if (tmp == nullptr || count < 1 || count > 80000 || deadline < 1 || window < 0) {
        std::fprintf(stderr,
                     "usage: %s --tmp DIR [--count N] [--in-flight W] [--deadline SECONDS] [--max-threads T] "
                     "[--stderr none]\n",
                     argv[0]);
        return 2;
    }
    // GetTempPath takes TMP first; set before the library's first call.
    if (_putenv_s("TMP", tmp) != 0 || _putenv_s("TEMP", tmp) != 0 ||
        (!noStandardError && _putenv_s("SGA_HTTP_TRACE", "0") != 0)) {
        std::fprintf(stderr, "cannot set TMP\n");
        return 2;
    }
    // What the library sees in a GUI program: no standard error handle.
    if (noStandardError && !SetStdHandle(STD_ERROR_HANDLE, nullptr)) {
        std::fprintf(stderr, "cannot drop the standard error handle\n");
        return 2;
    }
    Tally& t = TheTally();
    t.delivered.assign(static_cast<std::size_t>(count), 0);

    const int baseThreads = ThreadsNow();
    int callbackId = 0;
    SGA_SetCallback(&Record, &callbackId, 0, 0);
    long issued = 0;
    long refused = 0;
    double seconds = 0;
    int peak = 0;
    {
        PeakThreads threads;
        const auto start = std::chrono::steady_clock::now();
        const auto giveUp = start + std::chrono::seconds(deadline);
        for (; issued < count; ++issued) {
            if (window > 0) {
                std::unique_lock<std::mutex> lock(t.mutex);
                if (!t.changed.wait_until(lock, giveUp, [&] { return issued - refused - t.completed < window; }))
                    break;
            }
            SGA_SetCallbackEventID(kFirstEvent + static_cast<int>(issued));
            const int rc = SGA_GetSealUrl(L"held-seal", 0);
            if (rc != 0) {
                if (refused++ == 0) std::fprintf(stderr, "request %ld refused with %d\n", issued, rc);
            }
        }
        {
            std::unique_lock<std::mutex> lock(t.mutex);
            t.changed.wait_until(lock, giveUp, [&] { return t.completed >= issued - refused; });
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A request delivered twice shows up shortly after the others.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        peak = threads.Peak();
    }

    std::lock_guard<std::mutex> lock(t.mutex);
    long lost = 0, repeated = 0;
    for (long i = 0; i < count; ++i) {
        if (t.delivered[i] == 0) ++lost;
        if (t.delivered[i] > 1) repeated += t.delivered[i] - 1;
    }
    // A refused request is never delivered: counted as a failure, not lost.
    lost -= refused;
    const long failures = t.failures + refused;
    std::printf("requests=%ld failures=%ld lost=%ld repeated=%ld unknown=%ld seconds=%.3f threads=%d base_threads=%d",
                count, failures, lost, repeated, t.unknown, seconds, peak, baseThreads);
    if (t.failures > 0) std::printf(" first_error=%d", t.firstFailure);
    std::printf("\n");
    std::fflush(stdout);
    const bool ok = failures == 0 && lost == 0 && repeated + t.unknown == 0 && peak >= 0 && peak <= maxThreads;
    // Delivery threads may still be finishing: leave without running
    // static destructors under them.
    std::_Exit(ok ? 0 : 1);
}
