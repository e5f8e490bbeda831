#include "transport/curl_options.h"

#include <new>

namespace sga {

const char* ContentTypeLine(int contentKind) {
    switch (contentKind) {
        case 1: return "Content-Type: text / html";
        case 2: return "Content-Type: text / plain";
        case 3: return "Content-Type: text / xml";
        case 4: return "Content-Type: image / gif";
        case 5: return "Content-Type: image / jpeg";
        case 6: return "Content-Type: image / png";
        case 7: return "Content-Type: application / xml";
        case 8: return "Content-Type: application/json";
        case 9: return "Content-Type: application / octet - stream";
        case 10: return "Content-Type: multipart/form-data";
        default: return nullptr;
    }
}

HeaderList RequestHeaders(int contentKind) {
    const char* lines[] = {"Connection: Keep-Alive", "OrbisHttp: ver1", "Cache-Control: no-cache",
                           ContentTypeLine(contentKind)};
    HeaderList headers;
    for (const char* line : lines) {
        if (line == nullptr) continue;
        curl_slist* longer = curl_slist_append(headers.get(), line);
        if (longer == nullptr) throw std::bad_alloc();  // headers still owns the lines so far
        headers.release();
        headers.reset(longer);
    }
    return headers;
}

}  // namespace sga
