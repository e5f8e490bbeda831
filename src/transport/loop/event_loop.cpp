#include "transport/loop/event_loop.h"

#include <algorithm>
#include <new>
#include <utility>

#include "support/log.h"
#include "transport/curl/cookie_store.h"
#include "transport/curl/redirect_guard.h"
#include "transport/delivery/delivery_pool.h"
#include "transport/loop/transfer.h"
#include "transport/loop/transport_waits.h"

namespace sga {

namespace {

// Locks that threads of the library may still take while the process exits
// are never destroyed (a destroyed lock is freed memory on Windows).
std::mutex& InstanceMutex() {
    static std::mutex* const mutex = new std::mutex();
    return *mutex;
}
std::atomic<EventLoop*> instance{nullptr};

void EnsureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

constexpr int kStarvedRetryMillis = 50;
// Passes of admission within one step: enough for attempts that end as they
// start to go again at once, bounded so that a step always ends.
constexpr int kAdmitRounds = 4;
// While transfers ran lately, the loop thread's wait is cut to this, so a
// thread that starts a transfer itself need not wake it for the transfer's
// time-outs (which are seconds away).
constexpr int kTickMillis = 1000;
constexpr std::int64_t kRecentMillis = (kIdleConnectionSeconds + 1) * 1000;

// How often running file transfers are checked for a stop or a stall while
// the library does not call their progress function.
std::int64_t CheckIntervalMillis() {
    const std::int64_t stall = CurrentWaits().stallMillis;
    return std::clamp<std::int64_t>(stall / 4, 10, 1000);
}

std::atomic<std::size_t> reserveDescriptors{EventLoop::kReservedDescriptors};

// The pruner's socket is never made: it fails before it connects, after the
// HTTP library has closed the connections idle for too long.
curl_socket_t NoSocket(void*, curlsocktype, struct curl_sockaddr*) { return CURL_SOCKET_BAD; }

}  // namespace

void EventLoop::SetReserveForTests(std::size_t reserve) { reserveDescriptors.store(reserve); }

std::size_t EventLoop::BudgetFor(std::size_t descriptorLimit, std::size_t open, std::size_t reserve) {
    // No limit (or none that can be read): a bound never reached in practice.
    if (descriptorLimit == 0) return std::size_t{1} << 20;
    // The loop's own two descriptors (the poller and its wake-up), what is
    // already open, and a reserve for the application and for a second
    // socket while a name with two addresses is being connected.
    const std::size_t taken = open + 2 + reserve;
    return descriptorLimit > taken + 1 ? descriptorLimit - taken : 1;
}

EventLoop* EventLoop::Instance() {
    EventLoop* loop = instance.load(std::memory_order_acquire);
    if (loop != nullptr) return loop;
    std::lock_guard<std::mutex> lock(InstanceMutex());
    loop = instance.load(std::memory_order_relaxed);
    if (loop != nullptr) return loop;
    static std::once_flag forkHandlers;
    std::call_once(forkHandlers,
                   [] { platform::RegisterForkHandlers(&PrepareFork, &ParentAfterFork, &ChildAfterFork); });
    EnsureCurlGlobalInit();
    EventLoop* created = new (std::nothrow) EventLoop();
    if (created == nullptr) return nullptr;
    if (!created->Start()) {
        // Nothing runs on it; what it made stays (no destructor: see header).
        return nullptr;
    }
    instance.store(created, std::memory_order_release);
    return created;
}

EventLoop* EventLoop::Running() { return instance.load(std::memory_order_acquire); }

EventLoop::EventLoop() = default;

bool EventLoop::Start() {
    poller_ = platform::NewSocketPoller();
    if (!poller_) return false;
    kickAtOnce_ = poller_->FirstStepAtOnce();
    multi_ = curl_multi_init();
    if (multi_ == nullptr) return false;
    budget_ = BudgetFor(platform::DescriptorLimit(), platform::OpenDescriptorCount(), reserveDescriptors.load());
    const long connections = static_cast<long>(std::min<std::size_t>(budget_, 1u << 20));
    // The connection cache holds no more connections than the budget has
    // sockets: at the limit a new connection closes the oldest idle one.
    bool ready = curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &EventLoop::OnSocket) == CURLM_OK &&
                 curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this) == CURLM_OK &&
                 curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &EventLoop::OnTimer) == CURLM_OK &&
                 curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this) == CURLM_OK &&
                 curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, connections) == CURLM_OK;
    if (!ready) return false;
    // The cookie jar and TLS sessions are shared between the easy handles;
    // only the thread holding the loop's lock uses them, so the share needs
    // no locks of its own. A transfer without the jar would lose the
    // session's cookies: no jar, no loop.
    share_ = curl_share_init();
    if (share_ == nullptr || curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK)
        return false;
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    HandleSettings settings;
    settings.openSocket = &EventLoop::OnOpenSocket;
    settings.closeSocket = &EventLoop::OnCloseSocket;
    settings.socketData = this;
    settings.share = share_;
    settings.beforeRequest = &BeforeRequest;
    settings.onHeader = &RedirectGuard::OnHeader;
    if (!template_.Make(settings)) return false;
    jar_ = template_.NewHandle();
    pruner_ = template_.NewHandle();
    if (jar_ == nullptr || pruner_ == nullptr ||
        curl_easy_setopt(pruner_, CURLOPT_URL, "http://127.0.0.1:9/") != CURLE_OK ||
        curl_easy_setopt(pruner_, CURLOPT_OPENSOCKETFUNCTION, &NoSocket) != CURLE_OK)
        return false;
    return platform::StartDetachedThread([this] { Run(); });
}

