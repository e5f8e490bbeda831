// Turning command lines into export arguments: splitting a line into words,
// UTF-8 and UTF-16 conversions, and strict number parsing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sga.h"

namespace sgacli {

// One word of a command line. A bare `null` stands for a null text; quoting
// or escaping any of it (`"null"`, `\null`) makes it the four letters.
struct Word {
  std::string text;
  bool isNull = false;
};

// Splits a line the way a shell would for plain words: blanks separate
// words, double quotes group (and may be empty: `""` is an empty word), and
// a backslash takes the next character literally, inside quotes as well.
// Returns false with a message for an unterminated quote or a trailing
// backslash.
bool SplitLine(const std::string& line, std::vector<Word>* words, std::string* error);

// Script variables by name, as let and --var set them.
using Variables = std::map<std::string, std::string>;

// A letter or "_", then letters, digits and "_".
bool IsVariableName(const std::string& name);

// SplitLine that also replaces ${NAME}, in quotes or not, by the value of
// the variable NAME. The value joins the word as it is: blanks, quotes and
// backslashes in it neither split nor quote, and a value "null" is the text,
// not a null pointer. "\${" keeps the characters. An unknown name or an
// unclosed "${" is an error.
bool SplitLine(const std::string& line, const Variables& variables, std::vector<Word>* words, std::string* error);

// UTF-8 to UTF-16; a byte that does not start a valid sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(const std::string& text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(const std::u16string& text);

// A whole word as a 32-bit signed integer (decimal, optional sign).
bool ParseInt(const std::string& text, int* value);
// A whole word as a finite double.
bool ParseDouble(const std::string& text, double* value);

}  // namespace sgacli
