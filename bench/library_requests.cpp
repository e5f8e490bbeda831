// Small JSON operations through the library: SGA_GetSealUrl, with up to
// --in-flight requests outstanding, for --seconds or --count requests. The
// URL comes from the INI file of the library's temporary folder (the script
// writes it). Each request carries an event number of its own, so that
// every delivery is matched to its request: a request answered twice or
// never shows as repeated or lost.
//
// Prints: rate=<requests/s> requests=N failures=F lost=L repeated=R seconds=T
//         cpu=<CPU s of the process> threads=<peak>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_args.h"
#include "clock.h"
#include "process_usage.h"
#include "sga.h"

namespace {

// The library's own event numbers for one request at a time.
constexpr int kFirstEvent = 10001;
constexpr int kLastEvent = 99999;
constexpr int kEvents = kLastEvent - kFirstEvent + 1;

struct Tally {
    std::mutex mutex;
    std::condition_variable changed;
    long inFlight = 0;
    long completed = 0;
    long failures = 0;
    std::vector<int> issued = std::vector<int>(kEvents, 0);
    std::vector<int> delivered = std::vector<int>(kEvents, 0);
};

Tally& TheTally() {
    static Tally tally;
    return tally;
}

void SGA_CALL Record(int eventNumber, int errorCode, const SGA_WCHAR*) {
    Tally& t = TheTally();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (eventNumber >= kFirstEvent && eventNumber <= kLastEvent) ++t.delivered[eventNumber - kFirstEvent];
    if (errorCode != 0) ++t.failures;
    --t.inFlight;
    ++t.completed;
    t.changed.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Args args(argc, argv);
    const double seconds = args.Number("--seconds", 0);
    const long count = static_cast<long>(args.Number("--count", 0));
    const long window = static_cast<long>(args.Number("--in-flight", 1));
    if ((seconds <= 0 && count <= 0) || window < 1 || window >= kEvents) {
        std::fprintf(stderr, "usage: %s (--seconds S | --count N) [--in-flight W]\n", argv[0]);
        return 2;
    }
    int callbackId = 0;
    SGA_SetCallback(&Record, &callbackId, 0, 0);

    Tally& t = TheTally();
    bench::PeakThreads threads;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = bench::CpuSeconds();
    long issued = 0;
    for (;;) {
        if (count > 0 ? issued >= count : bench::SecondsSince(start) >= seconds) break;
        const int slot = static_cast<int>(issued % kEvents);
        {
            std::unique_lock<std::mutex> lock(t.mutex);
            t.changed.wait(lock, [&] { return t.inFlight < window; });
            ++t.inFlight;
            ++t.issued[slot];
        }
        SGA_SetCallbackEventID(kFirstEvent + slot);
        if (SGA_GetSealUrl(u"bench-seal", 0) != 0) {
            std::fprintf(stderr, "request %ld refused\n", issued);
            return 1;
        }
        ++issued;
    }
    {
        std::unique_lock<std::mutex> lock(t.mutex);
        t.changed.wait_for(lock, std::chrono::minutes(5), [&] { return t.completed >= issued; });
    }
    const double cpu = bench::CpuSeconds() - cpuStart;
    const double elapsed = bench::SecondsSince(start);
    // A request delivered twice shows up shortly after the others.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    std::lock_guard<std::mutex> lock(t.mutex);
    long lost = 0, repeated = 0;
    for (int i = 0; i < kEvents; ++i) {
        if (t.delivered[i] < t.issued[i]) lost += t.issued[i] - t.delivered[i];
        if (t.delivered[i] > t.issued[i]) repeated += t.delivered[i] - t.issued[i];
    }
    std::printf("rate=%.1f requests=%ld failures=%ld lost=%ld repeated=%ld seconds=%.3f cpu=%.3f threads=%d\n",
                issued / elapsed, issued, t.failures, lost, repeated, elapsed, cpu, threads.Peak());
    std::fflush(stdout);
    // Delivery threads may still be finishing: leave without running static
    // destructors under them.
    std::_Exit(0);
}