bool EventLoop::Submit(std::shared_ptr<RequestTask> task) {
    Transfer* transfer = nullptr;
    try {
        transfer = new Transfer(std::move(task), &outbox_, nextId_.fetch_add(1), template_.Traced());
    } catch (...) {
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) {
        // The loop thread waits (or runs callbacks): this thread starts the
        // transfer itself.
        try {
            waiting_.push_back(transfer);
        } catch (...) {
            delete transfer;
            return false;
        }
        Step(platform::MonotonicMillis());
        HandOverOutcomes();
        const bool wake = WaitMisses();
        lock.unlock();
        if (wake) poller_->Wake();
        return true;
    }
    // Another thread drives: the request waits for its next pass.
    try {
        std::lock_guard<std::mutex> incoming(incomingMutex_);
        incoming_.push_back(transfer);
        incomingCount_.fetch_add(1);
    } catch (...) {
        delete transfer;
        return false;
    }
    if (sleeping_.exchange(false)) poller_->Wake();
    return true;
}

bool EventLoop::QuietForTests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeping_.load() && !Busy() && outbox_.Empty();
}

void EventLoop::NotifyStop() {
    stopNotified_.store(true);
    if (sleeping_.exchange(false)) poller_->Wake();
}

void EventLoop::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::int64_t now = platform::MonotonicMillis();
        Step(now);
        HandOverOutcomes();
        const std::int64_t due = NextDue();
        int wait = due < 0 ? -1 : static_cast<int>(std::clamp<std::int64_t>(due - now, 0, 60000));
        if ((wait < 0 || wait > kTickMillis) && now - lastActivity_ < kRecentMillis) wait = kTickMillis;
        // Outcomes wait for a delivery thread the system would not start:
        // it is tried again until it starts.
        DeliveryPool& delivery = DeliveryPool::Instance();
        if (delivery.Starved()) {
            delivery.RetryIfStarved();
            if (wait < 0 || wait > kStarvedRetryMillis) wait = kStarvedRetryMillis;
        }
        // Marked asleep before the hand-over queue is looked at: a thread
        // that queues after the look sees the mark and wakes the wait.
        sleeping_.store(true);
        if (incomingCount_.load() != 0 || stopNotified_.load()) wait = 0;
        sleepUntil_ = wait < 0 ? -1 : now + wait;
        pollerStale_ = false;
        lock.unlock();
        const bool waited = poller_->Wait(wait, &events_);
        sleeping_.store(false);
        lock.lock();
        if (!waited) events_.clear();
        Dispatch(events_);
        RunTimerIfDue();
        ReadDone();
    }
}

void EventLoop::Step(std::int64_t now) {
    TakeIncoming();
    RunDueRetries(now);
    if (stopNotified_.exchange(false) || (nextCheck_ >= 0 && now >= nextCheck_)) CheckFileTransfers(now);
    // An attempt that ends as it starts (a dirty connection refused, a
    // connection refused at once) may go again at once.
    for (int round = 0; round < kAdmitRounds; ++round) {
        Admit();
        ReadDone();
        if (!CanAdmit()) break;
    }
    BoundIdleConnections();
    PruneIdleConnections(now);
}

