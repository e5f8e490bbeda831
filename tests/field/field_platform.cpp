/*
 * Drives the simulator through its control paths, with one HTTP request for each call and no
 * answer remembered between calls. Changes go through Post and report failure as false with a
 * reason, while Counts reads a JSON answer and reports failure within the counts themselves.
 */
#include "field_platform.h"

#include <json/json.h>

#include <utility>

#include "field_http.h"
#include "field_json.h"

namespace field {

Platform::Platform(std::string url, std::string caFile) : url_(std::move(url)), caFile_(std::move(caFile)) {}

bool Platform::Post(const std::string& controlPath, const std::string& body, std::string* error) const {
    HttpCall call;
    call.method = "POST";
    call.url = url_ + controlPath;
    call.body = body;
    call.contentType = "application/json";
    call.caFile = caFile_;
    const HttpReply reply = Http(call);
    // Nothing but 200 is success. On failure error must point to a string; it quotes the status
    // when one came, libcurl's message otherwise.
    if (reply.answered && reply.status == 200) return true;
    *error = "the simulator refused " + body + ": " + (reply.answered ? std::to_string(reply.status) : reply.error);
    return false;
}

bool Platform::SetFault(const std::string& path, const std::string& kinds, std::string* error) const {
    Json::Value body(Json::objectValue);
    body["path"] = path;
    body["fault"] = kinds;
    return Post("/sim/faults", CompactJson(body), error);
}

bool Platform::ClearFaults(std::string* error) const { return Post("/sim/faults", "{\"clear\":true}", error); }

bool Platform::ClearCounts(std::string* error) const { return Post("/sim/counts", "{\"clear\":true}", error); }

PathCounts Platform::Counts(const std::string& path) const {
    HttpCall call;
    call.url = url_ + "/sim/counts";
    call.caFile = caFile_;
    const HttpReply reply = Http(call);
    // Any other status, or text that does not parse, becomes a null value and ends in the -1
    // counts below, which sets a failed query apart from a path with 0 requests.
    const Json::Value answer = reply.status == 200 ? ParseJson(reply.body) : Json::Value();
    PathCounts counts;
    if (!answer.isObject() || !answer["paths"].isObject()) {
        counts.requests = counts.records = -1;  // shown, and never what a row expects
        return counts;
    }
    const Json::Value& one = answer["paths"][path];
    if (!one.isObject()) return counts;  // nothing arrived there
    counts.requests = one["requests"].asInt64();
    counts.records = one["records"].asInt64();
    return counts;
}

}  // namespace field
