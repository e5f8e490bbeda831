#include "field_platform.h"

#include <json/json.h>

#include <utility>

#include "field_http.h"

namespace field {

Platform::Platform(std::string url, std::string caFile, std::string requestLog)
    : url_(std::move(url)), caFile_(std::move(caFile)), requestLog_(std::move(requestLog)), countsFrom_(requestLog_) {}

bool Platform::PostControl(const std::string& body, std::string* error) const {
    HttpCall call;
    call.method = "POST";
    call.url = url_ + "/sim/faults";
    call.body = body;
    call.contentType = "application/json";
    call.caFile = caFile_;
    const HttpReply reply = Http(call);
    if (reply.answered && reply.status == 200) return true;
    *error = "the simulator refused " + body + ": " + (reply.answered ? std::to_string(reply.status) : reply.error);
    return false;
}

bool Platform::SetFault(const std::string& path, const std::string& kinds, std::string* error) const {
    Json::Value body(Json::objectValue);
    body["path"] = path;
    body["fault"] = kinds;
    return PostControl(Json::FastWriter().write(body), error);
}

bool Platform::ClearFaults(std::string* error) const { return PostControl("{\"clear\":true}", error); }

void Platform::ClearCounts() { countsFrom_ = LogMark(requestLog_); }

// Each request handled is one line of the request log when its answer has
// gone: "POST /path ERRCODE (STATUS, cookie STATE)". A request carried out
// has errCode 0 and status 200.
PathCounts Platform::Counts(const std::string& path) const {
    PathCounts counts;
    for (const std::string& line : countsFrom_.LinesSince()) {
        const auto words = Words(line);
        if (words.size() < 4 || words[1] != path) continue;
        ++counts.requests;
        if (words[2] == "0" && words[3] == "(200,") ++counts.records;
    }
    return counts;
}

}  // namespace field
