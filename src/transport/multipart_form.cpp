#include "transport/multipart_form.h"

#include <cstdint>
#include <cstdio>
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

// The part's data read from a file opened by its full name; the part owns
// the file and closes it when the form is freed.
size_t ReadFilePart(char* buffer, size_t size, size_t count, void* file) {
    const size_t got = std::fread(buffer, 1, size * count, static_cast<FILE*>(file));
    return got == 0 && std::ferror(static_cast<FILE*>(file)) ? CURL_READFUNC_ABORT : got;
}

int SeekFilePart(void* file, curl_off_t offset, int origin) {
    if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
    std::rewind(static_cast<FILE*>(file));
    return CURL_SEEKFUNC_OK;
}

void CloseFilePart(void* file) { std::fclose(static_cast<FILE*>(file)); }

// The content type the HTTP library gives a part read from a named file:
// by the name's extension, application/octet-stream otherwise. A part fed
// from the file opened here gets the same, so the form is unchanged.
const char* FileContentType(const std::string& baseName) {
    static const char* const kTypes[][2] = {
        {".gif", "image/gif"},       {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"}, {".png", "image/png"},
        {".svg", "image/svg+xml"},   {".txt", "text/plain"},      {".htm", "text/html"},   {".html", "text/html"},
        {".pdf", "application/pdf"}, {".xml", "application/xml"},
    };
    for (const auto& entry : kTypes) {
        const std::string extension = entry[0];
        if (baseName.size() >= extension.size() &&
            curl_strequal(baseName.c_str() + baseName.size() - extension.size(), extension.c_str()))
            return entry[1];
    }
    return "application/octet-stream";
}

// A file part read from disk when the request is sent. The part carries the
// file's base name (ANSI text, as the application gave it); the file itself
// is opened by the full name the application gave (widePath), so a name
// the ANSI code page cannot hold is still found. False when it does not open
// as a file (missing, unreadable, a folder): no part is added then, since
// the form will not be sent.
bool AddFile(curl_mime* form, const std::string& name, const std::string& ansiPath, const std::u16string& widePath) {
    FILE* file = platform::OpenFileWide(widePath, "rb");
    std::uint64_t size = 0;
    if (file == nullptr || !platform::OpenFileSize(file, &size)) {
        if (file != nullptr) std::fclose(file);
        return false;
    }
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, name.c_str());
    if (curl_mime_data_cb(part, static_cast<curl_off_t>(size), &ReadFilePart, &SeekFilePart, &CloseFilePart, file) !=
        CURLE_OK) {
        std::fclose(file);
        throw std::bad_alloc();
    }
    const std::string base = BaseName(ansiPath);
    curl_mime_type(part, FileContentType(base));
    curl_mime_filename(part, base.c_str());
    return true;
}

// False when an entry does not open as a file; the path text then names
// every such entry, one per line.
bool AddResourceFiles(curl_mime* form, RequestTask& task) {
    Json::Value ansiBody;
    if (!ParseJson(task.body, &ansiBody)) return true;
    task.uploadPathText.clear();
    const std::string baseFolder = AnsiFrom(task.uploadPath->c_str());
    const std::u16string& wideFolder = *task.uploadPath;
    const Json::Value& resources = ansiBody.isObject() ? ansiBody["res_file"] : Json::Value::nullSingleton();
    if (!resources.isArray()) return true;
    bool allRead = true;
    for (Json::ArrayIndex i = 0; i < resources.size(); ++i) {
        const std::string resource = ValueAsText(resources[i]);
        const std::string path = baseFolder + resource;
        const std::u16string widePath = wideFolder + WideFromAnsi(resource);
        if (AddFile(form, "res_file[" + std::to_string(i) + "]", path, widePath)) continue;
        allRead = false;
        if (!task.uploadPathText.empty()) task.uploadPathText += "\n";
        task.uploadPathText += path;
    }
    return allRead;
}

}  // namespace

curl_mime* BuildForm(CURL* handle, RequestTask& task, bool* unreadable) {
    *unreadable = false;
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
            *unreadable = !AddFile(form, "file", path, *task.uploadPath);
            for (const char* name : {"token", "md5", "equipId", "docName", "docType", "docComment"})
                AddText(form, name, PartText(body, name));
            break;
        case kEventConv2Pdf:
            *unreadable = !AddFile(form, "file", path, *task.uploadPath);
            for (const char* name : {"token", "equipId", "doctype", "saveToDisk"}) AddText(form, name, PartText(body, name));
            break;
        case kEventUpLoadFile:
            *unreadable = !AddFile(form, task.uploadFieldName, path, *task.uploadPath);
            for (const char* name : {"token", "md5", "extraParam"}) AddText(form, name, PartText(body, name));
            break;
        case kEventUploadPsConvDepFiles:
            *unreadable = !AddResourceFiles(form, task);
            AddText(form, "ps_file", PartText(body, "ps_file"));
            break;
        default: break;
    }
    return owned.release();
}

}  // namespace sga
