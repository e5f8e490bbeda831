// Small JSON operations through the library: SGA_GetSealUrl, with up to
// --in-flight requests outstanding, for --seconds or --count requests. The
// URL comes from the INI file of the library's temporary folder (the script
// writes it). Each request carries an event number of its own, so that
// every delivery is matched to its request: a request answered twice or
// never shows as repeated or lost.
//
// The application's thread issues a request whenever fewer than the window
// are in flight, and waits for the callbacks between; with --chained the
// callback issues the next request itself (the first ones come from the
// application's thread).
//
// --warm-up N: the figures are those of what follows the first N outcomes
// (--count then counts the requests after them). --descriptors-after S:
// the process's open descriptors just before the first request, and S
// seconds after the last outcome (what the library still holds once a
// burst is over). --no-peak-threads: no thread sampler (threads=0), so
// that an instruction count holds the requests' alone.
//
// Prints: rate=<requests/s> requests=N failures=F lost=L repeated=R seconds=T
//         cpu=<CPU s of the process> threads=<peak>
//         worst_ms=<the longest a request issued after the warm-up waited
//         for its outcome>
//         [fd_before=B fd_after=A]
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_args.h"
#include "clock.h"
#include "measured_window.h"
#include "process_usage.h"
#include "sga.h"

namespace {

using Clock = std::chrono::steady_clock;

// The library's own event numbers for one request at a time.
constexpr int kFirstEvent = 10001;
constexpr int kLastEvent = 99999;
constexpr int kEvents = kLastEvent - kFirstEvent + 1;

struct Tally {
    std::mutex mutex;
    std::condition_variable changed;
    // What to issue and what is measured: set before the first request.
    std::unique_ptr<bench::MeasuredWindow> window;
    bool chained = false;

    long issuedCount = 0;
    long inFlight = 0;
    long completed = 0;
    long failures = 0;
    Clock::time_point lastOutcome;
    Clock::duration worst{0};  // the longest wait for its outcome of a request issued after the warm-up
    std::vector<int> issued = std::vector<int>(kEvents, 0);
    std::vector<Clock::time_point> issuedAt = std::vector<Clock::time_point>(kEvents);
    std::vector<int> delivered = std::vector<int>(kEvents, 0);

    bool MayIssue() const { return window->MayIssue(issuedCount); }
    // The event number of the next request, counted as issued (under the lock).
    int Issue() {
        const int slot = static_cast<int>(issuedCount % kEvents);
        ++issuedCount;
        ++issued[slot];
        issuedAt[slot] = Clock::now();
        return kFirstEvent + slot;
    }
};

Tally& TheTally() {
    static Tally tally;
    return tally;
}

// Issues one request under eventNumber; false when the library refused it.
// The number set is the process's next request's: threads that issue at
// once (chained callbacks) take turns.
bool Request(int eventNumber) {
    static std::mutex turns;
    std::unique_lock<std::mutex> turn(turns, std::defer_lock);
    if (TheTally().chained) turn.lock();
    SGA_SetCallbackEventID(eventNumber);
    return SGA_GetSealUrl(u"bench-seal", 0) == 0;
}

void SGA_CALL Record(int eventNumber, int errorCode, const SGA_WCHAR*) {
    Tally& t = TheTally();
    int next = 0;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        t.lastOutcome = Clock::now();
        if (eventNumber >= kFirstEvent && eventNumber <= kLastEvent) {
            const Clock::time_point issuedAt = t.issuedAt[eventNumber - kFirstEvent];
            ++t.delivered[eventNumber - kFirstEvent];
            if (t.window->Begun() && issuedAt >= t.window->Start())
                t.worst = std::max(t.worst, t.lastOutcome - issuedAt);
        }
        if (errorCode != 0) ++t.failures;
        ++t.completed;
        t.window->Outcome();
        if (t.chained && t.MayIssue()) next = t.Issue();
        else --t.inFlight;
        t.changed.notify_all();
    }
    if (next != 0 && !Request(next)) {
        std::fprintf(stderr, "request refused\n");
        std::_Exit(1);
    }
}

