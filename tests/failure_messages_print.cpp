// Prints the message the library delivers with each failure code named on
// the command line, one line each: "CODE<TAB>MESSAGE", the message in UTF-8
// with its line breaks written as \n. "42u" is code 42 of an upload; "%s"
// stands for the URL and the upload file. tests/docs_examples_check.sh
// compares the reference's table of codes with it.
#include <cstdio>
#include <string>

#include "support/text.h"
#include "transport/failure_messages.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool upload = !arg.empty() && arg.back() == 'u';
        const int code = std::stoi(upload ? arg.substr(0, arg.size() - 1) : arg);
        std::u16string message;
        switch (code) {
            case sga::kErrorDownloadFile: message = sga::DownloadFileMessage(); break;
            case sga::kErrorNoHandle: message = sga::NoHandleMessage(); break;
            case sga::kErrorNoThread: message = sga::NoThreadMessage(); break;
            default: message = sga::FailureMessage(code, "%s", upload || code == 26 ? "%s" : ""); break;
        }
        std::string text;
        for (const char c : sga::ToUtf8Copy(sga::ApplicationText(message)).value_or("")) {
            if (c == '\n') {
                text += "\\n";
            } else {
                text += c;
            }
        }
        std::printf("%s\t%s\n", arg.c_str(), text.c_str());
    }
    return 0;
}
