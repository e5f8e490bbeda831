#include "support/json_writer.h"

#include <memory>
#include <sstream>

namespace sga {

namespace {

// The settings are made once: building them is most of the cost of writing
// a small body. The builders are only read afterwards, from any thread, and
// never destroyed, since workers may still write and read while the process
// exits.
const Json::StreamWriterBuilder& CompactWriterBuilder() {
    static const Json::StreamWriterBuilder* const builder = [] {
        auto* made = new Json::StreamWriterBuilder();
        (*made)["indentation"] = "";
        (*made)["emitUTF8"] = true;
        (*made)["commentStyle"] = "None";
        return made;
    }();
    return *builder;
}

const Json::CharReaderBuilder& StrictReaderBuilder() {
    // As strict as the classic reader: comments allowed, no trailing commas,
    // no byte-order mark, trailing text after the value ignored.
    static const Json::CharReaderBuilder* const builder = [] {
        auto* made = new Json::CharReaderBuilder();
        (*made)["allowTrailingCommas"] = false;
        (*made)["skipBom"] = false;
        return made;
    }();
    return *builder;
}

std::string WriteWithoutNewline(const Json::Value& value) { return Json::writeString(CompactWriterBuilder(), value); }

}  // namespace

std::string WriteCompactJson(const Json::Value& value) { return WriteWithoutNewline(value) + "\n"; }

bool ParseJson(const std::string& text, Json::Value* value) {
    std::unique_ptr<Json::CharReader> reader(StrictReaderBuilder().newCharReader());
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
