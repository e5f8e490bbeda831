// JSON text in and out, for the stage's programs (jsoncpp).
#pragma once

#include <json/json.h>

#include <sstream>
#include <string>

namespace field {

// The value of text; null when it does not parse.
inline Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::istringstream in(text);
    std::string errors;
    if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
    return value;
}

// One line, UTF-8 as it is.
inline std::string CompactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

}  // namespace field
