// The one loop under every transfer of the process: one libcurl multi handle
// driven through the socket interface (curl_multi_socket_action over the
// platform's readiness API), so a wake-up costs in proportion to the sockets
// that are ready, and no request has a thread of its own. The multi handle's
// connection cache, its DNS cache and its certificate store serve every
// transfer; TLS sessions and the cookie jar are shared through a share
// handle. Every attempt gets an easy handle of its own, from a template.
//
// Who drives it. The loop's lock is held by whichever thread drives the
// multi handle; the loop thread holds it whenever it is awake, and lets go
// of it to wait for sockets. A thread that hands a request over while the
// loop thread waits takes the lock and starts the transfer itself: no
// wake-up, and the loop thread is woken by the answer's socket (only a
// timer the loop thread's wait would miss, or a socket the platform's wait
// does not see, wakes it). Otherwise the request waits in the hand-over
// queue for the loop thread's next pass.
//
// Outcomes go to the delivery pool, a pass's together as one batch; no
// callback ever runs on a thread while it drives the loop. (A thread that
// has run an application's callback may have been taken in by the
// application's runtime, which must be able to see it end: the loop thread
// never runs one.)
//
// Requests handed over wait in a FIFO queue while the descriptors they would
// need are taken (their wait is not part of their time-out): the budget is
// what the process may still open when the loop starts, less a reserve for
// the application, and each running attempt holds one socket (and a file for
// a file transfer). The loop also keeps the pause before a second attempt,
// checks file transfers for the stop request and the stall rule between the
// library's progress calls, and bounds the connections kept idle: at most
// kMaxIdleConnections in all and kMaxIdlePerServer per server beyond those
// in use, none older than kIdleConnectionSeconds.
//
// After fork() the child drops what it inherited (the loop, its handles and
// connections, without a TLS close: they are the parent's) and starts anew
// on its first request; the parent's requests are delivered in the parent.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "transport/delivery/delivery_pool.h"
#include "transport/loop/connection_table.h"
#include "transport/loop/handle_setup.h"
#include "transport/request_task.h"

namespace sga {

class Transfer;

class EventLoop {
public:
    // The loop of the process, started on first use; null when it cannot
    // start (no thread, no poller, no multi handle).
    static EventLoop* Instance();
    // The loop if it has been started (in this process), else null.
    static EventLoop* Running();

    // Hands a request to the loop; false when it could not be queued (the
    // caller reports the failure).
    bool Submit(std::shared_ptr<RequestTask> task);
    // A stop was requested: running file transfers check it now.
    void NotifyStop();

    // The descriptors the loop's transfers may hold at once.
    std::size_t Budget() const { return budget_; }
    // The reserve left to the application from the descriptor limit.
    static constexpr std::size_t kReservedDescriptors = 8;
    // How many attempts may run at once for a descriptor limit (0: none)
    // with `open` descriptors already in use.
    static std::size_t BudgetFor(std::size_t descriptorLimit, std::size_t open,
                                 std::size_t reserve = kReservedDescriptors);
    // Tests whose server shares the process leave it a larger reserve; read
    // when the loop starts.
    static void SetReserveForTests(std::size_t reserve);

    // Whether the loop thread waits for sockets with nothing in flight:
    // tests that fork wait for it, since a
    // thread that allocates while the process forks leaves the child's
    // allocator locked under the sanitizers.
    bool QuietForTests();

    static constexpr std::size_t kMaxIdleConnections = 32;
    static constexpr std::size_t kMaxIdlePerServer = 8;

private:
    EventLoop();
    ~EventLoop() = delete;  // never destroyed: the process's, or left behind by a fork
    bool Start();
    void Run();

    // ---- With the loop's lock held, on whichever thread drives ----
    // What is due: hand-overs, pauses that ended, stops and stalls, admission.
    void Step(std::int64_t now);
    void TakeIncoming();
    void Admit();
    // Whether the first waiting transfer could start now.
    bool CanAdmit() const;
    void StartAttempt(Transfer* transfer);
    void EndAttempt(Transfer* transfer, CURL* handle, CURLcode code);
    void Continue(Transfer* transfer);
    void ReadDone();
    void RunDueRetries(std::int64_t now);
    void CheckFileTransfers(std::int64_t now);
    void Dispatch(const std::vector<platform::SocketEvent>& events);
    void RunTimerIfDue();
    void BoundIdleConnections();
    void PruneIdleConnections(std::int64_t now);
    // When anything of the loop is next due (-1: nothing).
    std::int64_t NextDue() const;
    bool Busy() const;
    // Whether the loop thread's wait in progress would miss what is due now.
    bool WaitMisses() const;
    void HandOverOutcomes();


    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* loop, void* socketData);
    static int OnTimer(CURLM* multi, long timeoutMillis, void* loop);
    static curl_socket_t OnOpenSocket(void* loop, curlsocktype purpose, struct curl_sockaddr* address);
    static int OnCloseSocket(void* loop, curl_socket_t socket);
    static void PrepareFork();
    static void ParentAfterFork();
    static void ChildAfterFork();
    void AbandonInChild();

    // Guards everything below but the hand-over queue and the atomics.
    std::mutex mutex_;

    // Shared with the threads that hand requests over while another drives.
    std::mutex incomingMutex_;
    std::deque<Transfer*> incoming_;
    std::atomic<std::size_t> incomingCount_{0};
    std::atomic<bool> stopNotified_{false};
    std::atomic<bool> sleeping_{false};  // the loop thread waits for sockets
    std::atomic<std::uint64_t> nextId_{1};

    std::unique_ptr<platform::SocketPoller> poller_;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    CURL* jar_ = nullptr;  // the share's cookie jar, through a handle that carries no transfer
    CURL* pruner_ = nullptr;  // a transfer that never connects, to close idle connections
    HandleTemplate template_;
    bool kickAtOnce_ = true;
    std::uint64_t cookiesGeneration_ = 0;  // the cookie store's, as the jar holds it
    std::size_t budget_ = 1;
    std::size_t held_ = 0;     // descriptors the running attempts hold
    std::size_t running_ = 0;  // attempts in the multi handle
    std::deque<Transfer*> waiting_;
    std::multimap<std::int64_t, Transfer*> retries_;  // by due time
    std::unordered_set<Transfer*> fileTransfers_;     // running attempts of file transfers
    std::int64_t curlDue_ = -1;                       // when the library's timer expires (-1: none)
    std::int64_t nextCheck_ = -1;                     // when file transfers are checked next
    std::int64_t sleepUntil_ = -1;                    // when the loop thread's wait ends (-1: never)
    std::int64_t lastActivity_ = 0;
    bool pruning_ = false;
    bool pollerStale_ = false;  // a change the wait in progress does not see
    long maxConnects_ = -1;
    ConnectionTable connections_;
    std::vector<platform::SocketEvent> events_;  // the loop thread's
    // Outcomes and progress of this pass, handed to the delivery pool
    // together before the driver lets go of the lock.
    DeliveryBatch outbox_;
};

}  // namespace sga
