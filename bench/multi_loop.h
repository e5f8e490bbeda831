// One libcurl multi handle driven through curl_multi_socket_action and
// epoll: the part every reference design shares. Which thread drives it,
// and how requests and outcomes cross threads, is each design's own.
#pragma once

#include <curl/curl.h>
#include <sys/epoll.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "request_handles.h"

namespace bench {

using Clock = std::chrono::steady_clock;

struct Loop {
    int epoll = -1;
    int wake = -1;  // an eventfd in the epoll set, for designs whose other threads wake the loop
    // Set while the loop is (about to be) in epoll_wait; whoever clears it
    // with exchange owes the loop a wake-up.
    std::atomic<bool> sleeping{false};
    CURLM* multi = nullptr;
    bool timerSet = false;  // libcurl's timer, as its callback last set it
    Clock::time_point deadline;
    // Figures for the report: epoll_wait calls and wake-ups written.
    long passes = 0;
    std::atomic<long> wakes{0};
};

// Opens the epoll set (with the wake-up eventfd when wakeable) and the multi
// handle, which keeps up to maxConnects connections.
void OpenLoop(Loop& loop, long maxConnects, bool wakeable);
void CloseLoop(Loop& loop);
// Wakes the loop from epoll_wait (a full counter is awake enough).
void WakeLoop(Loop& loop);
// wait (ms, -1: no limit) cut to libcurl's timer.
int WaitMillis(const Loop& loop, int wait);
// Drives the multi handle for the events of one epoll_wait (a wake-up is
// drained), then for its timer when it is due.
void Drive(Loop& loop, const epoll_event* events, int ready);
// The slots whose transfer ended, each removed from the multi handle and
// ended through handles, appended to ended.
void CollectEnded(Loop& loop, RequestHandles& handles, std::vector<Slot*>* ended);

}  // namespace bench
