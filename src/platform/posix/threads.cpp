// Detached worker threads and sleeping.

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cxxabi.h>
#include <memory>
#include <new>
#include <utility>

#include "platform/platform.h"

namespace sga::platform {

namespace {

void* ThreadMain(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    // A peer closing its connection must not kill the process with SIGPIPE;
    // a library may not change the process's handlers, so the worker blocks
    // the signal for itself. SIGPIPE is sent to the thread whose write found
    // the connection closed, and this one has written nothing yet, so doing
    // it here (rather than around pthread_create, on the caller's thread)
    // leaves no gap and costs the caller nothing.
    sigset_t blockPipe;
    sigemptyset(&blockPipe);
    sigaddset(&blockPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blockPipe, nullptr);
    try {
        (*body)();
    } catch (abi::__forced_unwind&) {
        throw;  // thread cancellation must unwind to the end
    } catch (...) {
        // An exception leaving a thread would end the whole process; the
        // body reports its own outcome, so nothing is left to do here.
    }
    return nullptr;
}

}  // namespace

bool StartDetachedThread(std::function<void()> body) {
    if (!body) {
        return false;
    }
    std::function<void()>* heapBody = nullptr;
    try {
        heapBody = new std::function<void()>(std::move(body));
    } catch (const std::bad_alloc&) {
        return false;
    }

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete heapBody;
        return false;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);

    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, ThreadMain, heapBody);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete heapBody;
        return false;
    }
    return true;
}

void RegisterForkHandlers(void (*prepare)(), void (*parent)(), void (*child)()) {
    pthread_atfork(prepare, parent, child);
}

namespace {

void FreeBuffer(void* buffer) { delete[] static_cast<char*>(buffer); }

// One key for the life of the process; a key that cannot be made (the
// process ran out of keys) leaves the buffer to the thread alone.
struct BufferKey {
    pthread_key_t key{};
    bool made = pthread_key_create(&key, &FreeBuffer) == 0;
};

}  // namespace

void FreeAtThreadEnd(char* buffer) {
    static const BufferKey* const buffers = new BufferKey();
    if (buffers->made) pthread_setspecific(buffers->key, buffer);
}

void SleepMillis(int milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    timespec remaining{};
    remaining.tv_sec = milliseconds / 1000;
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

}  // namespace sga::platform
