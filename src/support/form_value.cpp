#include "support/form_value.h"

namespace sga {

namespace {

void AppendEscaped(std::string* out, unsigned char byte) {
    static const char kHex[] = "0123456789ABCDEF";
    *out += '%';
    *out += kHex[byte >> 4];
    *out += kHex[byte & 0x0F];
}

}  // namespace

std::string EscapeFormValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '%' || c == '&' || c == '+' || c == '=') AppendEscaped(&out, static_cast<unsigned char>(c));
        else out += c;
    }
    return out;
}

std::string PercentEncodeAll(const std::string& value) {
    std::string out;
    out.reserve(value.size() * 3);
    for (const char c : value) {
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool alphanumeric = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        if (alphanumeric) out += c;
        else AppendEscaped(&out, byte);
    }
    return out;
}

}  // namespace sga
