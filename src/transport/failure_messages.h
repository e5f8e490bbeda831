// The messages a failed request reports, as ANSI text.
#pragma once

#include <string>

namespace sga {

constexpr int kErrorDownloadFile = 102;
constexpr int kErrorNoHandle = 103;
constexpr int kErrorNoThread = 104;

// The message for an HTTP-library result code.
std::string FailureMessage(int code, const std::string& url, const std::string& uploadPathText);
std::string DownloadFileMessage();   // code 102
std::string NoHandleMessage();       // code 103
std::string NoThreadMessage();       // code 104

}  // namespace sga
