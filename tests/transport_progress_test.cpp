// The progress function of file transfers, driven with a fake clock: the
// application's callback only when a byte count changed, the stall rule and
// the stop request.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <mutex>
#include <vector>

#include "transport/http_curl_host.h"
#include "transport/loop/transfer_progress.h"
#include "transport/loop/transport_waits.h"

namespace {

struct ProgressCall {
    double total, received, speed;
    int kind;
};

std::mutex g_mutex;
std::vector<ProgressCall> g_calls;

void SGA_CALL RecordProgress(double total, double received, double speed, int kind) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back({total, received, speed, kind});
}

std::size_t CallCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls.size();
}

// A transfer's progress state with a host that has the recording callback.
struct Transfer {
    sga::CHttpCurlHost host;
    sga::TransferProgress state;

    explicit Transfer(bool withCallback = true) {
        if (withCallback) host.SetProgressCallback(&RecordProgress);
        state.host = &host;
    }
    int Call(std::int64_t now, double received, double sent = 0, double total = 1000) {
        return sga::OnProgress(&state, total, received, 0, sent, now);
    }
};

struct Step {
    std::int64_t now;
    double received;
    double sent;
    int result;        // 0 go on, 1 abort
    std::size_t calls;  // callbacks seen so far
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

TEST(TransportProgress, CallbackOnlyWhenACountChangesAndStallAfterMoreThan20Seconds) {
    const std::vector<Sequence> sequences = {
        {"nothing moves, nothing is reported, and 20,000 ms exactly is not yet a stall",
         {{5000, 0, 0, 0, 0}, {6000, 0, 0, 0, 0}, {25000, 0, 0, 0, 0}, {25001, 0, 0, 1, 0}}},
        {"the clock starts at the first call, not at 0",
         {{1000000, 0, 0, 0, 0}, {1020000, 0, 0, 0, 0}, {1020001, 0, 0, 1, 0}}},
        {"a received change is reported once; the same truncated count is no change",
         {{0, 0, 0, 0, 0}, {10, 100.2, 0, 0, 1}, {20, 100.9, 0, 0, 1}, {30, 101, 0, 0, 2}}},
        {"a change of the sent count alone is reported",
         {{0, 0, 0, 0, 0}, {10, 0, 4096, 0, 1}, {20, 0, 8192, 0, 2}, {30, 0, 8192, 0, 2}}},
        {"every change restarts the stall period",
         {{0, 0, 0, 0, 0}, {15000, 1, 0, 0, 1}, {30000, 2, 0, 0, 2}, {50000, 2, 0, 0, 2}, {50001, 2, 0, 1, 2}}},
        {"after a stall is reported the period starts again",
         {{0, 0, 0, 0, 0}, {20001, 0, 0, 1, 0}, {20002, 0, 0, 0, 0}, {40001, 0, 0, 0, 0}, {40002, 0, 0, 1, 0}}},
        {"counts beyond 2 GiB keep changing and keep the transfer alive",
         {{0, 3e9, 0, 0, 1}, {15000, 3.1e9, 0, 0, 2}, {30000, 4.5e9, 0, 0, 3}, {45000, 6e9, 0, 0, 4}}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_calls.clear();
        }
        Transfer transfer;
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = sequence.steps[i];
            EXPECT_EQ(transfer.Call(step.now, step.received, step.sent) != 0 ? 1 : 0, step.result);
            EXPECT_EQ(CallCount(), step.calls);
        }
    }
}

TEST(TransportProgress, CallbackReceivesTheLibraryFiguresAndKindOne) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_calls.clear();
    }
    Transfer transfer;
    // No handle to ask for a speed: the speed is 0.
    EXPECT_EQ(sga::OnProgress(&transfer.state, 52428800.0, 65536.5, 0, 0, 7), 0);
    std::lock_guard<std::mutex> lock(g_mutex);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].total, 52428800.0);
    EXPECT_EQ(g_calls[0].received, 65536.5);  // as given, not truncated
    EXPECT_EQ(g_calls[0].speed, 0.0);
    EXPECT_EQ(g_calls[0].kind, 1);
}

TEST(TransportProgress, StopRequestAbortsAtOnceAndIsNotClearedByTheProgressFunction) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_calls.clear();
    }
    Transfer transfer;
    EXPECT_EQ(transfer.Call(0, 10), 0);
    EXPECT_EQ(CallCount(), 1u);
    transfer.host.Stop().Request(1);
    // Aborts before looking at the counts: the change is not reported.
    EXPECT_NE(transfer.Call(5, 20), 0);
    EXPECT_NE(transfer.Call(6, 30), 0);
    EXPECT_EQ(CallCount(), 1u);
    EXPECT_EQ(transfer.host.StopRequest(), 1);
    // The transfer acts on it when it ends; a transfer handed over
    // afterwards (a new mark) goes on.
    EXPECT_TRUE(transfer.host.Stop().Acknowledge(transfer.state.stopMark));
    EXPECT_EQ(transfer.host.StopRequest(), 0);
    transfer.state.stopMark = transfer.host.Stop().Sample();
    EXPECT_EQ(transfer.Call(7, 30), 0);
    EXPECT_EQ(CallCount(), 2u);
}

TEST(TransportProgress, WithoutCallbackTheStallRuleStillHolds) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_calls.clear();
    }
    Transfer transfer(false);
    EXPECT_EQ(transfer.Call(0, 0), 0);
    EXPECT_EQ(transfer.Call(100, 5), 0);
    EXPECT_EQ(transfer.Call(20100, 5), 0);
    EXPECT_NE(transfer.Call(20101, 5), 0);
    EXPECT_EQ(CallCount(), 0u);
}

TEST(TransportProgress, InstallResetsTheStateForEachAttempt) {
    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    sga::CHttpCurlHost host;
    sga::TransferProgress state;
    state.lastReceived = 99;
    state.lastSent = 98;
    state.lastChangeTime = 12345;
    state.started = true;
    state.stallCount = 3;
    sga::SetWaitsForTests({3000, 750});
    ASSERT_EQ(sga::InstallProgress(handle, &state, &host, 5), CURLE_OK);
    EXPECT_EQ(state.host, &host);
    EXPECT_EQ(state.handle, handle);
    EXPECT_EQ(state.lastReceived, 0);
    EXPECT_EQ(state.lastSent, 0);
    EXPECT_FALSE(state.started);
    EXPECT_EQ(state.stallCount, 0);
    EXPECT_EQ(state.stopMark, 5u);
    EXPECT_EQ(state.stallMillis, 750);  // the stall period in force
    // The first call of the new attempt starts the clock.
    EXPECT_EQ(sga::OnProgress(&state, 0, 0, 0, 0, 500000), 0);
    EXPECT_EQ(state.lastChangeTime, 500000);
    curl_easy_cleanup(handle);
}

}  // namespace
