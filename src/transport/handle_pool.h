// The process-wide pool of HTTP-library handles. A handle keeps its live
// connections, its TLS session cache and its loaded certificate store across
// curl_easy_reset, so a request on a pooled handle reuses the connection the
// last one left open instead of connecting (and loading the whole CA store)
// again. A handle serves one thread at a time: the library's connection cache
// cannot be shared between threads. TLS sessions and resolved names are shared
// between all handles through one share object with a lock per kind of data.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "transport/cookie_store.h"

namespace sga {

class HandlePool;

// A handle taken from the pool; it goes back (reset) when the owner ends.
class PooledHandle {
public:
    PooledHandle() = default;
    PooledHandle(HandlePool* pool, CURL* handle, bool fresh, CookieStore::Snapshot cookies)
        : pool_(pool), handle_(handle), fresh_(fresh), cookies_(std::move(cookies)) {}
    PooledHandle(PooledHandle&& other) noexcept
        : pool_(other.pool_), handle_(other.handle_), fresh_(other.fresh_), cookies_(std::move(other.cookies_)) {
        other.handle_ = nullptr;
    }
    PooledHandle& operator=(PooledHandle&& other) noexcept;
    PooledHandle(const PooledHandle&) = delete;
    PooledHandle& operator=(const PooledHandle&) = delete;
    ~PooledHandle() { Return(); }

    CURL* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // A new handle, not one from the pool: nothing of an earlier request in it.
    bool Fresh() const { return fresh_; }
    // The cookie store's snapshot that the handle's cookie engine holds
    // exactly, or null when that is not known; it goes back to the pool with
    // the handle (a reset keeps the engine's cookies).
    const CookieStore::Snapshot& Cookies() const { return cookies_; }
    void SetCookies(CookieStore::Snapshot cookies) { cookies_ = std::move(cookies); }
    // Gives the handle back now (it is reset; its connections stay open).
    void Return();

private:
    HandlePool* pool_ = nullptr;
    CURL* handle_ = nullptr;
    bool fresh_ = false;
    CookieStore::Snapshot cookies_;
};

class HandlePool {
public:
    // The pool of the process; maxIdle comes from the descriptor budget.
    static HandlePool& Instance();
    explicit HandlePool(std::size_t maxIdle);
    ~HandlePool();
    HandlePool(const HandlePool&) = delete;
    HandlePool& operator=(const HandlePool&) = delete;

    // The most recently returned idle handle, or a new one; empty when the
    // library cannot make one.
    PooledHandle Take();
    // The object through which every handle shares TLS sessions and DNS
    // answers; null when the library could not make one (nothing is shared).
    CURLSH* Share() const { return share_; }
    std::size_t IdleCount() const;
    std::size_t MaxIdle() const { return maxIdle_; }

private:
    friend class PooledHandle;
    void Give(CURL* handle, CookieStore::Snapshot cookies);
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* pool);
    static void Unlock(CURL*, curl_lock_data data, void* pool);

    const std::size_t maxIdle_;
    mutable std::mutex mutex_;
    struct Idle {
        CURL* handle;
        CookieStore::Snapshot cookies;
    };
    std::vector<Idle> idle_;  // the most recently returned last
    CURLSH* share_ = nullptr;
    std::mutex shareLocks_[CURL_LOCK_DATA_LAST];
};

}  // namespace sga
