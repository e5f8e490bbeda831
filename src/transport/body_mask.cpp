#include "transport/body_mask.h"

#include <array>
#include <cstring>

namespace sga {

namespace {

constexpr std::array<const char*, 5> kSecretNames = {"project_secret", "projectSecret", "userpwd", "signPwd", "token"};

bool IsSecretName(const std::string& name) {
    for (const char* secret : kSecretNames) {
        if (name == secret) return true;
    }
    return false;
}

// Form bodies: name=value pairs joined by "&".
std::string MaskForm(const std::string& body) {
    std::string out;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        const auto equals = pair.find('=');
        if (equals != std::string::npos && IsSecretName(pair.substr(0, equals))) {
            out += pair.substr(0, equals + 1) + "***";
        } else {
            out += pair;
        }
        if (end == body.size()) break;
        out += '&';
        start = end + 1;
    }
    return out;
}

// End of the JSON string whose opening quote is at open (index of the
// closing quote), or npos.
std::size_t StringEnd(const std::string& text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return std::string::npos;
}

// JSON bodies: every string that is followed by ":" is a member name; a
// secret member's value (string or scalar) becomes "***".
std::string MaskJson(const std::string& body) {
    std::string out;
    std::size_t i = 0;
    while (i < body.size()) {
        if (body[i] != '"') {
            out += body[i++];
            continue;
        }
        const std::size_t close = StringEnd(body, i);
        if (close == std::string::npos) {
            out += body.substr(i);
            break;
        }
        const std::string name = body.substr(i + 1, close - i - 1);
        out += body.substr(i, close - i + 1);
        i = close + 1;
        std::size_t j = i;
        while (j < body.size() && (body[j] == ' ' || body[j] == '\t' || body[j] == '\r' || body[j] == '\n')) ++j;
        if (j >= body.size() || body[j] != ':' || !IsSecretName(name)) continue;
        ++j;
        while (j < body.size() && (body[j] == ' ' || body[j] == '\t' || body[j] == '\r' || body[j] == '\n')) ++j;
        out += body.substr(i, j - i);
        if (j < body.size() && body[j] == '"') {
            const std::size_t valueEnd = StringEnd(body, j);
            out += "\"***\"";
            i = valueEnd == std::string::npos ? body.size() : valueEnd + 1;
        } else {
            std::size_t k = j;
            while (k < body.size() && body[k] != ',' && body[k] != '}' && body[k] != ']') ++k;
            out += "\"***\"";
            i = k;
        }
    }
    return out;
}

}  // namespace

std::string MaskBody(const std::string& body) {
    std::size_t first = 0;
    while (first < body.size() && (body[first] == ' ' || body[first] == '\t' || body[first] == '\r' || body[first] == '\n'))
        ++first;
    if (first < body.size() && (body[first] == '{' || body[first] == '[')) return MaskJson(body);
    return MaskForm(body);
}

}  // namespace sga
