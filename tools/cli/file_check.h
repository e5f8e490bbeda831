// check-file: compares a local file, typically a download, with a
// reference file, so that a script can show that the bytes came through.
#pragma once

#include <json/json.h>

#include <string>

namespace sgacli {

struct FileCheck {
  bool passed = false;
  std::string message;  // what matched, or what did not
  Json::Value report;   // shown like an answer, and what let reads next
};

// mode "same": file holds exactly the bytes of reference. mode "prefix":
// file starts with the bytes of reference; when restPattern is given, the
// bytes after them must match it whole (an ECMAScript regular expression).
// False with *error for a mode that is neither.
bool CheckFile(const std::string& file, const std::string& mode, const std::string& reference,
               const std::string* restPattern, FileCheck* check, std::string* error);

}  // namespace sgacli
