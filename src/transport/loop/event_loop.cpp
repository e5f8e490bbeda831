#include "transport/loop/event_loop.h"

#include <algorithm>
#include <new>
#include <utility>

#include "support/log.h"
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
// The sockets the library holds, guarded so that a fork never copies them
// half changed; only the loop thread changes them.
std::mutex& SocketsMutex() {
    static std::mutex* const mutex = new std::mutex();
    return *mutex;
}

// Before 8.1.0 the HTTP library's header store keeps a pointer to the last
// transfer's freed header record across curl_easy_reset: an answer whose
// first header line is folded then reads and frees it again (a server can
// crash the process with two answers). Such a library gets a fresh handle
// for every attempt.
bool HandlesSurviveReset() {
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    return version != nullptr && version->version_num >= 0x080100;
}

void EnsureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

constexpr int kStarvedRetryMillis = 50;

// How often running file transfers are checked for a stop or a stall while
// the library does not call their progress function.
std::int64_t CheckIntervalMillis() {
    const std::int64_t stall = CurrentWaits().stallMillis;
    return std::clamp<std::int64_t>(stall / 4, 10, 1000);
}

std::atomic<std::size_t> reserveDescriptors{EventLoop::kReservedDescriptors};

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
                 curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, connections) == CURLM_OK &&
                 curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, connections) == CURLM_OK;
    if (!ready) return false;
    // The cookie jar and TLS sessions are shared between the easy handles;
    // the loop thread is their only user, so the share needs no locks. A
    // transfer without the jar would lose the session's cookies: no jar, no
    // loop.
    share_ = curl_share_init();
    if (share_ == nullptr || curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK)
        return false;
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    jar_ = curl_easy_init();
    if (jar_ == nullptr || curl_easy_setopt(jar_, CURLOPT_SHARE, share_) != CURLE_OK) return false;
    reuseHandles_ = HandlesSurviveReset();
    if (reuseHandles_) {
        try {
            idleHandles_.reserve(kMaxIdleHandles);  // giving a handle back never allocates
        } catch (...) {
            return false;
        }
    }
    return platform::StartDetachedThread([this] { Run(); });
}

bool EventLoop::Submit(std::shared_ptr<RequestTask> task) {
    Transfer* transfer = nullptr;
    try {
        transfer = new Transfer(std::move(task), &outbox_);
        std::lock_guard<std::mutex> lock(incomingMutex_);
        incoming_.push_back(transfer);
        incomingCount_.fetch_add(1);
    } catch (...) {
        delete transfer;
        return false;
    }
    if (sleeping_.exchange(false)) poller_->Wake();
    return true;
}

void EventLoop::NotifyStop() {
    stopNotified_.store(true);
    if (sleeping_.exchange(false)) poller_->Wake();
}

