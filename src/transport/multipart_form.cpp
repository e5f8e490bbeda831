#include "transport/multipart_form.h"

#include <memory>
#include <new>
#include <string>

#include "platform/platform.h"
#include "support/json_writer.h"
#include "support/text.h"
#include "transport/events.h"

namespace sga {

namespace {

// A member's value as a part's text. Strings, booleans and null convert as
// the JSON library converts them; a number, array or object is sent as its
// JSON text, so nothing the application gave is silently dropped.
std::string PartText(const Json::Value& body, const char* name) { return MemberAsText(body, name); }

void AddText(curl_mime* form, const char* name, const std::string& value) {
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, name);
    curl_mime_data(part, value.data(), value.size());
}

// The separator is looked for in the UTF-16 form: in a double-byte ANSI page
// the second byte of a character may be the byte of a backslash.
std::string BaseName(const std::string& ansiPath) {
    const std::u16string wide = WideFromAnsi(ansiPath);
    const auto slash = wide.find_last_of(u"/\\");
    return slash == std::u16string::npos ? ansiPath : platform::WideToAnsi(wide.substr(slash + 1));
}

// A file part read from disk when the request is sent. The part carries the
// file's base name (ANSI text, as the application gave it) and a content
// type chosen from that name; the file itself is opened by its native name.
void AddFile(curl_mime* form, const std::string& name, const std::string& ansiPath) {
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, name.c_str());
    curl_mime_filedata(part, platform::NativePathFromAnsi(ansiPath).c_str());
    const std::string base = BaseName(ansiPath);
    curl_mime_filename(part, base.c_str());
}

void AddResourceFiles(curl_mime* form, RequestTask& task) {
    Json::Value ansiBody;
    if (!ParseJson(task.body, &ansiBody)) return;
    task.uploadPathText.clear();
    const std::string baseFolder = AnsiFrom(task.uploadPath->c_str());
    const Json::Value& resources = ansiBody.isObject() ? ansiBody["res_file"] : Json::Value::nullSingleton();
    if (!resources.isArray()) return;
    for (Json::ArrayIndex i = 0; i < resources.size(); ++i) {
        const std::string path = baseFolder + ValueAsText(resources[i]);
        AddFile(form, "res_file[" + std::to_string(i) + "]", path);
        if (!platform::PathExistsAnsi(path)) {
            if (!task.uploadPathText.empty()) task.uploadPathText += "\n";
            task.uploadPathText += path;
        }
    }
}

}  // namespace

curl_mime* BuildForm(CURL* handle, RequestTask& task) {
    task.uploadPathText = AnsiFrom(task.uploadPath->c_str());
    task.uploadSourceText = task.uploadPathText;
    Json::Value body;
    if (!ParseJson(task.bodyAsSent, &body)) return nullptr;
    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> owned(curl_mime_init(handle), &curl_mime_free);
    if (!owned) throw std::bad_alloc();
    curl_mime* form = owned.get();
    const std::string& path = task.uploadPathText;
    switch (task.eventNumber) {
        case kEventSendFile:
            AddFile(form, "file", path);
            for (const char* name : {"token", "md5", "equipId", "docName", "docType", "docComment"})
                AddText(form, name, PartText(body, name));
            break;
        case kEventConv2Pdf:
            AddFile(form, "file", path);
            for (const char* name : {"token", "equipId", "doctype", "saveToDisk"}) AddText(form, name, PartText(body, name));
            break;
        case kEventUpLoadFile:
            AddFile(form, task.uploadFieldName, path);
            for (const char* name : {"token", "md5", "extraParam"}) AddText(form, name, PartText(body, name));
            break;
        case kEventUploadPsConvDepFiles:
            AddResourceFiles(form, task);
            AddText(form, "ps_file", PartText(body, "ps_file"));
            break;
        default: break;
    }
    return owned.release();
}

}  // namespace sga
