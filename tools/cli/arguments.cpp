/*
 * Splits command lines into words, converts text between UTF-8 and UTF-16, and reads numbers
 * strictly. Both SplitLine forms run through Split, which scans a line once from left to right and
 * keeps, for the current word, whether any of it was quoted, escaped or substituted. The
 * conversions do not fail: malformed input turns into U+FFFD. The number parsers do fail, and then
 * leave the caller's value as it was.
 */
#include "arguments.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace sgacli {

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Does the work of both SplitLine forms; with null variables, ${ is ordinary text. On false, words
// holds the words finished before the bad one.
bool Split(const std::string& line, const Variables* variables, std::vector<Word>* words, std::string* error) {
  words->clear();
  std::size_t i = 0;
  const std::size_t n = line.size();
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < n) {
    while (i < n && isBlank(line[i])) ++i;
    if (i >= n) break;
    Word word;
    bool literal = false;  // some of the word was quoted or escaped
    bool inQuotes = false;
    while (i < n && (inQuotes || !isBlank(line[i]))) {
      const char c = line[i];
      if (c == '\\') {
        if (i + 1 >= n) {
          *error = "a backslash ends the line";
          return false;
        }
        // There are no escape letters: \n gives the letter n. Both characters are consumed here,
        // so an escaped $ does not reach the variable branch below.
        word.text += line[i + 1];
        literal = true;
        i += 2;
      } else if (c == '"') {
        // Quotes may open and close within a word: a"b c"d is the single word ab cd.
        inQuotes = !inQuotes;
        literal = true;
        ++i;
      } else if (variables != nullptr && c == '$' && i + 1 < n && line[i + 1] == '{') {
        const std::size_t close = line.find('}', i + 2);
        if (close == std::string::npos) {
          *error = "a ${ is not closed";
          return false;
        }
        const std::string name = line.substr(i + 2, close - i - 2);
        if (!IsVariableName(name)) {
          *error = "'" + name + "' in ${...} is not a variable name";
          return false;
        }
        const auto found = variables->find(name);
        if (found == variables->end()) {
          *error = "no variable named " + name + " (let or --var sets one)";
          return false;
        }
        word.text += found->second;
        // Marks the word as literal, so a variable whose value is "null" does not become a null
        // text.
        literal = true;
        i = close + 1;
      } else {
        word.text += c;
        ++i;
      }
    }
    if (inQuotes) {
      *error = "a double quote is not closed";
      return false;
    }
    word.isNull = !literal && word.text == "null";
    words->push_back(std::move(word));
  }
  return true;
}

}  // namespace

bool SplitLine(const std::string& line, std::vector<Word>* words, std::string* error) {
  return Split(line, nullptr, words, error);
}

bool SplitLine(const std::string& line, const Variables& variables, std::vector<Word>* words, std::string* error) {
  return Split(line, &variables, words, error);
}

bool IsVariableName(const std::string& name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char c : name) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

std::u16string Utf16FromUtf8(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    char32_t cp = 0;
    std::size_t length = 0;
    if (lead < 0x80) {
      cp = lead;
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      cp = lead & 0x1F;
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      cp = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      cp = lead & 0x07;
      length = 4;
    }
    // The length is tested before the loop reads text[i + k]. A lead byte of 80 to C1 or F5 to FF
    // matched no branch, left length at 0 and fails here.
    bool valid = length != 0 && i + length <= n;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    if (valid && ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                  (cp >= 0xD800 && cp <= 0xDFFF))) {
      valid = false;
    }
    if (!valid) {
      // One byte is skipped, not the whole sequence, so that a good character after a broken one
      // survives: E2 82 41 gives U+FFFD twice, then A.
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Splits the value into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits
      // 0x3D give D83D and whose lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += length;
  }
  return out;
}

std::string Utf8FromUtf16(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a pair again: D83D DE00 is 0x10000 + 0xF400 + 0x200, or U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool ParseInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  // The end test refuses 12x and a text with a zero byte inside. 3000000000 fits a long long, so
  // the INT_MAX test is what refuses it.
  if (errno != 0 || end != text.c_str() + text.size() || number < INT_MIN || number > INT_MAX) return false;
  // strtoll skips leading blanks; a word with them was quoted on purpose.
  if (text[0] == ' ' || text[0] == '\t') return false;
  *value = static_cast<int>(number);
  return true;
}

bool ParseDouble(const std::string& text, double* value) {
  if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(text.c_str(), &end);
  // strtod also accepts inf and nan; isfinite turns them away.
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(number)) return false;
  *value = number;
  return true;
}

}  // namespace sgacli