void EventLoop::Run() {
    for (;;) {
        std::int64_t now = platform::MonotonicMillis();
        TakeIncoming();
        RunDueRetries(now);
        if (stopNotified_.exchange(false) || (nextCheck_ >= 0 && now >= nextCheck_)) CheckFileTransfers(now);
        Admit();
        ReadDone();

        HandOverOutcomes();
        int wait = NextWaitMillis(platform::MonotonicMillis());
        // Outcomes wait for a delivery thread the system would not start:
        // it is tried again until it starts.
        DeliveryPool& delivery = DeliveryPool::Instance();
        if (delivery.Starved()) {
            delivery.RetryIfStarved();
            if (wait < 0 || wait > kStarvedRetryMillis) wait = kStarvedRetryMillis;
        }
        sleeping_.store(true);
        if (incomingCount_.load() != 0 || stopNotified_.load()) wait = 0;
        const bool waited = poller_->Wait(wait, &events_);
        sleeping_.store(false);
        if (!waited) events_.clear();
        int running = 0;
        for (const platform::SocketEvent& event : events_) {
            int mask = 0;
            if (event.readable) mask |= CURL_CSELECT_IN;
            if (event.writable) mask |= CURL_CSELECT_OUT;
            if (event.failed) mask |= CURL_CSELECT_ERR;
            curl_multi_socket_action(multi_, static_cast<curl_socket_t>(event.socket), mask, &running);
        }
        now = platform::MonotonicMillis();
        if (curlDue_ >= 0 && now >= curlDue_) {
            curlDue_ = -1;
            curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
        }
        ReadDone();
    }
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

void EventLoop::Admit() {
    while (!waiting_.empty()) {
        Transfer* transfer = waiting_.front();
        if (held_ > 0 && held_ + transfer->Descriptors() > budget_) return;
        waiting_.pop_front();
        StartAttempt(transfer);
    }
}

void EventLoop::StartAttempt(Transfer* transfer) {
    CURL* handle = TakeHandle();
    const bool hooked = handle != nullptr &&
                        curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &EventLoop::OnOpenSocket) == CURLE_OK &&
                        curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this) == CURLE_OK &&
                        curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &EventLoop::OnCloseSocket) == CURLE_OK &&
                        curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this) == CURLE_OK &&
                        curl_easy_setopt(handle, CURLOPT_SHARE, share_) == CURLE_OK &&
                        // The shared jar is read and filled only by a handle
                        // whose cookie engine is on; the empty name reads no file.
                        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "") == CURLE_OK;
    if (!hooked) {
        if (handle != nullptr) curl_easy_cleanup(handle);
        transfer->EndWithoutHandle();
        Continue(transfer);
        return;
    }
    CookieStore& cookies = CookieStore::Instance();
    if (cookies.Generation() != cookiesGeneration_ && cookies.Load(jar_, &cookiesGeneration_) != CURLE_OK)
        cookiesGeneration_ = 0;  // given again with the next attempt
    bool begun = false;
    try {
        begun = transfer->Begin(handle, &idleConnections_);
    } catch (...) {
        transfer->EndUnstarted(CURLE_OUT_OF_MEMORY);
        GiveHandle(handle);
        Continue(transfer);
        return;
    }
    if (!begun) {
        transfer->EndUnstarted(CURLE_OK);
        GiveHandle(handle);
        Continue(transfer);
        return;
    }
    if (curl_multi_add_handle(multi_, handle) != CURLM_OK) {
        transfer->End(CURLE_OUT_OF_MEMORY);
        GiveHandle(handle);
        Continue(transfer);
        return;
    }
    held_ += transfer->Descriptors();
    if (transfer->IsFileTransfer()) {
        try {
            fileTransfers_.insert(transfer);
        } catch (...) {
            // Unchecked between progress calls; the library's own calls remain.
        }
        if (nextCheck_ < 0) nextCheck_ = platform::MonotonicMillis() + CheckIntervalMillis();
    }
}

void EventLoop::EndAttempt(Transfer* transfer, CURL* handle, CURLcode code) {
    curl_multi_remove_handle(multi_, handle);
    try {
        transfer->End(code);
        // Only an answer that set a cookie can have changed the jar.
        if (transfer->SetCookies()) CookieStore::Instance().Collect(jar_);
    } catch (...) {
    }
    GiveHandle(handle);
    held_ -= transfer->Descriptors();
    fileTransfers_.erase(transfer);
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
    transfer->Deliver();
}

void EventLoop::ReadDone() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* handle = message->easy_handle;
        const CURLcode code = message->data.result;
        char* owner = nullptr;
        curl_easy_getinfo(handle, CURLINFO_PRIVATE, &owner);
        // The connection the transfer leaves in the cache, while the handle
        // still knows it.
        try {
            idleConnections_.NoteEnded(handle);
        } catch (...) {
        }
        EndAttempt(reinterpret_cast<Transfer*>(owner), handle, code);
    }
    HandOverOutcomes();
}

void EventLoop::HandOverOutcomes() {
    if (!outbox_.Empty()) DeliveryPool::Instance().Post(outbox_);
}

