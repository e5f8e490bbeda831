// Signing on the server and the report of signatures made locally.
#include <climits>

#include "api/net_mgr.h"
#include "support/text.h"
#include "operations/request_composer.h"

namespace sga {

namespace {

// The decimal integer at the start of text, read the way atoi reads it:
// leading white space, an optional sign, then digits up to the first other
// character; 0 when there are no digits. A value beyond the range of int is
// clamped to INT_MIN or INT_MAX instead of overflowing.
int LeadingInteger(const std::string& text) {
    std::size_t i = 0;
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude as a negative number, whose range is the larger.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 - (text[i] - '0');
        if (value < static_cast<long long>(INT_MIN)) {
            return negative ? INT_MIN : INT_MAX;
        }
    }
    if (negative) return static_cast<int>(value);
    return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
}

}  // namespace

int CNetMgr::SignDocForSeal(int docId, int sealId, int signType, const SGA_WCHAR* email, const SGA_WCHAR* signPwd,
                            int posType, const SGA_WCHAR* posPage, double posX, double posY, const SGA_WCHAR* key) {
    return RequestComposer(*this, kEventSignDocForSeal)
        .RuleA(Endpoint::SignUrl, "/openapi/rest/countersign/signPdf")
        .Common()
        .Int("docId", docId)
        .Int("sealId", sealId)
        .Int("signType", signType)
        .TextUnlessEmpty("email", email)
        .TextMd5("signPwd", signPwd)
        .Int("posType", posType)
        .Text("posPage", posPage)
        .Real("posX", posX)
        .Real("posY", posY)
        .TextUnlessNull("key", key)
        .Post();
}

int CNetMgr::SignHash(const SGA_WCHAR* hash, const SGA_WCHAR* signPwd) {
    return RequestComposer(*this, kEventSignHash)
        .RuleA(Endpoint::SignHashUrl, "/openapi/rest/countersign/signHash")
        .Common()
        .Text("hash", hash)
        .TextMd5("signPwd", signPwd)
        .Post();
}

int CNetMgr::ReportSignResult(const SGA_WCHAR* timestamp, const SGA_WCHAR* docName, const SGA_WCHAR* docHash,
                              const SGA_WCHAR* docContent, const SGA_WCHAR* signInfo, const SGA_WCHAR* certId,
                              const SGA_WCHAR* sealId) {
    return RequestComposer(*this, kEventReportSignResult)
        .RuleA(Endpoint::SaveSignLogUrl, "/openapi/rest/countersign/save")
        .Common()
        .Text("timestamp", timestamp)
        .TextCopy("docName", docName)
        .Text("docHash", docHash)
        .Text("docContent", docContent)
        .Text("signInfo", signInfo)
        .Int("certId", LeadingInteger(AnsiFrom(certId)))
        .Text("sealId", sealId)
        .Post();
}

}  // namespace sga
