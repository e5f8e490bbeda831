// Small pieces the tests of sga scripts share.
#pragma once

#include <string>
#include <vector>

#include <json/json.h>

#include "support/json_writer.h"
#include "support/loopback_server.h"

namespace sgatest {

// The script line that points the open-API host and port at server.
inline std::string InitUrlLine(const LoopbackServer& server) {
    return "set-init-url 127.0.0.1:" + std::to_string(server.Port()) + " 4\n";
}

// The requests server received for path, in order.
inline std::vector<RecordedRequest> RequestsTo(const LoopbackServer& server, const std::string& path) {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : server.Requests()) {
        if (request.path == path) found.push_back(request);
    }
    return found;
}

// A request body as JSON (null when it does not parse).
inline Json::Value ParseBody(const std::string& body) {
    Json::Value root;
    sga::ParseJson(body, &root);
    return root;
}

}  // namespace sgatest
