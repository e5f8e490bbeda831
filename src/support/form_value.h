// Values inside form-encoded bodies.
#pragma once

#include <string>

namespace sga {

// A value may not add or change fields: "%", "&", "+" and "=" become %25,
// %26, %2B and %3D; every other byte stays as it is.
std::string EscapeFormValue(const std::string& value);
// Every byte but an ASCII letter or digit becomes "%" and two uppercase
// hexadecimal digits (the certificate login).
std::string PercentEncodeAll(const std::string& value);

}  // namespace sga
