// Documents sent to the servers as multipart forms: the document upload, the
// conversion to PDF, the generic file upload and the resources of a
// PostScript conversion. The transport streams every file from disk; nothing
// here reads a file whole.
#include <cstdio>
#include <mutex>
#include <string>

#include <json/json.h>

#include "api/net_mgr.h"
#include "operations/cache_file_name.h"
#include "platform/platform.h"
#include "support/digest.h"
#include "support/json_writer.h"
#include "support/log.h"
#include "support/text.h"
#include "operations/request_composer.h"

namespace sga {

namespace {

constexpr int kSendFileEmpty = SGA_FILE_EMPTY;
constexpr int kSendFileUnreadable = SGA_FILE_UNREADABLE;

// 0 when the file opens and is not empty, otherwise the refusal code. Only
// the end of the file is sought; nothing of it is read.
int CheckDocument(const std::u16string& widePath) {
    FILE* file = platform::OpenFileWide(widePath, "rb");
    if (file == nullptr) return kSendFileUnreadable;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::fclose(file);
    return size == 0 ? kSendFileEmpty : 0;
}

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A refused document: one log line naming it, its cache file and the code,
// and a copy kept under the cache file's name unless that name is taken.
void RecordRefusedDocument(const SGA_WCHAR* filePath, int result) {
    const std::u16string path = WideCopy(filePath);
    // One reading of the local time names both the hour's log file and the
    // cache file.
    const platform::LocalTime now = platform::NowLocal();
    const std::u16string folder = platform::TempFolderWide();
    const std::u16string cacheFile = CacheFileName(folder, now);
    {
        CLog& log = CLog::Instance();
        auto lock = log.Lock();
        log.OpenHourlyFileAt(now);
        const std::u16string message =
            WideFromUtf8("上传文件:") + path + WideFromUtf8(",缓存文件:") + cacheFile +
            WideFromUtf8(",ErrorCode:") + Ascii(std::to_string(result));
        log.Write(1, AnsiCopyOrEmpty(message.c_str()));
    }
    // Without a temporary folder the name would be relative to the current
    // directory; the copy is then left out, as a file that cannot be created.
    // Whether the copy succeeds is not looked at: an existing cache file of
    // the same name stays as it is.
    if (!folder.empty()) platform::CopyFileNoOverwrite(path, cacheFile);
}

// A member of the application's JSON object with whatever type it has there,
// or empty text when the object has no such member.
Json::Value MemberOrEmptyText(const Json::Value& object, const char* name) {
    if (object.isObject() && object.isMember(name)) return object[name];
    return Json::Value(std::string());
}

}  // namespace

int CNetMgr::SendFile(const SGA_WCHAR* docName, const SGA_WCHAR* filePath, int docType, int isRealSign,
                      const SGA_WCHAR* docComment) {
    // The URL comes first: an empty entry keeps the default path even when
    // the document is then refused.
    RequestComposer composer(*this, kEventSendFile);
    composer.RuleA(Endpoint::SaveFileUrl, "/openapi/rest/doc/add");
    const int refused = CheckDocument(WideCopy(filePath));
    if (refused != 0) {
        RecordRefusedDocument(filePath, refused);
        return refused;
    }
    return composer.Common()
        .Text("docName", docName)
        .String("docType", std::to_string(docType))
        .Int("isRealSign", isRealSign)
        .Text("docComment", docComment)
        .Upload(filePath)
        .Post();
}

int CNetMgr::Conv2PDF(const SGA_WCHAR* filePath, const SGA_WCHAR* docType) {
    return RequestComposer(*this, kEventConv2Pdf)
        .RuleB(Endpoint::ConvertDocUrl, BuiltinServer::Convert, 0, "/doc_conv_file.php")
        .Token()
        .EquipId()
        .Text("doctype", docType)
        .String("saveToDisk", "1")
        .Upload(filePath)
        .Post();
}

int CNetMgr::UpLoadFile(const SGA_WCHAR* url, const SGA_WCHAR* filePath, const SGA_WCHAR* fieldName,
                        const SGA_WCHAR* extraParam) {
    return RequestComposer(*this, kEventUpLoadFile)
        .RuleD(url)
        .Token()
        .Md5()
        .Text("extraParam", extraParam)
        .String("filemd5", Md5FileHexWide(WideCopy(filePath)))
        .Upload(filePath, AnsiCopyOrEmpty(fieldName))
        .Post();
}

int CNetMgr::UploadPSConvDepFiles(const SGA_WCHAR* jsonText, const SGA_WCHAR* baseDir) {
    if (jsonText == nullptr || jsonText[0] == 0 || baseDir == nullptr || baseDir[0] == 0) {
        return SGA_MISSING_ARGUMENT;
    }
    Json::Value parsed;
    if (!ParseJson(AnsiCopyOrEmpty(jsonText), &parsed)) return SGA_BAD_JSON;

    // The PS-conversion page sits beside the document-conversion page.
    std::string psConversionUrl;
    {
        std::lock_guard<std::mutex> lock(psConversionMutex_);
        psConversionUrl_.clear();
        const std::string convertUrl = settings().Get(Endpoint::ConvertDocUrl);
        const std::size_t slash = convertUrl.rfind('/');
        if (slash != std::string::npos) psConversionUrl_ = convertUrl.substr(0, slash) + "/ps_conv.php";
        psConversionUrl = psConversionUrl_;
    }
    return RequestComposer(*this, kEventUploadPsConvDepFiles)
        .RuleBValue(psConversionUrl, BuiltinServer::Convert, 0, "/ps_conv.php")
        .Member("ps_file", MemberOrEmptyText(parsed, "ps_file"))
        .Member("res_file", MemberOrEmptyText(parsed, "res_file"))
        .Upload(baseDir)
        .Post();
}

}  // namespace sga
