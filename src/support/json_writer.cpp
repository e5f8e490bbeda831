#include "support/json_writer.h"

#include <memory>
#include <sstream>

namespace sga {

namespace {

std::string WriteWithoutNewline(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    builder["commentStyle"] = "None";
    return Json::writeString(builder, value);
}

}  // namespace

std::string WriteCompactJson(const Json::Value& value) { return WriteWithoutNewline(value) + "\n"; }

bool ParseJson(const std::string& text, Json::Value* value) {
    // As strict as the classic reader: comments allowed, no trailing commas,
    // no byte-order mark, trailing text after the value ignored.
    Json::CharReaderBuilder builder;
    builder["allowTrailingCommas"] = false;
    builder["skipBom"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), value, &errors);
    } catch (const std::exception&) {
        // The reader throws on input nested deeper than its limit: that text
        // does not parse either.
        *value = Json::Value();
        return false;
    }
}

std::string ValueAsText(const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue: return std::string();
        case Json::stringValue: return value.asString();
        case Json::booleanValue: return value.asBool() ? "true" : "false";
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue: return value.asString();
        case Json::arrayValue:
        case Json::objectValue: return WriteWithoutNewline(value);
    }
    return std::string();
}

std::string MemberAsText(const Json::Value& object, const char* name) {
    if (!object.isObject()) return std::string();
    return ValueAsText(object[name]);
}

}  // namespace sga
