#include "api/callback_registry.h"

#include <chrono>

namespace sga {

namespace {

// Result callbacks running on this thread (one, or more when a callback's
// own work delivers another outcome on it).
thread_local int callsOnThisThread = 0;

}  // namespace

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
