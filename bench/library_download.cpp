// One download through the library: SGA_DownLoadFile of --url into --out.
//
// Prints: seconds=T code=C
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_args.h"
#include "clock.h"
#include "one_result.h"
#include "sga.h"

int main(int argc, char** argv) {
    const bench::Args args(argc, argv);
    const std::u16string url = bench::Wide(args.Text("--url"));
    const std::u16string out = bench::Wide(args.Text("--out"));
    if (url.empty() || out.empty()) {
        std::fprintf(stderr, "usage: %s --url URL --out FILE\n", argv[0]);
        return 2;
    }
    bench::OneResult result;
    const auto start = std::chrono::steady_clock::now();
    if (SGA_DownLoadFile(url.c_str(), out.c_str()) != 0) return 1;
    const int code = result.Wait(std::chrono::seconds(600));
    std::printf("seconds=%.3f code=%d\n", bench::SecondsSince(start), code);
    std::fflush(stdout);
    std::_Exit(code == 0 ? 0 : 1);
}
