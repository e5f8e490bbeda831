#include "transport/curl/curl_trace.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "support/ascii.h"

namespace sga {

namespace {

bool HeaderNamed(const std::string& line, const char* name) {
    const std::size_t length = std::strlen(name);
    return line.size() > length && StartsWithIgnoringCase(line, std::string_view(name, length)) && line[length] == ':';
}

int Trace(CURL*, curl_infotype type, char* data, size_t size, void*) {
    const char* mark = nullptr;
    switch (type) {
        case CURLINFO_TEXT: mark = "* "; break;
        case CURLINFO_HEADER_IN: mark = "< "; break;
        case CURLINFO_HEADER_OUT: mark = "> "; break;
        default: return 0;  // bodies and TLS data are never traced
    }
    std::string text(data, size);
    text = MaskUrlCredentials(type == CURLINFO_TEXT ? MaskTraceUserNotes(MaskTraceCookieNotes(text))
                                                    : MaskTraceHeaders(text));
    std::fprintf(stderr, "%s%s", mark, text.c_str());
    if (!text.empty() && text.back() != '\n') std::fputc('\n', stderr);
    return 0;
}

}  // namespace

std::string MaskTraceHeaders(const std::string& headers) {
    std::string out;
    std::size_t start = 0;
    while (start < headers.size()) {
        auto end = headers.find('\n', start);
        if (end == std::string::npos) end = headers.size();
        else ++end;
        std::string line = headers.substr(start, end - start);
        if (HeaderNamed(line, "Cookie") || HeaderNamed(line, "Set-Cookie") || HeaderNamed(line, "Authorization") ||
            HeaderNamed(line, "Proxy-Authorization")) {
            const auto colon = line.find(':');
            std::string ending;
            if (!line.empty() && line.back() == '\n') ending = line.size() > 1 && line[line.size() - 2] == '\r' ? "\r\n" : "\n";
            line = line.substr(0, colon + 1) + " ***" + ending;
        }
        out += line;
        start = end;
    }
    return out;
}

std::string MaskTraceCookieNotes(const std::string& text) {
    // The cookie engine notes each cookie as: Added cookie NAME="VALUE" for domain ...
    if (text.find("cookie") == std::string::npos) return text;
    std::string out;
    std::size_t at = 0;
    while (true) {
        const auto open = text.find("=\"", at);
        if (open == std::string::npos) break;
        const auto close = text.find('"', open + 2);
        if (close == std::string::npos) break;
        out += text.substr(at, open + 2 - at) + "***";
        at = close;
    }
    out += text.substr(at);
    return out;
}

std::string MaskTraceUserNotes(const std::string& text) {
    // Authentication is noted as: Proxy auth using Basic with user 'NAME'
    static constexpr std::string_view kUser = "with user '";
    const auto start = text.find(kUser);
    if (start == std::string::npos) return text;
    const auto name = start + kUser.size();
    const auto close = text.find('\'', name);
    if (close == std::string::npos) return text;
    return text.substr(0, name) + "***" + text.substr(close);
}

std::string MaskUrlCredentials(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const auto scheme = text.find("://", at);
        if (scheme == std::string::npos) break;
        const std::size_t authority = scheme + 3;
        // The authority ends at the path, a blank or a quote.
        std::size_t end = authority;
        while (end < text.size() && std::strchr("/?#'\" \t\r\n", text[end]) == nullptr) ++end;
        const auto mark = text.rfind('@', end == 0 ? 0 : end - 1);
        out.append(text, at, authority - at);
        if (mark != std::string::npos && mark >= authority && mark < end) {
            out += "***";
            at = mark;
        } else {
            at = authority;
        }
    }
    out.append(text, at, std::string::npos);
    return out;
}

bool TraceWanted(const char* setting) {
    if (setting != nullptr && std::strcmp(setting, "1") == 0) return true;
    if (setting != nullptr && std::strcmp(setting, "0") == 0) return false;
    return platform::HttpTraceOnByDefault();
}

bool TraceWanted() {
    std::string setting;
    return TraceWanted(platform::EnvironmentValue("SGA_HTTP_TRACE", &setting) ? setting.c_str() : nullptr) &&
           platform::HasStandardError();
}

void TraceNote(const std::string& text) { std::fprintf(stderr, "* %s\n", MaskUrlCredentials(text).c_str()); }

CURLcode InstallTrace(CURL* handle) {
    CURLcode code = curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &Trace);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    return code;
}

}  // namespace sga
