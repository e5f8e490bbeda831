// The application's result callbacks, by callback id.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>

#include "sga.h"

namespace sga {

class CallbackRegistry {
public:
    // How long an unregistration waits for calls of that callback already
    // running on other threads.
    static constexpr int kUnregisterWaitMillis = 2000;

    // The manager's registry; around fork() its lock is held, so that the
    // child's copy is consistent, and the child forgets the parent's calls.
    CallbackRegistry();

    // Registers callback under a new id (1000, 1001, ...) and returns the id.
    int Register(ResultCallback callback);
    // Removes the entry: no call of it starts afterwards. Calls already
    // running on other threads are waited for, up to kUnregisterWaitMillis,
    // so that the caller may then release what the callback uses; from
    // inside any result callback it does not wait (a callback that removes
    // itself, or two callbacks that remove each other, never deadlock).
    void Unregister(int id);
    // Calls the callback registered under id with the outcome, with no lock
    // held, so that it may register or unregister callbacks itself. False
    // when no callback is registered under id.
    bool Call(int id, int eventNumber, int errorCode, const SGA_WCHAR* text);

private:
    static void LockForFork();
    static void UnlockInParent();
    static void UnlockInChild();

    mutable std::mutex mutex_;
    std::condition_variable callEnded_;
    std::map<int, ResultCallback> callbacks_;
    std::map<int, int> running_;  // calls in progress, by id
    int nextId_ = 1000;
};

}  // namespace sga
