/*
 * Joins libcurl's event interface to epoll. While a multi call runs, libcurl calls back with the
 * sockets and the timer it wants, and the callbacks bring the epoll set and the deadline in line.
 * A pass takes its wait from WaitMillis, gives the events to Drive and then picks up finished
 * transfers with CollectEnded. Nothing here locks, so the multi handle must be used by one thread
 * at a time; WakeLoop leaves it alone and can be called from other threads.
 */
#include "multi_loop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace bench {

namespace {

// known is the pointer assigned to the socket: null the first time, then the loop's address, which
// serves only as a mark that epoll has the socket and needs MOD instead of ADD.
int OnSocket(CURL*, curl_socket_t socket, int what, void* loopPointer, void* known) {
    Loop& loop = *static_cast<Loop*>(loopPointer);
    if (what == CURL_POLL_REMOVE) {
        epoll_ctl(loop.epoll, EPOLL_CTL_DEL, socket, nullptr);
        curl_multi_assign(loop.multi, socket, nullptr);
        return 0;
    }
    epoll_event event{};
    event.data.fd = socket;
    if (what & CURL_POLL_IN) event.events |= EPOLLIN;
    if (what & CURL_POLL_OUT) event.events |= EPOLLOUT;
    if (known != nullptr) {
        epoll_ctl(loop.epoll, EPOLL_CTL_MOD, socket, &event);
    } else {
        epoll_ctl(loop.epoll, EPOLL_CTL_ADD, socket, &event);
        curl_multi_assign(loop.multi, socket, &loop);
    }
    return 0;
}

// -1 from libcurl removes the timer; 0 makes it due at once.
int OnTimer(CURLM*, long milliseconds, void* loopPointer) {
    Loop& loop = *static_cast<Loop*>(loopPointer);
    loop.timerSet = milliseconds >= 0;
    if (loop.timerSet) loop.deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    return 0;
}

}  // namespace

void OpenLoop(Loop& loop, long maxConnects, bool wakeable) {
    loop.epoll = epoll_create1(EPOLL_CLOEXEC);
    if (wakeable) {
        loop.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = loop.wake;
        epoll_ctl(loop.epoll, EPOLL_CTL_ADD, loop.wake, &event);
    }
    loop.multi = curl_multi_init();
    curl_multi_setopt(loop.multi, CURLMOPT_SOCKETFUNCTION, &OnSocket);
    curl_multi_setopt(loop.multi, CURLMOPT_SOCKETDATA, &loop);
    curl_multi_setopt(loop.multi, CURLMOPT_TIMERFUNCTION, &OnTimer);
    curl_multi_setopt(loop.multi, CURLMOPT_TIMERDATA, &loop);
    curl_multi_setopt(loop.multi, CURLMOPT_MAXCONNECTS, maxConnects);
}

void CloseLoop(Loop& loop) {
    // Goes before the epoll set is closed, since closing connections may still call OnSocket.
    curl_multi_cleanup(loop.multi);
    close(loop.epoll);
    if (loop.wake >= 0) close(loop.wake);
}

void WakeLoop(Loop& loop) {
    const std::uint64_t one = 1;
    if (write(loop.wake, &one, sizeof one) < 0) return;  // already awake enough: the counter is full
    ++loop.wakes;
}

int WaitMillis(const Loop& loop, int wait) {
    if (!loop.timerSet) return wait;
    // Rounds down: 2.7 ms left gives a wait of 2. The loop may wake early; Drive then leaves the
    // timer set for a later pass.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(loop.deadline - Clock::now());
    const int due = static_cast<int>(std::max<long long>(0, left.count()));
    return wait < 0 || due < wait ? due : wait;
}

void Drive(Loop& loop, const epoll_event* events, int ready) {
    int running = 0;
    for (int i = 0; i < ready; ++i) {
        if (events[i].data.fd == loop.wake) {
            std::uint64_t wakes = 0;
            if (read(loop.wake, &wakes, sizeof wakes) < 0) wakes = 0;
            continue;
        }
        int mask = 0;
        // A hang-up is passed on as readable, so that libcurl reads and finds the end itself.
        if (events[i].events & (EPOLLIN | EPOLLHUP)) mask |= CURL_CSELECT_IN;
        if (events[i].events & EPOLLOUT) mask |= CURL_CSELECT_OUT;
        if (events[i].events & EPOLLERR) mask |= CURL_CSELECT_ERR;
        curl_multi_socket_action(loop.multi, events[i].data.fd, mask, &running);
    }
    if (loop.timerSet && Clock::now() >= loop.deadline) {
        // Cleared before the call, because OnTimer may set a new timer during it, which clearing
        // afterwards would lose.
        loop.timerSet = false;
        curl_multi_socket_action(loop.multi, CURL_SOCKET_TIMEOUT, 0, &running);
    }
}

void CollectEnded(Loop& loop, RequestHandles& handles, std::vector<Slot*>* ended) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(loop.multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // Handle and result are copied out first: the message is no longer valid once its handle
        // is removed.
        CURL* handle = message->easy_handle;
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(loop.multi, handle);
        Slot* slot = RequestHandles::SlotOf(handle);
        handles.End(slot, result);
        ended->push_back(slot);
    }
}

}  // namespace bench
