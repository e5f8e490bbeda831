/*
 * Turns the text of an outcome into printable form and decides whether it reports a failure.
 * ShowAnswer converts the text to UTF-8 and tries it as JSON: an object or array is reprinted by
 * PrettyJson, other text goes out as it came. FormatOutcome puts the event and code in front and
 * hands the ShownAnswer back, so a caller can use the parsed JSON without parsing again.
 */
#include "answer.h"

#include <json/json.h>

#include <memory>
#include <sstream>

#include "arguments.h"

namespace sgacli {

namespace {

// errCode 0 (as a number or the text "0") and null mean success; anything
// else is a failure.
bool IsErrorCode(const Json::Value& code) {
  if (code.isNull()) return false;
  if (code.isBool()) return code.asBool();
  if (code.isIntegral()) return code.isInt64() ? code.asInt64() != 0 : code.asUInt64() != 0;
  if (code.isDouble()) return code.asDouble() != 0.0;
  if (code.isString()) {
    return code.asString() != "0";
  }
  return true;
}

}  // namespace

std::string PrettyJson(const Json::Value& value) {
  Json::StreamWriterBuilder writerBuilder;
  writerBuilder["indentation"] = "  ";
  writerBuilder["emitUTF8"] = true;
  writerBuilder["precision"] = 15;
  return Json::writeString(writerBuilder, value) + "\n";
}

ShownAnswer ShowAnswer(const std::u16string& text) {
  ShownAnswer shown;
  const std::string utf8 = Utf8FromUtf16(text);
  Json::CharReaderBuilder readerBuilder;
  readerBuilder["failIfExtra"] = true;
  readerBuilder["allowComments"] = false;
  std::unique_ptr<Json::CharReader> reader(readerBuilder.newCharReader());
  Json::Value root;
  std::string errors;
  // A bare 12 or "ok" parses too, but is shown as it came and leaves isJson false.
  if (!utf8.empty() && reader->parse(utf8.data(), utf8.data() + utf8.size(), &root, &errors) &&
      (root.isObject() || root.isArray())) {
    shown.text = PrettyJson(root);
    shown.isJson = true;
    shown.json = root;
    // isObject and isMember come first: operator[] on a non-const object would add a missing
    // member.
    shown.reportsError = root.isObject() && root.isMember("errCode") && IsErrorCode(root["errCode"]);
    return shown;
  }
  shown.text = utf8;
  if (shown.text.empty() || shown.text.back() != '\n') shown.text += '\n';
  return shown;
}

std::string FormatOutcome(const Outcome& outcome, ShownAnswer* shown) {
  std::ostringstream out;
  out << "event " << outcome.event << ", error code " << outcome.code << "\n";
  if (outcome.textIsNull) {
    *shown = ShownAnswer();
    out << "(no text)\n";
  } else {
    *shown = ShowAnswer(outcome.text);
    out << shown->text;
  }
  return out.str();
}

}  // namespace sgacli
