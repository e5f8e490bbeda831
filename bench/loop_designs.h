// The reference designs of bench_curl_multi_requests: who drives the multi
// handle, who starts a transfer and on which thread an outcome is counted.
// Each returns when every request it issued has ended.
#pragma once

#include "application.h"
#include "measured_window.h"
#include "multi_loop.h"
#include "request_handles.h"

namespace bench {

// What to issue: as many requests as the window allows, which hears of
// every outcome (the design guards it as it guards its count of outcomes);
// chained: the next request is issued from the outcome of the last (the
// plain loop always works so).
struct Span {
    MeasuredWindow* window = nullptr;
    bool chained = false;
};

// The plain loop: one thread drives the multi handle and issues the next
// request as soon as one ends; nothing crosses threads.
Tally RunOnLoopThread(Loop& loop, RequestHandles& handles, const Span& span);

// The hand-overs of a loop thread of its own: the request from the
// application's thread to the loop's (a queue and an eventfd wake-up when
// the loop sleeps), the outcomes of a pass to a delivery thread (a queue and
// a condition variable), which counts them and frees their slots.
Tally RunHandedOver(Loop& loop, RequestHandles& handles, const Span& span);

// Designs in which the thread that submits a request to an idle loop
// starts it itself, under the multi handle's lock (libcurl is woken by the
// answer's socket, which epoll watches whoever added it):
// - LeaderFollower: a thread that finds completions gives up the loop role,
//   to a waiting thread when other transfers run, and runs the callbacks
//   itself;
// - Hybrid: while other transfers run, the loop's thread stays the loop and
//   hands the pass's outcomes to the one delivery thread as a batch; when
//   none runs, it gives up the role and runs the callbacks itself;
// - Inline: the callbacks run on the loop's thread (the ceiling: a callback
//   that blocks would stop every transfer).
// threads: the threads that take turns (LeaderFollower; Hybrid has 2,
// Inline 1).
enum class SharedDesign { LeaderFollower, Hybrid, Inline };
Tally RunSharedLoop(Loop& loop, RequestHandles& handles, const Span& span, SharedDesign design, int threads);

}  // namespace bench
