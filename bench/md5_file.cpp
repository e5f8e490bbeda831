// The upload's file digest on its own: Md5FileHex of --file.
//
// Prints: seconds=T md5=<digest>
#include <chrono>
#include <cstdio>

#include "bench_args.h"
#include "clock.h"
#include "support/digest.h"

int main(int argc, char** argv) {
    const bench::Args args(argc, argv);
    const std::string file = args.Text("--file");
    if (file.empty()) {
        std::fprintf(stderr, "usage: %s --file FILE\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string digest = sga::Md5FileHex(file);
    std::printf("seconds=%.3f md5=%s\n", bench::SecondsSince(start), digest.c_str());
    return digest.empty() ? 1 : 0;
}
