// Print control on the seal-management server: print records or a print
// count bound to a serial number, print counts, and print logs.
#include <climits>
#include <string>

#include "api/net_mgr.h"
#include "support/json_writer.h"
#include "support/text.h"
#include "operations/request_composer.h"

namespace sga {

namespace {

// A JSON value read as an int the way the JSON library converts it (null 0,
// true 1, false 0, a real cut toward zero), but without its exceptions: false
// for texts, arrays, objects and numbers outside the range of int.
bool IntFromJson(const Json::Value& value, int* out) {
    switch (value.type()) {
        case Json::nullValue: *out = 0; return true;
        case Json::booleanValue: *out = value.asBool() ? 1 : 0; return true;
        case Json::intValue: {
            const Json::LargestInt v = value.asLargestInt();
            if (v < INT_MIN || v > INT_MAX) return false;
            *out = static_cast<int>(v);
            return true;
        }
        case Json::uintValue: {
            const Json::LargestUInt v = value.asLargestUInt();
            if (v > static_cast<Json::LargestUInt>(INT_MAX)) return false;
            *out = static_cast<int>(v);
            return true;
        }
        case Json::realValue: {
            const double v = value.asDouble();
            // Also false for NaN, which fails both comparisons.
            if (!(v > static_cast<double>(INT_MIN) - 1.0 && v < static_cast<double>(INT_MAX) + 1.0)) return false;
            *out = static_cast<int>(v);
            return true;
        }
        default: return false;
    }
}

// printInfo as JSON; false when it does not parse (empty text included).
bool ParsePrintInfo(const std::string& text, Json::Value* value) {
    if (text.empty()) return false;
    return ParseJson(text, value);
}

struct PrintCountBySn {
    std::string sn;
    int printCount = 0;
};

// True when info asks for a print count bound to a serial number: an object
// whose "printCtrlFlag" reads as 1 and whose "sn" (a text) and "printCount"
// (a number) can be read. A flag that is a text, array or object counts as
// not 1. An "sn" that is not a text, or a "printCount" that is not a number
// in the range of int, cannot describe a count by serial number either: such
// an object is then forwarded whole as print records, as any other object.
bool ReadPrintCountBySn(const Json::Value& info, PrintCountBySn* out) {
    if (!info.isObject()) return false;
    int flag = 0;
    if (!IntFromJson(info.get("printCtrlFlag", Json::Value()), &flag) || flag != 1) return false;
    const Json::Value& sn = info.get("sn", Json::Value());
    if (sn.isString()) {
        out->sn = sn.asString();
    } else if (!sn.isNull()) {
        return false;
    }
    return IntFromJson(info.get("printCount", Json::Value()), &out->printCount);
}

bool IsNullOrEmpty(const SGA_WCHAR* text) { return text == nullptr || text[0] == 0; }

}  // namespace

// A null fileName or printInfo is read as empty text. A printInfo that
// parses to a text, number or boolean is forwarded as "prints" like an array:
// the library does not look into print records, the server judges them.
int CNetMgr::UploadPrintCtrlInfo(const SGA_WCHAR* fileHash, const SGA_WCHAR* fileName, const SGA_WCHAR* printInfo) {
    Json::Value info;
    const bool parsed = ParsePrintInfo(AnsiCopyOrEmpty(printInfo), &info);
    PrintCountBySn bySn;
    const bool bySerialNumber = parsed && ReadPrintCountBySn(info, &bySn);

    RequestComposer request(*this, bySerialNumber ? kEventUploadPrintCtrlInfoBySn : kEventUploadPrintCtrlInfo);
    request.RuleC().Token().Text("fileHash", fileHash).TextCopy("fileName", fileName);
    if (bySerialNumber) {
        request.String("sn", bySn.sn).Int("printCount", bySn.printCount);
    } else if (parsed) {
        // Print records carry the login certificate's name as their creator.
        request.String("createUser", request.Session().certCommonName).Member("prints", info);
    }
    return request.Post();
}

int CNetMgr::GetPrintCount(const SGA_WCHAR* printId) {
    return RequestComposer(*this, kEventGetPrintCount).RuleC().Token().Text("printId", printId).Post();
}

int CNetMgr::UpdatePrintInfo(const SGA_WCHAR* printId, int printCount) {
    return RequestComposer(*this, kEventUpdatePrintInfo).RuleC().Token().Text("printId", printId).Int("printCount", printCount).Post();
}

int CNetMgr::UploadPrintCtrlLog(const SGA_WCHAR* logBody) {
    if (IsNullOrEmpty(logBody)) return SGA_MISSING_ARGUMENT;
    // The application's record is the whole body, without even a token.
    return RequestComposer(*this, kEventUploadPrintCtrlLog).RuleC().RawJsonBody(AnsiCopyOrEmpty(logBody)).Post();
}

}  // namespace sga
