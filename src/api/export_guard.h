// No exception crosses the exported interface.
#pragma once

#include <exception>

namespace sga {

// Runs body and returns its result; on an exception, the operation's
// documented result instead.
template <class Body>
int Guarded(int onException, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return onException;
    }
}

template <class Body>
void GuardedVoid(Body body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace sga

#include "api/net_mgr.h"
#include "transport/events.h"
#include "transport/failure_messages.h"

namespace sga {

// For an operation that makes a request: on an exception (out of memory,
// say) the request could not be started, and the application hears so
// through its callback instead of waiting for an outcome that never comes.
template <class Body>
int GuardedRequest(int eventNumber, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        try {
            CNetMgr& manager = Manager();
            manager.OnRequestFailed(kErrorNoThread, NoThreadMessage(), eventNumber,
                                    manager.CurrentCallbackId());
        } catch (...) {
        }
        return 0;
    }
}

}  // namespace sga
