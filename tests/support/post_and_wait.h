// One post through the transport's entry point and its outcome, for tests of
// the transport itself (operations are tested through their exports).
#pragma once

#include <chrono>
#include <string>

#include "api/net_mgr.h"
#include "support/wait.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"

namespace sgatest {

// Posts body (JSON) to url under event 5 and waits for the next result
// callback recorded by CallbackRecorder; an empty event when none came.
inline CallbackEvent PostAndWait(const std::string& url, const std::string& body = "{}\n",
                                 std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const std::size_t before = CallbackRecorder::Instance().Count();
    sga::HttpPost(&sga::Manager(), 5, url, body, sga::kContentJson);
    if (!CallbackRecorder::Instance().WaitForCount(before + 1, deadline)) return CallbackEvent{-1, -1, true, {}};
    return CallbackRecorder::Instance().Events()[before];
}

}  // namespace sgatest
