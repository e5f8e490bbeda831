#include "field_platform.h"

#include <json/json.h>

#include <utility>

#include "field_http.h"
#include "field_json.h"

namespace field {

namespace {

Json::Value GetCounts(const std::string& url, const std::string& caFile) {
    HttpCall call;
    call.url = url + "/sim/counts";
    call.caFile = caFile;
    const HttpReply reply = Http(call);
    const Json::Value answer = reply.status == 200 ? ParseJson(reply.body) : Json::Value();
    return answer.isObject() && answer["paths"].isObject() ? answer["paths"] : Json::Value();
}

}  // namespace

Platform::Platform(std::string url, std::string caFile, std::string requestLog)
    : url_(std::move(url)), caFile_(std::move(caFile)), requestLog_(std::move(requestLog)),
      countsPath_(GetCounts(url_, caFile_).isObject()), countsFrom_(requestLog_) {}

bool Platform::Post(const std::string& controlPath, const std::string& body, std::string* error) const {
    HttpCall call;
    call.method = "POST";
    call.url = url_ + controlPath;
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
    return Post("/sim/faults", CompactJson(body), error);
}

bool Platform::ClearFaults(std::string* error) const { return Post("/sim/faults", "{\"clear\":true}", error); }

bool Platform::ClearCounts(std::string* error) {
    countsFrom_ = LogMark(requestLog_);
    return !countsPath_ || Post("/sim/counts", "{\"clear\":true}", error);
}

PathCounts Platform::Counts(const std::string& path) const {
    PathCounts counts;
    if (countsPath_) {
        const Json::Value paths = GetCounts(url_, caFile_);
        counts.requests = paths[path]["requests"].asInt64();
        counts.records = paths[path]["records"].asInt64();
        return counts;
    }
    // Each request handled is one line of the request log when its answer
    // has gone: "POST /path ERRCODE (STATUS, cookie STATE)"; one carried
    // out has errCode 0 and status 200.
    for (const std::string& line : countsFrom_.LinesSince()) {
        const auto words = Words(line);
        if (words.size() < 4 || words[1] != path) continue;
        ++counts.requests;
        if (words[2] == "0" && words[3] == "(200,") ++counts.records;
    }
    return counts;
}

}  // namespace field
