#include "transport/body_mask.h"

#include <array>
#include <string_view>

namespace sga {

namespace {

constexpr std::array<std::string_view, 5> kSecretNames = {"project_secret", "projectSecret", "userpwd", "signPwd",
                                                          "token"};
constexpr std::string_view kMask = "***";

bool IsSecretName(std::string_view name) {
    for (std::string_view secret : kSecretNames) {
        if (name == secret) return true;
    }
    return false;
}

// JSON's blanks; the form masker skips the same ones around a name.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- Form bodies: name=value pairs joined by "&" ----

// A name as a form decoder on the server reads it ("+" a blank, "%XX" a
// byte), without the blanks around it, so that no spelling of a secret
// name slips through.
std::string DecodedFormName(std::string_view raw) {
    while (!raw.empty() && IsBlank(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && IsBlank(raw.back())) raw.remove_suffix(1);
    std::string name;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
            name += ' ';
        } else if (raw[i] == '%' && i + 2 < raw.size() && HexValue(raw[i + 1]) >= 0 && HexValue(raw[i + 2]) >= 0) {
            name += static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
            i += 2;
        } else {
            name += raw[i];
        }
    }
    return name;
}

std::string MaskForm(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (;;) {
        const std::size_t end = body.find('&');
        const std::string_view pair = body.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && IsSecretName(DecodedFormName(pair.substr(0, equals)))) {
            out.append(pair.substr(0, equals + 1));
            out.append(kMask);
        } else {
            out.append(pair);
        }
        if (end == std::string_view::npos) break;
        out += '&';
        body.remove_prefix(end + 1);
    }
    return out;
}

// ---- JSON bodies ----

// Index just past the JSON string whose opening quote is at open; the end
// of the text when the string is not closed.
std::size_t StringEnd(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

// The text of a JSON string (quotes excluded) with its escapes read, so
// that "tok\u0065n" is known as token. Code points beyond one byte only
// need to differ from the ASCII names, so they are kept as a marker.
std::string DecodedJsonString(std::string_view quoted) {
    std::string text;
    const std::size_t last = quoted.size() >= 2 && quoted.back() == '"' ? quoted.size() - 1 : quoted.size();
    for (std::size_t i = 1; i < last; ++i) {
        if (quoted[i] != '\\' || i + 1 >= last) {
            text += quoted[i];
            continue;
        }
        const char escaped = quoted[++i];
        switch (escaped) {
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'u': {
                unsigned value = 0;
                std::size_t digits = 0;
                while (digits < 4 && i + 1 < last && HexValue(quoted[i + 1]) >= 0) {
                    value = value * 16 + static_cast<unsigned>(HexValue(quoted[++i]));
                    ++digits;
                }
                text += value < 0x80 ? static_cast<char>(value) : '\x80';
                break;
            }
            default: text += escaped; break;  // \" \\ \/ and anything else as itself
        }
    }
    return text;
}

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    return i;
}

// Index just past the JSON value that starts at i: a string, an object or
// an array with everything nested in it, or a scalar up to the next ",",
// "}" or "]". Unclosed values run to the end of the text.
std::size_t ValueEnd(std::string_view text, std::size_t i) {
    if (i >= text.size()) return i;
    if (text[i] == '"') return StringEnd(text, i);
    if (text[i] == '{' || text[i] == '[') {
        int depth = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '"') {
                i = StringEnd(text, i);
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return i + 1;
            ++i;
        }
        return i;
    }
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
    return i;
}

// Every string followed by ":" is a member name; a secret member's whole
// value (string, number, object or array) becomes "***". Members nested at
// any depth are found, since the scan reads every string in turn.
std::string MaskJson(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    std::size_t i = 0;
    while (i < body.size()) {
        if (body[i] != '"') {
            out += body[i++];
            continue;
        }
        const std::size_t close = StringEnd(body, i);
        const std::string_view quoted = body.substr(i, close - i);
        out.append(quoted);
        i = close;
        std::size_t colon = SkipBlanks(body, i);
        if (colon >= body.size() || body[colon] != ':' || !IsSecretName(DecodedJsonString(quoted))) continue;
        const std::size_t value = SkipBlanks(body, colon + 1);
        out.append(body.substr(i, value - i));
        out += '"';
        out.append(kMask);
        out += '"';
        i = ValueEnd(body, value);
    }
    return out;
}

}  // namespace

std::string MaskBody(const std::string& body) {
    // A body is masked by its shape, whatever the operation: JSON when its
    // first character after blanks opens an object or array, otherwise read
    // as a form (a text that is neither holds no name=value pair of a
    // secret and comes out unchanged).
    const std::size_t first = SkipBlanks(body, 0);
    if (first < body.size() && (body[first] == '{' || body[first] == '[')) return MaskJson(body);
    return MaskForm(body);
}

}  // namespace sga
