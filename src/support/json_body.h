// A request's JSON body written straight into text, byte for byte what
// WriteCompactJson writes for the same object (members in ascending byte
// order of their names, a later member of the same name replacing the
// earlier, no blanks, bytes of 128 and above unchanged, "\n" at the end),
// without building a value tree first: a request's body is a handful of
// strings and numbers, and the tree and its stream writer cost several times
// the writing itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

namespace sga {

class JsonBody {
public:
    void String(const char* name, const std::string& text);
    void Int(const char* name, int value);
    // Any other value (an object the application gave, a real number),
    // written by the compact writer itself.
    void Value(const char* name, const Json::Value& value);

    std::string Text() const;

private:
    void Put(const char* name, std::string encoded);
    // (name, the value's JSON text), in the order members were given.
    std::vector<std::pair<std::string, std::string>> members_;
};

// text as a JSON string literal, as the compact writer quotes it.
void AppendJsonString(const std::string& text, std::string* out);

}  // namespace sga
