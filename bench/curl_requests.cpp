// The bare libcurl loop the library is compared with: the same small JSON
// post and header lines, --in-flight threads each posting one request after
// another, with a fresh handle per request or (--reuse) one handle per
// thread kept for all its requests, for --seconds or --count requests.
//
// Prints: rate=<requests/s> requests=N failures=F seconds=T cpu=<CPU s> threads=<peak>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_args.h"
#include "clock.h"
#include "process_usage.h"

namespace {

// A body of the size the library sends for SGA_GetSealUrl.
const char kBody[] =
    "{\"equipId\":\"0123456789abcdef0123456789abcdef\",\"fileKey\":\"bench-seal\",\"imgFlag\":0,"
    "\"md5\":\"0123456789abcdef0123456789abcdef\",\"token\":\"\"}\n";

size_t Collect(char* data, size_t size, size_t count, void* answer) {
    static_cast<std::string*>(answer)->append(data, size * count);
    return size * count;
}

struct Plan {
    std::string url;
    std::string caFile;
    bool reuse = false;
    long count = 0;
    double seconds = 0;
    std::chrono::steady_clock::time_point start;
    std::atomic<long> taken{0};
    std::atomic<long> failures{0};

    // Claims the next request; false when the run is over.
    bool Next() {
        if (count > 0) return taken.fetch_add(1) < count;
        if (bench::SecondsSince(start) >= seconds) return false;
        taken.fetch_add(1);
        return true;
    }
};

bool PostOnce(CURL* handle, const Plan& plan, curl_slist* headers) {
    std::string answer;
    curl_easy_setopt(handle, CURLOPT_URL, plan.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, kBody);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Orbis");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    if (!plan.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, plan.caFile.c_str());
    long status = 0;
    const CURLcode code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return code == CURLE_OK && status == 200;
}

void Worker(Plan& plan) {
    curl_slist* headers = nullptr;
    for (const char* line : {"Connection: Keep-Alive", "OrbisHttp: ver1", "Cache-Control: no-cache",
                             "Content-Type: application/json"})
        headers = curl_slist_append(headers, line);
    CURL* kept = plan.reuse ? curl_easy_init() : nullptr;
    while (plan.Next()) {
        CURL* handle = plan.reuse ? kept : curl_easy_init();
        if (handle == nullptr || !PostOnce(handle, plan, headers)) ++plan.failures;
        if (!plan.reuse && handle != nullptr) curl_easy_cleanup(handle);
    }
    if (kept != nullptr) curl_easy_cleanup(kept);
    curl_slist_free_all(headers);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Args args(argc, argv);
    Plan plan;
    plan.url = args.Text("--url");
    plan.caFile = args.Text("--cainfo");
    plan.reuse = args.Flag("--reuse");
    plan.count = static_cast<long>(args.Number("--count", 0));
    plan.seconds = args.Number("--seconds", 0);
    const int threads = static_cast<int>(args.Number("--in-flight", 1));
    if (plan.url.empty() || (plan.count <= 0 && plan.seconds <= 0) || threads < 1) {
        std::fprintf(stderr, "usage: %s --url URL (--seconds S | --count N) [--in-flight W] [--reuse] [--cainfo F]\n",
                     argv[0]);
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    bench::PeakThreads peak;
    plan.start = std::chrono::steady_clock::now();
    const double cpuStart = bench::CpuSeconds();
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) workers.emplace_back(Worker, std::ref(plan));
    for (auto& worker : workers) worker.join();
    const double cpu = bench::CpuSeconds() - cpuStart;
    const double elapsed = bench::SecondsSince(plan.start);
    const long requests = plan.count > 0 ? plan.count : plan.taken.load();
    std::printf("rate=%.1f requests=%ld failures=%ld seconds=%.3f cpu=%.3f threads=%d\n", requests / elapsed,
                requests, plan.failures.load(), elapsed, cpu, peak.Peak());
    curl_global_cleanup();
    return 0;
}