void EventLoop::RunDueRetries(std::int64_t now) {
    // Those whose pause is over go first: they were handed over earlier.
    std::vector<Transfer*> due;
    while (!retries_.empty() && retries_.begin()->first <= now) {
        due.push_back(retries_.begin()->second);
        retries_.erase(retries_.begin());
    }
    for (auto it = due.rbegin(); it != due.rend(); ++it) waiting_.push_front(*it);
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

int EventLoop::NextWaitMillis(std::int64_t now) const {
    std::int64_t due = -1;
    const auto earliest = [&](std::int64_t at) {
        if (at >= 0 && (due < 0 || at < due)) due = at;
    };
    earliest(curlDue_);
    earliest(nextCheck_);
    if (!retries_.empty()) earliest(retries_.begin()->first);
    if (due < 0) return -1;
    return static_cast<int>(std::clamp<std::int64_t>(due - now, 0, 60000));
}

CURL* EventLoop::TakeHandle() {
    if (!idleHandles_.empty()) {
        CURL* handle = idleHandles_.back();
        idleHandles_.pop_back();
        return handle;
    }
    return curl_easy_init();
}

void EventLoop::GiveHandle(CURL* handle) {
    if (!reuseHandles_) {
        curl_easy_cleanup(handle);
        return;
    }
    // Reset drops every option (and every pointer into the finished
    // transfer).
    curl_easy_reset(handle);
    if (idleHandles_.size() < kMaxIdleHandles) {
        idleHandles_.push_back(handle);
        return;
    }
    curl_easy_cleanup(handle);
}

int EventLoop::OnSocket(CURL*, curl_socket_t socket, int what, void* data, void* socketData) {
    auto* loop = static_cast<EventLoop*>(data);
    const auto native = static_cast<platform::SocketHandle>(socket);
    if (what == CURL_POLL_REMOVE) {
        // The library forgets the socket's mark itself.
        loop->poller_->Forget(native);
        return 0;
    }
    // A socket the library has marked is one the poller already watches.
    const bool watched = socketData != nullptr;
    loop->poller_->Watch(native, (what & CURL_POLL_IN) != 0, (what & CURL_POLL_OUT) != 0, watched);
    if (!watched) curl_multi_assign(loop->multi_, socket, loop);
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
        std::lock_guard<std::mutex> lock(SocketsMutex());
        loop->sockets_.insert(socket);
    } catch (...) {
        platform::CloseSocket(socket);
        return CURL_SOCKET_BAD;
    }
    return static_cast<curl_socket_t>(socket);
}

int EventLoop::OnCloseSocket(void* data, curl_socket_t socket) {
    auto* loop = static_cast<EventLoop*>(data);
    const auto native = static_cast<platform::SocketHandle>(socket);
    {
        std::lock_guard<std::mutex> lock(SocketsMutex());
        loop->sockets_.erase(native);
    }
    loop->idleConnections_.NoteClosed(native);
    loop->poller_->Forget(native);
    platform::CloseSocket(native);
    return 0;
}

// ---- fork ------------------------------------------------------------------------

void EventLoop::PrepareFork() {
    // Every lock the child may need is taken, so that its copy is in a
    // consistent state: none is held by a thread the child will not have.
    InstanceMutex().lock();
    if (EventLoop* loop = instance.load()) loop->incomingMutex_.lock();
    SocketsMutex().lock();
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
    SocketsMutex().unlock();
    if (EventLoop* loop = instance.load()) loop->incomingMutex_.unlock();
    InstanceMutex().unlock();
}

void EventLoop::ChildAfterFork() {
    DeliveryPool::UnlockAfterFork();
    DeliveryPool::ForgetInChild();
    CLog::Instance().UnlockAfterFork();
    CookieStore::Instance().UnlockAfterFork(true);
    SocketsMutex().unlock();
    if (EventLoop* loop = instance.load()) {
        loop->incomingMutex_.unlock();
        loop->AbandonInChild();
    }
    instance.store(nullptr);
    InstanceMutex().unlock();
}

void EventLoop::AbandonInChild() {
    // The connections are the parent's: the child closes its descriptors
    // only, without a shutdown or a TLS close, and never uses the handles
    // again. The requests the parent had in flight stay the parent's.
    for (platform::SocketHandle socket : sockets_) platform::CloseSocket(socket);
    sockets_.clear();
    poller_->Abandon();
}

}  // namespace sga
