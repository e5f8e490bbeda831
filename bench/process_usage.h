// What a benchmark program costs its process: CPU seconds (user and
// system, every thread) and the peak number of threads, sampled by a
// thread of its own that is not counted.
#pragma once

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace bench {

inline double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline int ThreadsNow() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 8, "Threads:") == 0) return std::stoi(line.substr(8));
    return 0;
}

class PeakThreads {
public:
    PeakThreads() : sampler_([this] { Sample(); }) {}
    ~PeakThreads() {
        stop_ = true;
        sampler_.join();
    }
    // The most threads seen at once, the sampler left out.
    int Peak() const { return peak_.load() - 1; }

private:
    void Sample() {
        while (!stop_) {
            const int now = ThreadsNow();
            if (now > peak_) peak_ = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<int> peak_{0};
    std::thread sampler_;
};

}  // namespace bench
