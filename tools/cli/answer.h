// How an outcome is shown: the answer pretty-printed when it is JSON, as
// it came otherwise, and whether it reports a failure.
#pragma once

#include <json/json.h>

#include <string>

#include "mailbox.h"

namespace sgacli {

struct ShownAnswer {
  std::string text;         // ready to print, ending in a line break
  bool isJson = false;
  Json::Value json;           // the answer read, when isJson
  bool reportsError = false;  // a JSON object whose "errCode" is present and not 0
};

ShownAnswer ShowAnswer(const std::u16string& text);

// JSON as answers are shown: members sorted, two blanks per level, text as
// UTF-8, ending in a line break.
std::string PrettyJson(const Json::Value& value);

// "event 5, error code 0" followed by the answer.
std::string FormatOutcome(const Outcome& outcome, ShownAnswer* shown);

}  // namespace sgacli