bool EventLoop::Busy() const { return running_ != 0 || !waiting_.empty() || incomingCount_.load() != 0; }

std::int64_t EventLoop::NextDue() const {
    std::int64_t due = -1;
    const auto earliest = [&](std::int64_t at) {
        if (at >= 0 && (due < 0 || at < due)) due = at;
    };
    if (CanAdmit()) return platform::MonotonicMillis();
    earliest(curlDue_);
    earliest(nextCheck_);
    if (!retries_.empty()) earliest(retries_.begin()->first);
    if (!pruning_ && connections_.Size() > 0) earliest(lastActivity_ + kRecentMillis);
    return due;
}

bool EventLoop::WaitMisses() const {
    if (!sleeping_.load()) return false;
    if (pollerStale_) return true;
    const std::int64_t due = NextDue();
    return due >= 0 && (sleepUntil_ < 0 || due < sleepUntil_);
}

void EventLoop::HandOverOutcomes() {
    if (!outbox_.Empty()) DeliveryPool::Instance().Post(outbox_);
}

void EventLoop::TakeIncoming() {
    if (incomingCount_.load() == 0) return;
    std::deque<Transfer*> taken;
    {
        std::lock_guard<std::mutex> lock(incomingMutex_);
        taken.swap(incoming_);
        incomingCount_.store(0);
    }
    for (Transfer* transfer : taken) {
        try {
            waiting_.push_back(transfer);
        } catch (...) {
            // Out of memory: it runs now, beyond the budget, rather than be lost.
            StartAttempt(transfer);
        }
    }
}

bool EventLoop::CanAdmit() const {
    if (waiting_.empty()) return false;
    return held_ == 0 || held_ + waiting_.front()->Descriptors() <= budget_;
}

void EventLoop::Admit() {
    while (!waiting_.empty()) {
        Transfer* transfer = waiting_.front();
        if (held_ > 0 && held_ + transfer->Descriptors() > budget_) return;
        waiting_.pop_front();
        StartAttempt(transfer);
    }
}

void EventLoop::StartAttempt(Transfer* transfer) {
    lastActivity_ = platform::MonotonicMillis();
    CURL* handle = template_.NewHandle();
    if (handle == nullptr) {
        transfer->EndWithoutHandle();
        Continue(transfer);
        return;
    }
    CookieStore& cookies = CookieStore::Instance();
    if (cookies.Generation() != cookiesGeneration_ && cookies.Load(jar_, &cookiesGeneration_) != CURLE_OK)
        cookiesGeneration_ = 0;  // given again with the next attempt
    bool begun = false;
    try {
        begun = transfer->Begin(handle, &connections_);
    } catch (...) {
        transfer->EndUnstarted(CURLE_OUT_OF_MEMORY);
        curl_easy_cleanup(handle);
        Continue(transfer);
        return;
    }
    if (!begun) {
        transfer->EndUnstarted(CURLE_OK);
        curl_easy_cleanup(handle);
        Continue(transfer);
        return;
    }
    if (curl_multi_add_handle(multi_, handle) != CURLM_OK) {
        transfer->End(CURLE_OUT_OF_MEMORY);
        curl_easy_cleanup(handle);
        Continue(transfer);
        return;
    }
    held_ += transfer->Descriptors();
    ++running_;
    if (transfer->IsFileTransfer()) {
        try {
            fileTransfers_.insert(transfer);
        } catch (...) {
            // Unchecked between progress calls; the library's own calls remain.
        }
        if (nextCheck_ < 0) nextCheck_ = platform::MonotonicMillis() + CheckIntervalMillis();
    }
    // Its first step (reusing a connection and sending the request, or
    // starting to connect) is taken now rather than after a wait that would
    // return at once.
    if (kickAtOnce_) RunTimerIfDue();
}

void EventLoop::EndAttempt(Transfer* transfer, CURL* handle, CURLcode code) {
    curl_multi_remove_handle(multi_, handle);
    try {
        transfer->End(code);
        // Only an answer that set a cookie can have changed the jar.
        if (transfer->SetCookies()) CookieStore::Instance().Collect(jar_);
    } catch (...) {
    }
    curl_easy_cleanup(handle);
    held_ -= transfer->Descriptors();
    --running_;
    fileTransfers_.erase(transfer);
    lastActivity_ = platform::MonotonicMillis();
    Continue(transfer);
}

