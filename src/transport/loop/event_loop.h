// The one loop under every transfer of the process: one libcurl multi handle
// driven by one thread through the socket interface (curl_multi_socket_action
// over the platform's readiness API), so a wake-up costs in proportion to the
// sockets that are ready, and no request has a thread of its own. The multi
// handle's connection cache, its DNS cache and its certificate store serve
// every transfer and TLS sessions are shared; an easy handle carries one
// attempt only, unless the HTTP library is one whose reset forgets the
// previous transfer whole (8.1.0 and later).
//
// Requests handed over wait in a FIFO queue while the descriptors they would
// need are taken (their wait is not part of their time-out): the budget is
// what the process may still open when the loop starts, less a reserve for
// the application, and each running attempt holds one socket (and a file for
// a file transfer). The loop also keeps the pause before a second attempt,
// and checks file transfers for the stop request and the stall rule between
// the library's progress calls. Outcomes go to the delivery pool; nothing of
// the application runs on the loop thread.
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
#include "transport/curl/cookie_store.h"
#include "transport/delivery/delivery_pool.h"
#include "transport/loop/connection_check.h"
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
    // Idle easy handles kept for reuse: enough that a few hundred requests
    // in flight do not make and clean up handles all the time.
    static constexpr std::size_t kMaxIdleHandles = 256;

private:
    EventLoop();
    ~EventLoop() = delete;  // never destroyed: the process's, or left behind by a fork
    bool Start();
    void Run();
    void TakeIncoming();
    void Admit();
    void StartAttempt(Transfer* transfer);
    void EndAttempt(Transfer* transfer, CURL* handle, CURLcode code);
    void Continue(Transfer* transfer);
    void ReadDone();
    void HandOverOutcomes();
    void RunDueRetries(std::int64_t now);
    void CheckFileTransfers(std::int64_t now);
    int NextWaitMillis(std::int64_t now) const;
    CURL* TakeHandle();
    void GiveHandle(CURL* handle);
    void AbandonInChild();

    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* loop, void* socketData);
    static int OnTimer(CURLM* multi, long timeoutMillis, void* loop);
    static curl_socket_t OnOpenSocket(void* loop, curlsocktype purpose, struct curl_sockaddr* address);
    static int OnCloseSocket(void* loop, curl_socket_t socket);
    static void PrepareFork();
    static void ParentAfterFork();
    static void ChildAfterFork();

    // Shared with the threads that hand requests over.
    std::mutex incomingMutex_;
    std::deque<Transfer*> incoming_;
    std::atomic<bool> stopNotified_{false};
    std::atomic<bool> sleeping_{false};
    std::atomic<std::size_t> incomingCount_{0};

    // The loop thread's alone.
    std::unique_ptr<platform::SocketPoller> poller_;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    CURL* jar_ = nullptr;                  // the share's cookie jar, through a handle that carries no transfer
    std::uint64_t cookiesGeneration_ = 0;  // the cookie store's, as the jar holds it
    std::size_t budget_ = 1;
    std::size_t held_ = 0;  // descriptors the running attempts hold
    std::deque<Transfer*> waiting_;
    std::multimap<std::int64_t, Transfer*> retries_;  // by due time
    std::unordered_set<Transfer*> fileTransfers_;     // running attempts of file transfers
    std::int64_t curlDue_ = -1;                       // when the library's timer expires (-1: none)
    std::int64_t nextCheck_ = -1;                     // when file transfers are checked next
    std::vector<CURL*> idleHandles_;
    bool reuseHandles_ = false;  // only where the HTTP library's reset forgets the last transfer
    IdleConnections idleConnections_;
    std::unordered_set<platform::SocketHandle> sockets_;  // every socket the library holds open
    std::vector<platform::SocketEvent> events_;
    // Outcomes and progress of this pass, handed to the delivery pool
    // together after the pass's events and before the loop sleeps.
    DeliveryBatch outbox_;
};

}  // namespace sga
