/*
 * Takes a multipart/form-data request apart into its parts. ReadForm gets the boundary from the
 * request head's Content-Type, then walks the body from delimiter to delimiter with one moving
 * position; Header finds a line in the request head or in a part's head, and Parameter cuts a
 * quoted value out of it. Names stay percent-encoded as they came, so they compare equal to
 * FormQuoted(text), not to the raw text. A failed check ends the walk with a reason in *error.
 */
#include "support/form_reader.h"

#include <cstring>

namespace sgafuzz {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string text) {
    for (char& c : text) c = Lower(c);
    return text;
}

// The value of the first line of lines (CR LF separated) named name
// (lower case), without the name and the blanks after its colon.
bool Header(const std::string& lines, const std::string& name, std::string* value) {
    std::size_t start = 0;
    while (start <= lines.size()) {
        std::size_t end = lines.find("\r\n", start);
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(start, end - start);
        // The size test comes first so that indexing the colon's place stays inside the line.
        if (line.size() > name.size() && line[name.size()] == ':' && LowerCase(line.substr(0, name.size())) == name) {
            std::size_t from = name.size() + 1;
            while (from < line.size() && line[from] == ' ') ++from;
            *value = line.substr(from);
            return true;
        }
        start = end + 2;
    }
    return false;
}

// The quoted parameter `key="..."` of a Content-Disposition value.
bool Parameter(const std::string& disposition, const char* key, std::string* value) {
    // The leading "; " keeps a search for name from matching inside filename="...".
    const std::string marker = std::string("; ") + key + "=\"";
    const std::size_t at = disposition.find(marker);
    if (at == std::string::npos) return false;
    const std::size_t from = at + marker.size();
    // The first quote ends the value; FormQuoted writes a quote inside a name as %22, so it cannot
    // end one early.
    const std::size_t end = disposition.find('"', from);
    if (end == std::string::npos) return false;
    *value = disposition.substr(from, end - from);
    return true;
}

}  // namespace

std::string FormQuoted(const std::string& text) {
    std::string quoted;
    for (const char c : text) {
        if (c == '"') quoted += "%22";
        else if (c == '\r') quoted += "%0D";
        else if (c == '\n') quoted += "%0A";
        else quoted += c;
    }
    return quoted;
}

// On failure *parts still holds the parts read before the bad one.
bool ReadForm(const std::string& head, const std::string& body, std::vector<FormPart>* parts, std::string* error) {
    parts->clear();
    std::string type;
    // Skips the request line; a head without CR LF leaves nothing to search and so fails here.
    if (!Header(head.substr(head.find("\r\n") == std::string::npos ? head.size() : head.find("\r\n") + 2),
                "content-type", &type) ||
        LowerCase(type).rfind("multipart/form-data", 0) != 0) {
        *error = "no multipart/form-data Content-Type";
        return false;
    }
    // Only the search ignores case: the lowered copy has the same length, so the index also fits
    // type, where the boundary keeps its case.
    const std::size_t at = LowerCase(type).find("boundary=");
    if (at == std::string::npos) {
        *error = "no boundary";
        return false;
    }
    // For `multipart/form-data; boundary="X"; a=b` this leaves `"X"; a=b`, then `"X"`, then X.
    std::string boundary = type.substr(at + 9);
    boundary = boundary.substr(0, boundary.find(';'));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const std::string first = "--" + boundary + "\r\n";
    if (body.compare(0, first.size(), first) != 0) {
        *error = "the body does not start with the boundary";
        return false;
    }
    // The CR LF before a boundary belongs to the delimiter, so it never ends up in a part's data.
    const std::string delimiter = "\r\n--" + boundary;
    std::size_t position = first.size();
    for (;;) {
        const std::size_t end = body.find(delimiter, position);
        if (end == std::string::npos) {
            *error = "a part without its closing boundary";
            return false;
        }
        const std::string part = body.substr(position, end - position);
        const std::size_t headEnd = part.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            *error = "a part without a head";
            return false;
        }
        FormPart read;
        std::string disposition;
        const std::string lines = part.substr(0, headEnd);
        if (!Header(lines, "content-disposition", &disposition) || disposition.rfind("form-data", 0) != 0 ||
            !Parameter(disposition, "name", &read.name)) {
            *error = "a part without a form-data name: " + lines;
            return false;
        }
        read.hasFileName = Parameter(disposition, "filename", &read.fileName);
        read.data = part.substr(headEnd + 4);
        parts->push_back(std::move(read));
        position = end + delimiter.size();
        // The closing mark must also be the last bytes of the body; text after it is refused.
        if (body.compare(position, 4, "--\r\n") == 0 && position + 4 == body.size()) return true;
        if (body.compare(position, 2, "\r\n") != 0) {
            *error = "a boundary followed by neither a part nor the end";
            return false;
        }
        position += 2;
    }
}

}  // namespace sgafuzz
