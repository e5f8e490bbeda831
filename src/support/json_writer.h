// Compact JSON for request bodies, and the JSON reader the library uses.
#pragma once

#include <string>

#include <json/json.h>

namespace sga {

// Members in ascending byte order of their names, no blanks, bytes of 128 and
// above written unchanged (ANSI text stays ANSI), and one "\n" at the end.
// Json::FastWriter would escape every such byte as \u, so it is not used.
std::string WriteCompactJson(const Json::Value& value);

// Parses text as JSON; false when it does not parse. Trailing text after the
// first value is ignored, as the classic reader does.
bool ParseJson(const std::string& text, Json::Value* value);

// A member read as text the way the classic value conversion does: strings
// as they are, null or missing as "", true/false as "true"/"false", numbers
// in their JSON form; arrays and objects as their compact JSON text.
std::string MemberAsText(const Json::Value& object, const char* name);
std::string ValueAsText(const Json::Value& value);

}  // namespace sga
