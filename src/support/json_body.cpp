#include "support/json_body.h"

#include <algorithm>

#include "support/json_writer.h"

namespace sga {

void AppendJsonString(const std::string& text, std::string* out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out->push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out->append("\\\""); break;
            case '\\': out->append("\\\\"); break;
            case '\b': out->append("\\b"); break;
            case '\f': out->append("\\f"); break;
            case '\n': out->append("\\n"); break;
            case '\r': out->append("\\r"); break;
            case '\t': out->append("\\t"); break;
            default:
                if (byte < 0x20) {
                    out->append("\\u00");
                    out->push_back(kHex[byte >> 4]);
                    out->push_back(kHex[byte & 0xF]);
                } else {
                    out->push_back(c);  // bytes of 128 and above too: ANSI text stays ANSI
                }
        }
    }
    out->push_back('"');
}

void JsonBody::Put(const char* name, std::string encoded) {
    for (auto& member : members_) {
        if (member.first == name) {
            member.second = std::move(encoded);
            return;
        }
    }
    members_.emplace_back(name, std::move(encoded));
}

void JsonBody::String(const char* name, const std::string& text) {
    std::string encoded;
    encoded.reserve(text.size() + 2);
    AppendJsonString(text, &encoded);
    Put(name, std::move(encoded));
}

void JsonBody::Int(const char* name, int value) { Put(name, std::to_string(value)); }

void JsonBody::Value(const char* name, const Json::Value& value) {
    if (value.isString()) return String(name, value.asString());
    std::string text = WriteCompactJson(value);
    text.pop_back();  // its "\n"
    Put(name, std::move(text));
}

std::string JsonBody::Text() const {
    std::vector<const std::pair<std::string, std::string>*> order;
    order.reserve(members_.size());
    std::size_t length = 3;
    for (const auto& member : members_) {
        order.push_back(&member);
        length += member.first.size() + member.second.size() + 4;
    }
    // Byte order, as the value tree keeps its members.
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        return std::lexicographical_compare(a->first.begin(), a->first.end(), b->first.begin(), b->first.end(),
                                            [](char x, char y) {
                                                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                            });
    });
    std::string text;
    text.reserve(length);
    text.push_back('{');
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i != 0) text.push_back(',');
        AppendJsonString(order[i]->first, &text);
        text.push_back(':');
        text += order[i]->second;
    }
    text.append("}\n");
    return text;
}

}  // namespace sga
