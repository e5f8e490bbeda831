/*
 * Compares a file with a reference byte for byte, either as a whole or as a prefix whose remainder
 * may have to match a regular expression. Both files are read into memory, the offset of their
 * first difference is found, and the mode decides what that offset means. The verdict and a
 * message go into the FileCheck, and its JSON report repeats them beside sizes and offsets. Wrong
 * arguments make the call itself fail, whereas an unreadable file or a mismatch is a completed
 * check that did not pass.
 */
#include "file_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>

#include "arguments.h"

namespace sgacli {

namespace {

// The rest is shown in the report up to this size; a regular expression is
// matched against at most this much (std::regex recurses per character).
constexpr std::size_t kRestShown = 4096;
constexpr std::size_t kRestMatched = 65536;

bool ReadWhole(const std::string& path, std::string* bytes, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes->clear();
  char chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, n);
  // fread returns 0 at the end of the file and on an error alike, so ferror tells them apart, and
  // it must be asked before fclose. On Linux a folder can be opened this way and fails only here.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

// The offset of the first byte where a and b differ within their common
// length, or that length when one is the start of the other.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Json::Value has constructors for several integer types; where std::size_t is none of them
// exactly, passing it directly would be ambiguous.
Json::UInt64 Size(std::size_t n) { return static_cast<Json::UInt64>(n); }

}  // namespace

// False means the arguments were wrong, and *check is then untouched. After true the caller must
// still look at check->passed.
bool CheckFile(const std::string& file, const std::string& mode, const std::string& reference,
               const std::string* restPattern, FileCheck* check, std::string* error) {
  if (mode != "same" && mode != "prefix") {
    *error = "MODE must be same or prefix, not '" + mode + "'";
    return false;
  }
  if (mode == "same" && restPattern != nullptr) {
    *error = "a REST_PATTERN goes with prefix only";
    return false;
  }
  check->passed = false;
  check->report = Json::Value(Json::objectValue);
  Json::Value& report = check->report;
  report["file"] = file;
  report["reference"] = reference;
  report["mode"] = mode;

  std::string bytes;
  std::string expected;
  std::string readError;
  if (!ReadWhole(file, &bytes, &readError) || !ReadWhole(reference, &expected, &readError)) {
    check->message = readError;
  } else {
    report["size"] = Size(bytes.size());
    report["referenceSize"] = Size(expected.size());
    const std::size_t differ = FirstDifference(bytes, expected);
    if (mode == "same") {
      if (bytes == expected) {
        check->passed = true;
        check->message = "same " + std::to_string(bytes.size()) + " bytes";
      } else {
        report["firstDifference"] = Size(differ);
        check->message = bytes.size() == expected.size()
                             ? "the bytes differ from offset " + std::to_string(differ)
                             : "the sizes differ (" + std::to_string(bytes.size()) + " and " +
                                   std::to_string(expected.size()) + " bytes), the bytes from offset " +
                                   std::to_string(differ);
      }
    } else if (differ < expected.size()) {
      report["firstDifference"] = Size(differ);
      // With reference "abc", a file "ab" is called shorter, as it agrees up to its own end, while
      // "ax" is reported as differing from offset 1.
      check->message = bytes.size() < expected.size() && differ == bytes.size()
                           ? "the file is shorter than the reference (" + std::to_string(bytes.size()) + " of " +
                                 std::to_string(expected.size()) + " bytes)"
                           : "the file does not start with the reference: they differ from offset " +
                                 std::to_string(differ);
    } else {
      // Here the whole reference matched, so the offset is within the file. The rest may be empty,
      // and an empty reference makes the whole file the rest.
      const std::string rest = bytes.substr(expected.size());
      report["restSize"] = Size(rest.size());
      // Shown as text; bytes that are not UTF-8 become U+FFFD.
      if (rest.size() <= kRestShown) report["rest"] = Utf8FromUtf16(Utf16FromUtf8(rest));
      check->message = "starts with the " + std::to_string(expected.size()) + " bytes of the reference, then " +
                       std::to_string(rest.size()) + " more";
      check->passed = true;
      if (restPattern != nullptr) {
        // Taken back until the pattern has matched, so an oversized rest or an exception leaves
        // the check not passed.
        check->passed = false;
        if (rest.size() > kRestMatched) {
          check->message += ", too many to match against a pattern";
        } else {
          try {
            const std::regex pattern(*restPattern, std::regex::ECMAScript);
            // The pattern must cover the entire rest, line breaks included: "ok" does not match a
            // rest of "ok" plus a newline.
            check->passed = std::regex_match(rest, pattern);
            check->message += check->passed ? ", matching the pattern" : ", which do not match the pattern";
          } catch (const std::regex_error& e) {
            check->message = "REST_PATTERN is not a regular expression: " + std::string(e.what());
          }
        }
      }
    }
  }
  report["passed"] = check->passed;
  report["msg"] = check->message;
  return true;
}

}  // namespace sgacli
