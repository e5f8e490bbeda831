// The references the library's transport is held to: one libcurl multi
// handle driven through curl_multi_socket_action and epoll, with up to
// --in-flight requests outstanding, the same small JSON post and header
// lines as the other programs, for --seconds or --count requests. The
// multi handle's CA cache reads the --cainfo file once for all handles, and
// the handles share TLS sessions and DNS (as the multi handle shares its
// connections), so that a new connection resumes a session rather than
// making a full handshake.
//
// Designs (loop_designs.h):
//   (default)    the plain loop: one thread, nothing crosses threads;
//   --hand-over  a loop thread of its own, requests handed to it, outcomes
//                handed to a delivery thread;
//   --lfdirect   the submitting thread starts a request itself while the
//                loop is idle; the thread that finds completions gives up the
//                loop role (to a waiting one when others run) and runs the
//                callbacks (--threads, 4);
//   --hybrid     the same while idle; while transfers run the loop's thread
//                stays the loop and hands each pass's outcomes to one
//                delivery thread;
//   --inline     --lfdirect's start, the callbacks on the loop's thread: the
//                ceiling of the designs that keep them off it.
// Except in the plain loop the application's thread waits for each outcome
// as bench_library_requests does, or with --chained the callback issues the
// next request. --fresh: a new easy handle per transfer, duplicated from a
// configured template (the library's rule on libcurl before 8.1.0), instead
// of one handle per slot reused.
//
// --warm-up N: the figures are those of what follows the first N outcomes
// (--count then counts the requests after them).
//
// The window is cut to what the descriptor limit allows (one socket per
// connection, beside the descriptors already open and a few for libcurl and
// epoll): the physical limit of one loop.
//
// Prints: rate=<requests/s> requests=N failures=F seconds=T cpu=<CPU s>
//         threads=<peak> window=W passes=<epoll_wait calls>
//         wakes=<wake-ups written>
// (--no-peak-threads: no thread sampler, threads=0, for instruction counts.)
#include <curl/curl.h>
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "bench_args.h"
#include "clock.h"
#include "loop_designs.h"
#include "process_usage.h"

namespace {

// Descriptors kept free for epoll, libcurl's wake-up pair and its resolver.
constexpr long kReserve = 8;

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
    const int threadCount = static_cast<int>(args.Number("--threads", 4));
    const long warmUp = static_cast<long>(args.Number("--warm-up", 0));
    const bool handOver = args.Flag("--hand-over");
    const bool lfdirect = args.Flag("--lfdirect");
    const bool hybrid = args.Flag("--hybrid");
    const bool inlined = args.Flag("--inline");
    const int designs = handOver + lfdirect + hybrid + inlined;
    if (url.empty() || (count <= 0 && seconds <= 0) || wanted < 1 || threadCount < 1 || warmUp < 0 || designs > 1) {
        std::fprintf(stderr,
                     "usage: %s --url URL (--seconds S | --count N) [--in-flight W] [--cainfo F]\n"
                     "       [--hand-over | --lfdirect [--threads T] | --hybrid | --inline] [--chained] [--fresh]\n"
                     "       [--warm-up N] [--no-peak-threads]\n",
                     argv[0]);
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    std::unique_ptr<bench::PeakThreads> threads;
    if (!args.Flag("--no-peak-threads")) threads = std::make_unique<bench::PeakThreads>();
    const long window = WindowAllowed(count > 0 ? std::min(wanted, count) : wanted);

    bench::Loop loop;
    // Every handle may keep its connection.
    bench::OpenLoop(loop, window, designs > 0);

    // Shared by whoever holds the multi handle: one at a time, so without locks.
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);

    int peak = 0;
    {
        bench::RequestHandles handles(url, caFile, share, args.Flag("--fresh"), window);
        bench::MeasuredWindow measured(warmUp, count, seconds);
        bench::Span span;
        span.window = &measured;
        span.chained = args.Flag("--chained");
        bench::Tally tally;
        if (handOver) tally = bench::RunHandedOver(loop, handles, span);
        else if (lfdirect) tally = bench::RunSharedLoop(loop, handles, span, bench::SharedDesign::LeaderFollower, threadCount);
        else if (hybrid) tally = bench::RunSharedLoop(loop, handles, span, bench::SharedDesign::Hybrid, 2);
        else if (inlined) tally = bench::RunSharedLoop(loop, handles, span, bench::SharedDesign::Inline, 1);
        else tally = bench::RunOnLoopThread(loop, handles, span);
        if (threads) peak = threads->Peak();
        std::printf(
            "rate=%.1f requests=%ld failures=%ld seconds=%.3f cpu=%.3f threads=%d window=%ld passes=%ld wakes=%ld\n",
            measured.Rate(), measured.Requests(), tally.failures, measured.Seconds(), measured.Cpu(), peak, window,
            loop.passes, loop.wakes.load());
    }
    bench::CloseLoop(loop);
    curl_share_cleanup(share);
    curl_global_cleanup();
    return 0;
}
