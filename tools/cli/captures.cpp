/*
 * Picks a value out of a parsed answer by a dotted path, and gives the text form of a value.
 * MemberAtPath walks down from the root one step at a time, holding a pointer into the tree, and
 * copies a value out only when the whole path was found. ValueText chooses the form by the JSON
 * type.
 */
#include "captures.h"

#include <cstdio>
#include <cstdlib>

namespace sgacli {

namespace {

bool IsIndex(const std::string& step) {
  // With at most nine digits the largest index is 999999999, which fits strtoul and the 32-bit
  // ArrayIndex without overflow.
  if (step.empty() || step.size() > 9) return false;
  for (char c : step) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool MemberAtPath(const Json::Value& root, const std::string& path, Json::Value* member, std::string* error) {
  if (path == ".") {
    *member = root;
    return true;
  }
  const Json::Value* at = &root;
  std::string walked;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = path.find('.', start);
    const std::string step = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Catches an empty path, a doubled dot as in a..b, and a dot at either end.
    if (step.empty()) {
      *error = "'" + path + "' has an empty step (write NAME.NAME or NAME.0)";
      return false;
    }
    const std::string where = walked.empty() ? "the answer" : "'" + walked + "'";
    walked += walked.empty() ? step : "." + step;
    if (at->isObject()) {
      if (!at->isMember(step)) {
        *error = where + " has no member '" + step + "'";
        return false;
      }
      // The isMember test above matters: the const operator[] gives a null value for a missing
      // name, which would look like a real null.
      at = &(*at)[step];
    } else if (at->isArray()) {
      if (!IsIndex(step)) {
        *error = where + " is an array: '" + step + "' is not an index";
        return false;
      }
      const Json::ArrayIndex index = static_cast<Json::ArrayIndex>(std::strtoul(step.c_str(), nullptr, 10));
      if (index >= at->size()) {
        *error = where + " has " + std::to_string(at->size()) + " entries, no entry " + step;
        return false;
      }
      at = &(*at)[index];
    } else {
      *error = where + " is not an object or array, so it has no '" + step + "'";
      return false;
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  *member = *at;
  return true;
}

std::string ValueText(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue: return std::string();
    case Json::stringValue: return value.asString();
    case Json::booleanValue: return value.asBool() ? "true" : "false";
    case Json::intValue: return std::to_string(value.asLargestInt());
    case Json::uintValue: return std::to_string(value.asLargestUInt());
    case Json::realValue: {
      const double number = value.asDouble();
      char buffer[64];
      // Stops at the first precision that reads back equal: 0.1 needs one digit, and 17 digits are
      // enough for every double.
      for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, number);
        if (std::strtod(buffer, nullptr) == number) break;
      }
      return buffer;
    }
    default: {
      Json::StreamWriterBuilder writer;
      writer["indentation"] = "";
      writer["emitUTF8"] = true;
      return Json::writeString(writer, value);
    }
  }
}

}  // namespace sgacli
