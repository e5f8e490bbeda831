// A lock of one atomic flag, for a few instructions' worth of shared state in
// an object that another thread may delete as soon as it has the lock: its
// unlock is one store and touches nothing afterwards (a system mutex may
// still be inside its unlock, and winpthreads frees a mutex's memory when
// it is destroyed).
#pragma once

#include <atomic>
#include <thread>

namespace sga {

class SpinLock {
public:
    void lock() {
        while (locked_.exchange(true, std::memory_order_acquire)) {
            while (locked_.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    void unlock() { locked_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked_{false};
};

}  // namespace sga
