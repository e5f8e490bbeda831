#include "api/callback_registry.h"

#include <atomic>
#include <chrono>

#include "platform/platform.h"

namespace sga {

namespace {

// Result callbacks running on this thread (one, or more when a callback's
// own work delivers another outcome on it).
thread_local int callsOnThisThread = 0;

// The registry the fork handlers look after (the manager's; there is one).
std::atomic<CallbackRegistry*> forkRegistry{nullptr};
std::once_flag forkHandlers;

}  // namespace

CallbackRegistry::CallbackRegistry() {
    forkRegistry.store(this);
    std::call_once(forkHandlers, [] { platform::RegisterForkHandlers(&LockForFork, &UnlockInParent, &UnlockInChild); });
}

void CallbackRegistry::LockForFork() {
    if (CallbackRegistry* registry = forkRegistry.load()) registry->mutex_.lock();
}

void CallbackRegistry::UnlockInParent() {
    if (CallbackRegistry* registry = forkRegistry.load()) registry->mutex_.unlock();
}

void CallbackRegistry::UnlockInChild() {
    CallbackRegistry* registry = forkRegistry.load();
    if (registry == nullptr) return;
    // The calls running in the parent are not the child's: none will end here.
    registry->running_.clear();
    registry->mutex_.unlock();
}

int CallbackRegistry::Register(ResultCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = nextId_++;
    callbacks_[id] = callback;
    return id;
}

void CallbackRegistry::Unregister(int id) {
    std::unique_lock<std::mutex> lock(mutex_);
    callbacks_.erase(id);
    if (callsOnThisThread > 0) return;
    callEnded_.wait_for(lock, std::chrono::milliseconds(kUnregisterWaitMillis),
                        [&] { return running_.find(id) == running_.end(); });
}

bool CallbackRegistry::Call(int id, int eventNumber, int errorCode, const SGA_WCHAR* text) {
    ResultCallback callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = callbacks_.find(id);
        if (it == callbacks_.end()) return false;
        callback = it->second;
        ++running_[id];
    }
    // Counted down however the call ends: an unregistration waits for it.
    struct Running {
        CallbackRegistry& registry;
        int id;
        ~Running() {
            --callsOnThisThread;
            std::lock_guard<std::mutex> lock(registry.mutex_);
            const auto it = registry.running_.find(id);
            if (--it->second == 0) {
                registry.running_.erase(it);
                registry.callEnded_.notify_all();
            }
        }
    } running{*this, id};
    ++callsOnThisThread;
    callback(eventNumber, errorCode, text);
    return true;
}

}  // namespace sga
