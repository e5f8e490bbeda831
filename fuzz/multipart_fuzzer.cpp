// The multipart form builder's inputs, through the four uploads. The input's
// first byte chooses the export (0 SGA_SendFile, 1 SGA_Conv2PDF, 2
// SGA_UpLoadFile, 3 SGA_UploadPSConvDepFiles, modulo 4); the rest are its
// arguments separated by tabs:
//   0: document name, file name, file content, docType, isRealSign, comment
//   1: file name, file content, docType
//   2: file name, file content, field name, extraParam
//   3: JSON text, base folder name
// Texts are ASCII, with every byte from 0x80 up standing for one of 中, 文,
// 签 and 章 (all in the ANSI code page, so each has one form on the wire); a
// NUL byte is dropped. Files are written inside the target's folder (which
// also holds fonts/a.ps and fonts/b.ttf); a JSON text naming ".." is not run.
//
// Checked: every upload that returns 0 has exactly one outcome; every form
// the server receives has exactly the parts of its export, in order, with
// the names, file names, texts and file contents the application gave.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sga.h"
#include "support/json_writer.h"
#include "support/answer_server.h"
#include "support/form_reader.h"
#include "support/fuzz_setup.h"
#include "support/outcomes.h"

namespace {

// A text in the three forms it takes: what the application passes, its ANSI
// bytes (names and file names travel so) and its UTF-8 bytes (JSON members
// travel so).
struct Text {
    std::u16string wide;
    std::string ansi;
    std::string utf8;
};

Text MakeText(std::string_view bytes) {
    struct Letter {
        char16_t wide;
        const char* ansi;
        const char* utf8;
    };
    static const Letter kLetters[] = {
        {u'中', "\xD6\xD0", "\xE4\xB8\xAD"},
        {u'文', "\xCE\xC4", "\xE6\x96\x87"},
        {u'签', "\xC7\xA9", "\xE7\xAD\xBE"},
        {u'章', "\xD5\xC2", "\xE7\xAB\xA0"},
    };
    Text text;
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == 0) continue;
        if (byte < 0x80) {
            text.wide.push_back(byte);
            text.ansi.push_back(c);
            text.utf8.push_back(c);
            continue;
        }
        const Letter& letter = kLetters[byte % 4];
        text.wide.push_back(letter.wide);
        text.ansi += letter.ansi;
        text.utf8 += letter.utf8;
    }
    return text;
}

struct ExpectedPart {
    std::string name;                  // as the head carries it
    std::optional<std::string> value;  // a text part's, when known
    bool file = false;
    std::optional<std::string> fileName;
    std::optional<std::string> data;  // a file part's content, when known
    bool unreadable = false;          // a file part whose path is no file that can be read
};

// What the form of the current upload must hold.
class Expectation {
public:
    void Set(std::vector<ExpectedPart> parts) {
        std::lock_guard<std::mutex> lock(mutex_);
        parts_ = std::move(parts);
    }
    void Check(const sgafuzz::ReceivedRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<sgafuzz::FormPart> got;
        std::string error;
        for (const ExpectedPart& want : parts_) {
            // The transfer must fail (code 26) before the form is whole.
            if (want.unreadable)
                sgafuzz::Fail("a form was sent whole though part \"" + want.name + "\" names no file that can be read");
        }
        if (!sgafuzz::ReadForm(request.head, request.body, &got, &error)) sgafuzz::Fail("the upload's form: " + error);
        if (got.size() != parts_.size()) {
            sgafuzz::Fail("the form has " + std::to_string(got.size()) + " parts, not " +
                          std::to_string(parts_.size()) + ":\n" + request.body);
        }
        for (std::size_t i = 0; i < got.size(); ++i) {
            const ExpectedPart& want = parts_[i];
            const sgafuzz::FormPart& part = got[i];
            const std::string where = "part " + std::to_string(i) + " (\"" + want.name + "\")";
            if (part.name != want.name) sgafuzz::Fail(where + " is named \"" + part.name + "\"");
            if (part.hasFileName != want.file) sgafuzz::Fail(where + (want.file ? " has no" : " has a") + " file name");
            if (want.fileName && part.fileName != *want.fileName)
                sgafuzz::Fail(where + " has the file name \"" + part.fileName + "\", not \"" + *want.fileName + "\"");
            if (want.value && part.data != *want.value)
                sgafuzz::Fail(where + " holds \"" + part.data + "\", not \"" + *want.value + "\"");
            if (want.data && part.data != *want.data) {
                sgafuzz::Fail(where + ": the file's content differs (" + std::to_string(part.data.size()) +
                              " bytes, not " + std::to_string(want.data->size()) + "): \"" + part.data.substr(0, 200) +
                              "\"\n" + request.head + request.body.substr(0, 2000));
            }
        }
    }

private:
    std::mutex mutex_;
    std::vector<ExpectedPart> parts_;
};

