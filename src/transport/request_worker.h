// The work of one request on its worker thread: at most two attempts (one
// for an upload), each on a pooled handle inside a transfer slot, and exactly
// one report to the host.
#pragma once

#include <memory>

#include "transport/request_task.h"

namespace sga {

void RunRequest(std::shared_ptr<RequestTask> task);

}  // namespace sga
