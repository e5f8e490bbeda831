// Reads a multipart/form-data body back into its parts, as a server's form
// decoder would, so that a target can compare them with what it gave.
#pragma once

#include <string>
#include <vector>

namespace sgafuzz {

struct FormPart {
    std::string name;      // as the Content-Disposition line carries it
    bool hasFileName = false;
    std::string fileName;  // likewise
    std::string data;
};

// Parts of body under the boundary that the request head's Content-Type
// names; false (with the reason) when the body is not such a form.
bool ReadForm(const std::string& head, const std::string& body, std::vector<FormPart>* parts, std::string* error);

// A name or file name as a form carries it in a Content-Disposition line:
// '"', CR and LF percent-encoded, everything else as it is.
std::string FormQuoted(const std::string& text);

}  // namespace sgafuzz
