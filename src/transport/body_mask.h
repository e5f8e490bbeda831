// Request bodies as they may appear in the log: credentials replaced by "***".
#pragma once

#include <string>

namespace sga {

// Replaces the value of every form parameter or JSON member named
// "project_secret", "projectSecret", "userpwd", "signPwd" or "token". The
// body's shape decides how it is read: JSON when it opens an object or an
// array after leading blanks, a form otherwise.
std::string MaskBody(const std::string& body);

}  // namespace sga
