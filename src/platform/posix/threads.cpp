// Detached threads of the library (the loop, delivery, the cookie writer) and sleeping.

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

    // The library's threads take none of the signals meant for the process
    // as a whole: a peer closing its connection must not kill the process
    // with SIGPIPE (a library may not change the process's handlers), and a
    // signal meant for the application (Ctrl-C, a timer, a child's end) must
    // reach one of its own threads, whose blocking calls it interrupts, not
    // the loop or a delivery thread that lives as long as the process. The
    // new thread inherits the mask set here, so no such signal reaches it
    // in between. Every other signal stays deliverable: faults, and those a
    // runtime sends to one thread (a garbage collector stops the threads
    // that run its code in a callback with a signal of its own).
    sigset_t blocked, saved;
    sigemptyset(&blocked);
    for (int processWide : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGCHLD, SIGWINCH, SIGTSTP, SIGTTIN,
                            SIGTTOU})
        sigaddset(&blocked, processWide);
    pthread_sigmask(SIG_BLOCK, &blocked, &saved);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, ThreadMain, heapBody);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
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