void EventLoop::Continue(Transfer* transfer) {
    int pauseMillis = 0;
    switch (transfer->Decide(&pauseMillis)) {
        case Transfer::Next::Again:
            try {
                waiting_.push_front(transfer);
                return;
            } catch (...) {
            }
            break;
        case Transfer::Next::AgainAfterPause:
            try {
                retries_.emplace(platform::MonotonicMillis() + pauseMillis, transfer);
                return;
            } catch (...) {
            }
            break;
        case Transfer::Next::Deliver: break;
    }
    transfer->Conclude();
    delete transfer;
}

void EventLoop::ReadDone() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* handle = message->easy_handle;
        if (handle == pruner_) {
            curl_multi_remove_handle(multi_, pruner_);
            pruning_ = false;
            lastActivity_ = platform::MonotonicMillis();
            continue;
        }
        const CURLcode code = message->data.result;
        char* owner = nullptr;
        curl_easy_getinfo(handle, CURLINFO_PRIVATE, &owner);
        auto* transfer = reinterpret_cast<Transfer*>(owner);
        // The connection the transfer leaves in the cache, if it is kept, is
        // known by its addresses from now on (once: most are known already).
        const ConnectionCheck& used = transfer->Connection();
        if (used.keyed && connections_.Find(used.key) == nullptr) {
            curl_socket_t socket = CURL_SOCKET_BAD;
            if (curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD) {
                if (ConnectionTable::Entry* entry = connections_.Find(static_cast<platform::SocketHandle>(socket)))
                    connections_.Key(entry, used.key);
            }
        }
        EndAttempt(transfer, handle, code);
    }
}

void EventLoop::RunDueRetries(std::int64_t now) {
    // Those whose pause is over go first: they were handed over earlier.
    std::vector<Transfer*> due;
    while (!retries_.empty() && retries_.begin()->first <= now) {
        due.push_back(retries_.begin()->second);
        retries_.erase(retries_.begin());
    }
    for (auto it = due.rbegin(); it != due.rend(); ++it) {
        (*it)->Resume();
        waiting_.push_front(*it);
    }
}

void EventLoop::CheckFileTransfers(std::int64_t now) {
    std::vector<Transfer*> stopping;
    for (Transfer* transfer : fileTransfers_) {
        if (transfer->MustStop(now)) stopping.push_back(transfer);
    }
    // Stopped by the loop as the progress function would have stopped them.
    for (Transfer* transfer : stopping) EndAttempt(transfer, transfer->Handle(), CURLE_ABORTED_BY_CALLBACK);
    nextCheck_ = fileTransfers_.empty() ? -1 : now + CheckIntervalMillis();
}

void EventLoop::Dispatch(const std::vector<platform::SocketEvent>& events) {
    int running = 0;
    for (const platform::SocketEvent& event : events) {
        int mask = 0;
        if (event.readable) mask |= CURL_CSELECT_IN;
        if (event.writable) mask |= CURL_CSELECT_OUT;
        if (event.failed) mask |= CURL_CSELECT_ERR;
        curl_multi_socket_action(multi_, static_cast<curl_socket_t>(event.socket), mask, &running);
    }
}

void EventLoop::RunTimerIfDue() {
    if (curlDue_ < 0 || platform::MonotonicMillis() < curlDue_) return;
    curlDue_ = -1;
    int running = 0;
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
}

void EventLoop::BoundIdleConnections() {
    // A connection coming back beyond the bound closes the oldest idle one.
    const std::size_t servers = std::max<std::size_t>(1, connections_.Servers());
    const std::size_t idle = std::min(kMaxIdleConnections, kMaxIdlePerServer * servers);
    const long bound = static_cast<long>(std::min<std::size_t>(running_ + idle, budget_));
    if (bound == maxConnects_) return;
    if (curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, bound) == CURLM_OK) maxConnects_ = bound;
}

void EventLoop::PruneIdleConnections(std::int64_t now) {
    // The HTTP library closes connections idle too long only when a transfer
    // looks for one: a transfer that never connects does it when nothing
    // else runs.
    if (pruning_ || connections_.Size() == 0 || running_ != 0 || now - lastActivity_ < kRecentMillis) return;
    if (curl_multi_add_handle(multi_, pruner_) != CURLM_OK) return;
    pruning_ = true;
    RunTimerIfDue();
}

// ---- the HTTP library's callbacks, with the loop's lock held ------------------

