// ToAnsi keeps one result buffer per thread: threads converting at the same
// time each read back their own text.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/text.h"

namespace {

TEST(ToAnsiConcurrency, EachThreadKeepsItsOwnResult) {
    struct Job {
        std::u16string wide;
        std::string expected;
    };
    std::vector<Job> jobs;
    jobs.push_back({u"short", "short"});
    jobs.push_back({u"\u5408\u540C", "\xBA\xCF\xCD\xAC"});
    jobs.push_back({std::u16string(20000, u'x'), std::string(20000, 'x')});
    jobs.push_back({std::u16string(262143, u'y'), std::string()});  // over the limit: empty

    constexpr int kRounds = 100;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    std::vector<int> mismatches(jobs.size(), 0);
    std::vector<const char*> buffers(jobs.size(), nullptr);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < jobs.size(); ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; ++round) {
                const char* result = sga::ToAnsi(jobs[t].wide.c_str());
                buffers[t] = result;
                // Read the result after giving the other threads time to convert.
                std::this_thread::yield();
                if (jobs[t].expected != result) {
                    ++mismatches[t];
                }
            }
            // Stay alive until every thread is done, so no buffer is freed
            // and handed to another thread while the addresses are compared.
            finished.fetch_add(1);
            while (finished.load() < static_cast<int>(jobs.size())) {
                std::this_thread::yield();
            }
        });
    }
    while (ready.load() < static_cast<int>(jobs.size())) {
        std::this_thread::yield();
    }
    go.store(true);
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < jobs.size(); ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        for (std::size_t u = t + 1; u < jobs.size(); ++u) {
            EXPECT_NE(buffers[t], buffers[u]) << "threads " << t << " and " << u << " share a buffer";
        }
    }
}

}  // namespace