Expectation& Expected() {
    static Expectation* const expected = new Expectation();
    return *expected;
}

sgafuzz::AnswerServer& Server() {
    static sgafuzz::AnswerServer* const server =
        new sgafuzz::AnswerServer(1, [](const sgafuzz::ReceivedRequest& request) {
            Expected().Check(request);
            return sgafuzz::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false};
        });
    return *server;
}

const sgafuzz::Folders& Folders() { return sgafuzz::Environment(Server()); }

std::string Field(const std::vector<std::string>& fields, std::size_t i) {
    return i < fields.size() ? fields[i] : std::string();
}

int Int(const std::vector<std::string>& fields, std::size_t i) {
    return static_cast<int>(std::strtoll(Field(fields, i).c_str(), nullptr, 10));
}

ExpectedPart TextPart(const std::string& name, std::optional<std::string> value = std::nullopt) {
    return {sgafuzz::FormQuoted(name), std::move(value), false, std::nullopt, std::nullopt};
}

// The file an upload sends: named by the input (separators made "_")
// inside the folder, holding content.
struct UploadFile {
    Text name;
    std::u16string path;
    std::string content;
    bool readable = false;
};

bool IsRegularFile(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

UploadFile WriteUpload(const std::string& nameBytes, const std::string& content) {
    UploadFile file{MakeText(sgafuzz::LocalPath(Folders(), nameBytes).substr(Folders().root.size())), {}, content};
    file.path = MakeText(Folders().root).wide + file.name.wide;
    // A name that is a folder ("", ".", "fonts") or too long for one stays
    // so: the upload then refuses it or fails.
    sgafuzz::WriteFile(Folders().root + file.name.utf8, content);
    file.readable = IsRegularFile(Folders().root + file.name.utf8);
    return file;
}

// The ANSI form of a UTF-8 text made by MakeText.
std::string AnsiOfLetters(std::string utf8) {
    static const char* const kForms[][2] = {
        {"\xE4\xB8\xAD", "\xD6\xD0"}, {"\xE6\x96\x87", "\xCE\xC4"},
        {"\xE7\xAD\xBE", "\xC7\xA9"}, {"\xE7\xAB\xA0", "\xD5\xC2"}};
    for (const auto& form : kForms) {
        for (std::size_t at = utf8.find(form[0]); at != std::string::npos; at = utf8.find(form[0], at + 2))
            utf8.replace(at, 3, form[1]);
    }
    return utf8;
}

ExpectedPart FilePart(const std::string& name, const UploadFile& file) {
    return {sgafuzz::FormQuoted(name), std::nullopt, true, sgafuzz::FormQuoted(file.name.ansi), file.content,
            !file.readable};
}

// SGA_UploadPSConvDepFiles: a part per "res_file" entry, then "ps_file".
bool ResourceUpload(const std::vector<std::string>& fields, std::vector<ExpectedPart>* parts,
                    std::function<int()>* call) {
    const Text json = MakeText(Field(fields, 0));
    if (json.utf8.find("..") != std::string::npos) return false;
    const Text base = MakeText(sgafuzz::LocalPath(Folders(), Field(fields, 1)).substr(Folders().root.size()));
    // Read as the library reads it (the letters' ANSI and UTF-8 forms hold
    // the same JSON).
    Json::Value parsed;
    const bool parses = sga::ParseJson(json.utf8, &parsed);
    // Texts read back as they were given only where no escape changed them.
    const bool plain = json.utf8.find('\\') == std::string::npos;
    if (parses && parsed.isObject() && parsed["res_file"].isArray()) {
        const Json::Value& entries = parsed["res_file"];
        for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
            ExpectedPart part = TextPart("res_file[" + std::to_string(i) + "]");
            part.file = true;
            if (plain && entries[i].isString()) {
                const std::string path = base.utf8 + entries[i].asString();
                const std::size_t slash = path.find_last_of("/\\");
                const std::string baseName = slash == std::string::npos ? path : path.substr(slash + 1);
                part.fileName = sgafuzz::FormQuoted(AnsiOfLetters(baseName));
                part.unreadable = !IsRegularFile(Folders().root + path);
                if (!part.unreadable) part.data = sgafuzz::ReadFile(Folders().root + path);
            }
            parts->push_back(std::move(part));
        }
    }
    std::optional<std::string> psFile;
    if (plain && parses && parsed.isObject() && parsed["ps_file"].isString()) psFile = parsed["ps_file"].asString();
    parts->push_back(TextPart("ps_file", psFile));
    const std::u16string folder = MakeText(Folders().root).wide + base.wide;
    const bool null = Field(fields, 0).empty();
    *call = [=] { return SGA_UploadPSConvDepFiles(null ? nullptr : json.wide.c_str(), folder.c_str()); };
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sgafuzz::StartTarget(Server());
    const auto& folders = Folders();
    std::error_code ignored;
    std::filesystem::create_directories(folders.root + "fonts", ignored);
    if (!sgafuzz::WriteFile(folders.root + "fonts/a.ps", "%!PS-Adobe-3.0\n") ||
        !sgafuzz::WriteFile(folders.root + "fonts/b.ttf", std::string("\0\1\0\0ttf", 7)))
        sgafuzz::Fail("cannot write the resource files");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int which = data[0] % 4;
    const std::vector<std::string> fields =
        sgafuzz::Split(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), "\t");
    std::vector<ExpectedPart> parts;
    std::function<int()> call;
    const char* name = "";
    switch (which) {
        case 0: {
            name = "SGA_SendFile";
            const Text docName = MakeText(Field(fields, 0));
            const UploadFile file = WriteUpload(Field(fields, 1), Field(fields, 2));
            const int docType = Int(fields, 3);
            const Text comment = MakeText(Field(fields, 5));
            parts = {FilePart("file", file), TextPart("token"), TextPart("md5"), TextPart("equipId"),
                     TextPart("docName", docName.utf8), TextPart("docType", std::to_string(docType)),
                     TextPart("docComment", comment.utf8)};
            const int isRealSign = Int(fields, 4);
            call = [=] {
                return SGA_SendFile(docName.wide.c_str(), file.path.c_str(), docType, isRealSign, comment.wide.c_str());
            };
            break;
        }
        case 1: {
            name = "SGA_Conv2PDF";
            const UploadFile file = WriteUpload(Field(fields, 0), Field(fields, 1));
            const Text docType = MakeText(Field(fields, 2));
            parts = {FilePart("file", file), TextPart("token"), TextPart("equipId"), TextPart("doctype", docType.utf8),
                     TextPart("saveToDisk", "1")};
            call = [=] { return SGA_Conv2PDF(0, file.path.c_str(), docType.wide.c_str()); };
            break;
        }
        case 2: {
            name = "SGA_UpLoadFile";
            const UploadFile file = WriteUpload(Field(fields, 0), Field(fields, 1));
            const Text fieldName = MakeText(Field(fields, 2));
            const Text extra = MakeText(Field(fields, 3));
            parts = {FilePart(fieldName.ansi.empty() ? "file" : fieldName.ansi, file), TextPart("token"),
                     TextPart("md5"), TextPart("extraParam", extra.utf8)};
            const std::u16string url = MakeText("http://" + Server().HostPort() + "/upload").wide;
            call = [=] { return SGA_UpLoadFile(url.c_str(), file.path.c_str(), fieldName.wide.c_str(), extra.wide.c_str()); };
            break;
        }
        default: {
            name = "SGA_UploadPSConvDepFiles";
            if (!ResourceUpload(fields, &parts, &call)) return 0;
            break;
        }
    }
    // The last upload has had its outcome, so its form came before.
    sgafuzz::Outcomes::Instance().ExpectNoMore(name);
    Expected().Set(parts);
    // Refusals (no file, an empty one, a JSON text that does not parse)
    // make no request.
    sgafuzz::Outcomes::Instance().Call(name, call, true, [] { Server().CloseConnections(); });
    sgafuzz::Outcomes::Instance().ExpectNoMore(name);
    return 0;
}
