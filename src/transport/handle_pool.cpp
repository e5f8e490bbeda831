/*
 * Lends libcurl easy handles to one owner at a time and takes them back for reuse. Take moves the
 * newest idle handle and its cookie snapshot into a PooledHandle, or makes a handle when none is
 * idle. Return, called directly or by the destructor, passes both to Give, which resets the handle
 * and then keeps or frees it. mutex_ guards the idle list; the share object that libcurl calls
 * back into has its own locks.
 */
#include "transport/handle_pool.h"

#include <mutex>
#include <utility>

#include "transport/transfer_slots.h"

namespace sga {

namespace {

// Once, before the first handle or share object.
void EnsureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

}  // namespace

PooledHandle& PooledHandle::operator=(PooledHandle&& other) noexcept {
    if (this != &other) {
        // The handle held so far goes back first, since overwriting handle_ would lose it.
        Return();
        pool_ = other.pool_;
        handle_ = other.handle_;
        fresh_ = other.fresh_;
        cookies_ = std::move(other.cookies_);
        other.handle_ = nullptr;
    }
    return *this;
}

void PooledHandle::Return() {
    if (handle_ == nullptr) return;
    CURL* handle = handle_;
    // Cleared before the handle is passed on, so a second Return, such as the destructor's after
    // an explicit one, does nothing.
    handle_ = nullptr;
    if (pool_ != nullptr) pool_->Give(handle, std::move(cookies_));
    else curl_easy_cleanup(handle);
    cookies_.reset();
}

HandlePool& HandlePool::Instance() {
    // Never destroyed: workers may still hold handles while the process exits.
    static HandlePool* const pool = new HandlePool(TransferLimits::ForProcess().idleHandles);
    return *pool;
}

HandlePool::HandlePool(std::size_t maxIdle) : maxIdle_(maxIdle) {
    idle_.reserve(maxIdle_);  // giving a handle back never allocates
    EnsureCurlGlobalInit();
    share_ = curl_share_init();
    if (share_ == nullptr) return;
    const bool ready = curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &HandlePool::Lock) == CURLSHE_OK &&
                       curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &HandlePool::Unlock) == CURLSHE_OK &&
                       curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                       curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                       curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    // A share object with only some of its options set is dropped whole; Share() then gives null
    // and handles work without sharing.
    if (!ready) {
        curl_share_cleanup(share_);
        share_ = nullptr;
    }
}

HandlePool::~HandlePool() {
    // Handles go before the share object, because libcurl refuses to clean up a share that a
    // handle still uses.
    for (const Idle& idle : idle_) curl_easy_cleanup(idle.handle);
    if (share_ != nullptr) curl_share_cleanup(share_);
}

void HandlePool::Lock(CURL*, curl_lock_data data, curl_lock_access, void* pool) {
    static_cast<HandlePool*>(pool)->shareLocks_[data].lock();
}

void HandlePool::Unlock(CURL*, curl_lock_data data, void* pool) {
    static_cast<HandlePool*>(pool)->shareLocks_[data].unlock();
}

PooledHandle HandlePool::Take() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            Idle idle = std::move(idle_.back());
            idle_.pop_back();
            return PooledHandle(this, idle.handle, false, std::move(idle.cookies));
        }
    }
    // Reached with mutex_ released, so creating a handle does not hold up other threads.
    CURL* handle = curl_easy_init();
    return handle != nullptr ? PooledHandle(this, handle, true, nullptr) : PooledHandle();
}

void HandlePool::Give(CURL* handle, CookieStore::Snapshot cookies) {
    // Reset drops every option (and every pointer into the finished task)
    // but keeps the connections, the TLS session cache and the CA store.
    curl_easy_reset(handle);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With maxIdle_ 2 and two handles idle, a third one returned is freed below, outside the
        // lock.
        if (idle_.size() < maxIdle_) {
            idle_.push_back({handle, std::move(cookies)});
            return;
        }
    }
    curl_easy_cleanup(handle);
}

std::size_t HandlePool::IdleCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_.size();
}

}  // namespace sga
