// The messages a failed request reports. They are the library's own Chinese
// texts, kept as UTF-16 so the application receives them intact whatever the
// ANSI code page; the log takes their ANSI form.
#pragma once

#include <string>

namespace sga {

constexpr int kErrorDownloadFile = 102;
constexpr int kErrorNoHandle = 103;
constexpr int kErrorNoThread = 104;

// The message for an HTTP-library result code; url and uploadPathText are
// ANSI text.
std::u16string FailureMessage(int code, const std::string& url, const std::string& uploadPathText);
std::u16string DownloadFileMessage();  // code 102
std::u16string NoHandleMessage();      // code 103
std::u16string NoThreadMessage();      // code 104

}  // namespace sga
