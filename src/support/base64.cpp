#include "support/base64.h"

namespace sga {

namespace {

// Value of a character of the standard alphabet, or -1 for any other byte.
// Written out rather than taken from <cctype> so that no locale can widen
// what counts as a letter or a digit.
int AlphabetIndex(char ch) {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned int group[4];
    int filled = 0;
    for (char ch : text) {
        // "=" has no value in the alphabet, so padding ends the input too.
        const int value = AlphabetIndex(ch);
        if (value < 0) {
            break;
        }
        group[filled++] = static_cast<unsigned int>(value);
        if (filled == 4) {
            out.push_back(static_cast<char>(((group[0] << 2) | (group[1] >> 4)) & 0xff));
            out.push_back(static_cast<char>((((group[1] & 0x0f) << 4) | (group[2] >> 2)) & 0xff));
            out.push_back(static_cast<char>((((group[2] & 0x03) << 6) | group[3]) & 0xff));
            filled = 0;
        }
    }
    // An unfinished group of 2 or 3 characters still carries 1 or 2 whole
    // bytes; a single character carries none.
    if (filled >= 2) {
        out.push_back(static_cast<char>(((group[0] << 2) | (group[1] >> 4)) & 0xff));
    }
    if (filled == 3) {
        out.push_back(static_cast<char>((((group[1] & 0x0f) << 4) | (group[2] >> 2)) & 0xff));
    }
    return out;
}

}  // namespace sga
