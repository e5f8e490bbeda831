// Socket readiness on Linux: epoll, woken through an eventfd.

#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/platform.h"

namespace sga::platform {

namespace {

class EpollPoller final : public SocketPoller {
public:
    EpollPoller(int epoll, int wake) : epoll_(epoll), wake_(wake) {}
    ~EpollPoller() override {
        if (epoll_ >= 0) ::close(epoll_);
        if (wake_ >= 0) ::close(wake_);
    }

    bool Watch(SocketHandle socket, bool read, bool write, bool watched) override {
        epoll_event event{};
        event.events = (read ? EPOLLIN : 0u) | (write ? EPOLLOUT : 0u);
        event.data.fd = static_cast<int>(socket);
        // The other operation when the caller's account was wrong. A wait in
        // progress sees every change.
        if (watched) {
            if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, event.data.fd, &event) != 0 && errno == ENOENT)
                ::epoll_ctl(epoll_, EPOLL_CTL_ADD, event.data.fd, &event);
            return true;
        }
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, event.data.fd, &event) != 0 && errno == EEXIST)
            ::epoll_ctl(epoll_, EPOLL_CTL_MOD, event.data.fd, &event);
        return true;
    }

    void Forget(SocketHandle socket) override {
        epoll_event unused{};
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, static_cast<int>(socket), &unused);
    }

    void Closed(SocketHandle) override {}

    bool FirstStepAtOnce() const override { return true; }

    bool Wait(int timeoutMillis, std::vector<SocketEvent>* events) override {
        events->clear();
        epoll_event ready[256];
        const int count = ::epoll_wait(epoll_, ready, 256, timeoutMillis);
        if (count < 0) return errno == EINTR;
        for (int i = 0; i < count; ++i) {
            if (ready[i].data.fd == wake_) {
                std::uint64_t value;
                while (::read(wake_, &value, sizeof value) < 0 && errno == EINTR) {
                }
                continue;
            }
            const std::uint32_t what = ready[i].events;
            // A peer that closed is read to its end, as any answer is: a
            // hang-up is no error of its own.
            events->push_back({ready[i].data.fd, (what & (EPOLLIN | EPOLLHUP)) != 0, (what & EPOLLOUT) != 0,
                               (what & EPOLLERR) != 0});
        }
        return true;
    }

    void Wake() override {
        const std::uint64_t one = 1;
        while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    void Abandon() override {
        ::close(epoll_);
        ::close(wake_);
        epoll_ = -1;
        wake_ = -1;
    }

private:
    int epoll_;
    int wake_;
};

}  // namespace

std::unique_ptr<SocketPoller> NewSocketPoller() {
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) return nullptr;
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wake;
    if (wake < 0 || ::epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &event) != 0) {
        if (wake >= 0) ::close(wake);
        ::close(epoll);
        return nullptr;
    }
    try {
        return std::make_unique<EpollPoller>(epoll, wake);
    } catch (...) {
        ::close(wake);
        ::close(epoll);
        return nullptr;
    }
}

}  // namespace sga::platform