int EventLoop::OnSocket(CURL* easy, curl_socket_t socket, int what, void* data, void* socketData) {
    auto* loop = static_cast<EventLoop*>(data);
    const auto native = static_cast<platform::SocketHandle>(socket);
    auto* entry = static_cast<ConnectionTable::Entry*>(socketData);
    if (entry == nullptr) entry = loop->connections_.Find(native);
    if (what == CURL_POLL_REMOVE) {
        // The library forgets the socket's mark itself.
        if (entry != nullptr && entry->inPoller) {
            loop->poller_->Forget(native);
            entry->inPoller = false;
        }
        return 0;
    }
    if (entry == nullptr) entry = loop->connections_.Opened(native);
    const bool seen = loop->poller_->Watch(native, (what & CURL_POLL_IN) != 0, (what & CURL_POLL_OUT) != 0,
                                           entry->inPoller);
    if (!seen) loop->pollerStale_ = true;
    entry->inPoller = true;
    if (socketData == nullptr) curl_multi_assign(loop->multi_, socket, entry);
    if (!entry->keyed) {
        char* owner = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner) == CURLE_OK && owner != nullptr) {
            const ConnectionCheck& check = reinterpret_cast<Transfer*>(owner)->Connection();
            if (check.keyed) loop->connections_.Key(entry, check.key);
        }
    }
    return 0;
}

int EventLoop::OnTimer(CURLM*, long timeoutMillis, void* data) {
    auto* loop = static_cast<EventLoop*>(data);
    loop->curlDue_ = timeoutMillis < 0 ? -1 : platform::MonotonicMillis() + timeoutMillis;
    return 0;
}

curl_socket_t EventLoop::OnOpenSocket(void* data, curlsocktype, struct curl_sockaddr* address) {
    auto* loop = static_cast<EventLoop*>(data);
    const platform::SocketHandle socket = platform::OpenSocket(address->family, address->socktype, address->protocol);
    if (socket == platform::kNoSocket) return CURL_SOCKET_BAD;
    try {
        loop->connections_.Opened(socket);
    } catch (...) {
        platform::CloseSocket(socket);
        return CURL_SOCKET_BAD;
    }
    return static_cast<curl_socket_t>(socket);
}

int EventLoop::OnCloseSocket(void* data, curl_socket_t socket) {
    auto* loop = static_cast<EventLoop*>(data);
    const auto native = static_cast<platform::SocketHandle>(socket);
    ConnectionTable::Entry* entry = loop->connections_.Find(native);
    if (entry != nullptr && entry->inPoller) loop->poller_->Closed(native);
    loop->connections_.Closed(native);
    platform::CloseSocket(native);
    return 0;
}

// ---- fork ------------------------------------------------------------------------

void EventLoop::PrepareFork() {
    // Every lock the child may need is taken, so that its copy is in a
    // consistent state: none is held by a thread the child will not have.
    InstanceMutex().lock();
    if (EventLoop* loop = instance.load()) {
        loop->mutex_.lock();
        loop->incomingMutex_.lock();
    }
    // The log before the cookie store: at exit the log stays locked while
    // the cookie file is written.
    CLog::Instance().LockForFork();
    CookieStore::Instance().LockForFork();
    DeliveryPool::LockForFork();
}

void EventLoop::ParentAfterFork() {
    DeliveryPool::UnlockAfterFork();
    CLog::Instance().UnlockAfterFork();
    CookieStore::Instance().UnlockAfterFork(false);
    if (EventLoop* loop = instance.load()) {
        loop->incomingMutex_.unlock();
        loop->mutex_.unlock();
    }
    InstanceMutex().unlock();
}

void EventLoop::ChildAfterFork() {
    DeliveryPool::UnlockAfterFork();
    DeliveryPool::ForgetInChild();
    CLog::Instance().UnlockAfterFork();
    CookieStore::Instance().UnlockAfterFork(true);
    if (EventLoop* loop = instance.load()) {
        loop->incomingMutex_.unlock();
        loop->AbandonInChild();
        loop->mutex_.unlock();
    }
    instance.store(nullptr);
    InstanceMutex().unlock();
}

void EventLoop::AbandonInChild() {
    // The connections are the parent's: the child closes its descriptors
    // only, without a shutdown or a TLS close, and never uses the handles
    // again. The requests the parent had in flight stay the parent's.
    connections_.ForEachSocket([](platform::SocketHandle socket) { platform::CloseSocket(socket); });
    connections_.Clear();
    poller_->Abandon();
}

}  // namespace sga