long OpenDescriptors() {
    long open = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder) != nullptr) ++open;
        closedir(folder);
    }
    return open - 3;  // ".", ".." and the folder's own descriptor
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Args args(argc, argv);
    const double seconds = args.Number("--seconds", 0);
    const long count = static_cast<long>(args.Number("--count", 0));
    const long window = static_cast<long>(args.Number("--in-flight", 1));
    const double descriptorsAfter = args.Number("--descriptors-after", -1);
    const long warmUp = static_cast<long>(args.Number("--warm-up", 0));
    if ((seconds <= 0 && count <= 0) || window < 1 || window >= kEvents || warmUp < 0) {
        std::fprintf(stderr,
                     "usage: %s (--seconds S | --count N) [--in-flight W] [--chained] [--warm-up N]\n"
                     "       [--descriptors-after S] [--no-peak-threads]\n",
                     argv[0]);
        return 2;
    }
    int callbackId = 0;
    SGA_SetCallback(&Record, &callbackId, 0, 0);

    Tally& t = TheTally();
    std::unique_ptr<bench::PeakThreads> threads;
    if (!args.Flag("--no-peak-threads")) threads = std::make_unique<bench::PeakThreads>();
    const long descriptorsBefore = OpenDescriptors();
    t.chained = args.Flag("--chained");
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        t.window = std::make_unique<bench::MeasuredWindow>(warmUp, count, seconds);
    }
    for (long first = 0;; ++first) {
        int eventNumber = 0;
        {
            std::unique_lock<std::mutex> lock(t.mutex);
            if (!t.MayIssue()) break;
            // Chained: the callbacks issue all but the first window.
            if (t.chained && first >= window) break;
            t.changed.wait(lock, [&] { return t.inFlight < window; });
            ++t.inFlight;
            eventNumber = t.Issue();
        }
        if (!Request(eventNumber)) {
            std::fprintf(stderr, "request to event %d refused\n", eventNumber);
            return 1;
        }
    }
    long measured = 0;
    double elapsed = 0, cpu = 0;
    {
        std::unique_lock<std::mutex> lock(t.mutex);
        t.changed.wait_for(lock, std::chrono::minutes(5), [&] { return t.inFlight == 0; });
        measured = t.window->Requests();
        elapsed = t.window->Seconds();
        cpu = t.window->Cpu();
    }
    // A request delivered twice shows up shortly after the others.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long descriptorsLeft = -1;
    if (descriptorsAfter >= 0) {
        Clock::time_point last;
        {
            std::lock_guard<std::mutex> lock(t.mutex);
            last = t.lastOutcome;
        }
        std::this_thread::sleep_until(last + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(descriptorsAfter)));
        descriptorsLeft = OpenDescriptors();
    }
    const int peak = threads ? threads->Peak() : 0;

    std::lock_guard<std::mutex> lock(t.mutex);
    long lost = 0, repeated = 0;
    for (int i = 0; i < kEvents; ++i) {
        if (t.delivered[i] < t.issued[i]) lost += t.issued[i] - t.delivered[i];
        if (t.delivered[i] > t.issued[i]) repeated += t.delivered[i] - t.issued[i];
    }
    std::printf(
        "rate=%.1f requests=%ld failures=%ld lost=%ld repeated=%ld seconds=%.3f cpu=%.3f threads=%d worst_ms=%.3f",
        elapsed > 0 ? measured / elapsed : 0, measured, t.failures, lost, repeated, elapsed, cpu, peak,
        std::chrono::duration<double, std::milli>(t.worst).count());
    if (descriptorsAfter >= 0) std::printf(" fd_before=%ld fd_after=%ld", descriptorsBefore, descriptorsLeft);
    std::printf("\n");
    std::fflush(stdout);
    // Delivery threads may still be finishing: leave without running static
    // destructors under them.
    std::_Exit(0);
}
