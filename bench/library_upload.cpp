// One document upload through the library: SGA_SendFile of --file, a
// multipart post to the "SaveFileUrl" of the INI file the script writes.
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
    const std::u16string file = bench::Wide(args.Text("--file"));
    if (file.empty()) {
        std::fprintf(stderr, "usage: %s --file FILE\n", argv[0]);
        return 2;
    }
    bench::OneResult result;
    const auto start = std::chrono::steady_clock::now();
    if (SGA_SendFile(u"bench", file.c_str(), 1, 0, u"") != 0) return 1;
    const int code = result.Wait(std::chrono::seconds(600));
    std::printf("seconds=%.3f code=%d\n", bench::SecondsSince(start), code);
    std::fflush(stdout);
    std::_Exit(code == 0 ? 0 : 1);
}
