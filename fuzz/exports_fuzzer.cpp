// The exports' text, number and JSON arguments. The input is a list of calls,
// one a line; a call's first byte chooses the export (modulo the table's
// size) and the rest are its arguments separated by tabs: texts as UTF-8
// (other bytes become lone surrogates; a lone NUL byte is a null text),
// numbers in decimal. URLs may hold "@A@" for the loopback server's
// host:port; local paths are file names inside the target's own folder,
// which holds doc.pdf, a.ps, b.ttf and the empty empty.pdf (a resource list
// naming ".." is not run).
//
// Checked: an export that returns 0 for a request has exactly one outcome
// within a deadline; any other call, and any other result, has none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/answer_server.h"
#include "support/fuzz_setup.h"
#include "support/outcomes.h"

namespace {

// The server is built on first use and never deleted, so it stays usable until the process ends,
// whatever order static objects are destroyed in. The handler ignores the request: whichever
// export is called gets the same answer, since this target varies the arguments and not the
// answers.
sgafuzz::AnswerServer& Server() {
    static sgafuzz::AnswerServer* const server = new sgafuzz::AnswerServer(1, [](const sgafuzz::ReceivedRequest&) {
        // Content-Length must match the body: {"code":0} is 10 bytes and the line feed makes 11. A
        // change to the body needs the number changed with it. The false leaves the connection
        // open for the next request.
        return sgafuzz::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"code\":0}\n", false};
    });
    return *server;
}

// One call's arguments, taken from its fields in order; a missing field is
// an empty text or 0.
class Arguments {
public:
    // Fields are looked up by index and not consumed, so the unspecified order in which C++
    // evaluates a call's arguments cannot change which field each one gets.
    explicit Arguments(std::vector<std::string> fields) : fields_(std::move(fields)) {}
    // The pointer stays valid for the life of this object, which keeps the converted text. A
    // missing field gives a pointer to an empty text; null comes only from a field that is exactly
    // one NUL byte.
    const char16_t* Text(std::size_t i) {
        const std::string field = Field(i);
        if (field.size() == 1 && field[0] == '\0') return nullptr;
        texts_.push_back(sgafuzz::FuzzText(field));
        return texts_.back().c_str();
    }
    // The placeholder is replaced while the field is still bytes, before the conversion to UTF-16.
    // Unlike Text, this never returns null.
    const char16_t* Url(std::size_t i) {
        texts_.push_back(sgafuzz::FuzzText(sgafuzz::Substitute(Field(i), Server())));
        return texts_.back().c_str();
    }
    // Only declared here, because the body uses Env(), which is defined further down.
    const char16_t* Path(std::size_t i);
    // Parsed as long long and then narrowed, so large numbers wrap instead of stopping at the
    // limits of int: "4294967297" becomes 1 where int has 32 bits. Text with no leading number
    // gives 0, and "12ab" gives 12.
    int Int(std::size_t i) { return static_cast<int>(std::strtoll(Field(i).c_str(), nullptr, 10)); }
    // strtod also reads "nan" and "inf", so values that are not finite can reach an export too.
    double Double(std::size_t i) { return std::strtod(Field(i).c_str(), nullptr); }

private:
    std::string Field(std::size_t i) const { return i < fields_.size() ? fields_[i] : std::string(); }
    std::vector<std::string> fields_;
    // A std::vector would not do: on growing it moves its strings, and a short string may keep its
    // characters inside the object, so the pointer already returned for an earlier argument of the
    // same call would dangle.
    std::deque<std::u16string> texts_;  // grows without moving what it holds
};

// One row of the table in Exports(). The function picks its arguments by field index, and its
// result is judged together with the request flag.
struct Export {
    const char* name;
    bool request;  // whether a result of 0 means a request was handed over
    std::function<int(Arguments&)> call;
};

// The export may have aimed the library at an address from the input, so the loopback server is
// set again before the next line runs. The result is taken first, so that it is the export's own.
int SetInitUrl(Arguments& a) {
    const int result = SGA_SetInitUrl(a.Text(0), a.Int(1));
    sgafuzz::PointAtServer(Server());
    return result;
}

// Makes three exports count as one call, judged by Finish's result alone. The handle Init writes
// is not passed on: Update and Finish take theirs from fields 0 and 3, so an input can name an
// issued handle, two different ones or one that was never issued.
int EncryptCertList(Arguments& a) {
    int handle = 0;
    SGA_GetEncryptCert_Init(&handle);
    SGA_GetEncryptCert_Update(a.Int(0), a.Text(1), a.Int(2));
    return SGA_GetEncryptCert_Finish(a.Int(3));
}

// The order and number of rows are part of the input format. With 44 rows the byte '6' (54)
// chooses row 10, SGA_SignDocForSeal; adding a row, even at the end, changes the divisor and so
// what saved inputs call.
const std::vector<Export>& Exports() {
    static const std::vector<Export> exports = {
        {"SGA_SetInitUrl", false, SetInitUrl},
        {"SGA_Init", true, [](Arguments& a) { return SGA_Init(a.Text(0), a.Text(1)); }},
        {"SGA_Login", true, [](Arguments& a) { return SGA_Login(a.Text(0), a.Text(1), a.Int(2)); }},
        {"SGA_Logout", true, [](Arguments&) { return SGA_Logout(); }},
        {"SGA_GetOtherUserInfo", true, [](Arguments& a) { return SGA_GetOtherUserInfo(a.Text(0)); }},
        {"SGA_GetSelfInfo", true, [](Arguments&) { return SGA_GetSelfInfo(); }},
        {"SGA_ReportSignResult", true,
         [](Arguments& a) {
             return SGA_ReportSignResult(a.Text(0), a.Text(1), a.Text(2), a.Text(3), a.Text(4), a.Text(5), a.Text(6));
         }},
        {"SGA_GetSealList", true, [](Arguments& a) { return SGA_GetSealList(a.Int(0), a.Int(1), a.Text(2)); }},
        {"SGA_SendFile", true,
         [](Arguments& a) { return SGA_SendFile(a.Text(0), a.Path(1), a.Int(2), a.Int(3), a.Text(4)); }},
        {"SGA_Conv2PDF", true, [](Arguments& a) { return SGA_Conv2PDF(a.Int(0), a.Path(1), a.Text(2)); }},
        {"SGA_SignDocForSeal", true,
         [](Arguments& a) {
             return SGA_SignDocForSeal(a.Int(0), a.Int(1), a.Int(2), a.Text(3), a.Text(4), a.Int(5), a.Text(6),
                                       a.Double(7), a.Double(8), a.Text(9));
         }},
        {"SGA_SignHash", true, [](Arguments& a) { return SGA_SignHash(a.Text(0), a.Text(1)); }},
        {"SGA_SendSignOkEmail", true, [](Arguments& a) { return SGA_SendSignOkEmail(a.Int(0)); }},
        {"SGA_ValidateCode", true, [](Arguments& a) { return SGA_ValidateCode(a.Text(0), a.Text(1), a.Text(2)); }},
        {"SGA_AddReceiver", true,
         [](Arguments& a) { return SGA_AddReceiver(a.Int(0), a.Text(1), a.Int(2), a.Int(3)); }},
        {"SGA_CompressSeal", true,
         [](Arguments& a) { return SGA_CompressSeal(a.Text(0), a.Text(1), a.Int(2), a.Int(3)); }},
        {"SGA_AddSeal", true,
         [](Arguments& a) {
             return SGA_AddSeal(a.Text(0), a.Text(1), a.Text(2), a.Int(3), a.Int(4), a.Int(5), a.Int(6));
         }},
        {"SGA_DownLoadFile", true, [](Arguments& a) { return SGA_DownLoadFile(a.Url(0), a.Path(1)); }},
        {"SGA_Random", true, [](Arguments& a) { return SGA_Random(a.Text(0)); }},
        {"SGA_GetDownLoadUrl", true, [](Arguments& a) { return SGA_GetDownLoadUrl(a.Int(0), a.Text(1)); }},
        {"SGA_GetDocListByType", true,
         [](Arguments& a) { return SGA_GetDocListByType(a.Int(0), a.Int(1), a.Int(2), a.Text(3), a.Int(4)); }},
        {"SGA_GetReserversInfo", true, [](Arguments& a) { return SGA_GetReserversInfo(a.Text(0), a.Int(1)); }},
        {"SGA_GetEncryptCert", true, [](Arguments& a) { return SGA_GetEncryptCert(a.Text(0), a.Int(1)); }},
        {"SGA_UploadPrintCtrlInfo", true,
         [](Arguments& a) { return SGA_UploadPrintCtrlInfo(a.Text(0), a.Text(1), a.Text(2)); }},
        {"SGA_GetPrintCount", true, [](Arguments& a) { return SGA_GetPrintCount(a.Text(0)); }},
        {"SGA_UpdatePrintInfo", true, [](Arguments& a) { return SGA_UpdatePrintInfo(a.Text(0), a.Int(1)); }},
        {"SGA_SearchByname", true, [](Arguments& a) { return SGA_SearchByname(a.Text(0)); }},
        {"SGA_ModifySeal", true, [](Arguments& a) { return SGA_ModifySeal(a.Int(0)); }},
        {"SGA_DeleteSeal", true, [](Arguments& a) { return SGA_DeleteSeal(a.Int(0)); }},
        {"SGA_TemplateSeal", true, [](Arguments& a) { return SGA_TemplateSeal(a.Text(0), a.Text(1), a.Int(2)); }},
        {"SGA_UpLoadFile", true,
         [](Arguments& a) { return SGA_UpLoadFile(a.Url(0), a.Path(1), a.Text(2), a.Text(3)); }},
        {"SGA_GetSealUrl", true, [](Arguments& a) { return SGA_GetSealUrl(a.Text(0), a.Int(1)); }},
        {"SGA_ThirdPartyLogin", true, [](Arguments& a) { return SGA_ThirdPartyLogin(a.Text(0)); }},
        {"SGA_GetTokenByCode", true, [](Arguments& a) { return SGA_GetTokenByCode(a.Text(0)); }},
        {"SGA_SendMobileRandom", true,
         [](Arguments& a) { return SGA_SendMobileRandom(a.Text(0), a.Int(1), a.Int(2)); }},
        {"SGA_GetEncryptCert_Init/Update/Finish", true, EncryptCertList},
        {"SGA_GetDefaultEncryptCert", true, [](Arguments& a) { return SGA_GetDefaultEncryptCert(a.Text(0)); }},
        {"SGA_MakeTempSeal", true,
         [](Arguments& a) {
             return SGA_MakeTempSeal(a.Text(0), a.Text(1), a.Text(2), a.Int(3), a.Int(4), a.Int(5), a.Int(6));
         }},
        {"SGA_UploadPSConvDepFiles", true,
         [](Arguments& a) { return SGA_UploadPSConvDepFiles(a.Text(0), a.Path(1)); }},
        {"SGA_PriKeyDecrypt", true, [](Arguments& a) { return SGA_PriKeyDecrypt(a.Text(0), a.Int(1), a.Text(2)); }},
        {"SGA_UploadPrintCtrlLog", true, [](Arguments& a) { return SGA_UploadPrintCtrlLog(a.Text(0)); }},
        {"SGA_IsLogin", false, [](Arguments&) { return SGA_IsLogin(); }},
        {"SGA_SetCallbackEventID", false, [](Arguments& a) { return SGA_SetCallbackEventID(a.Int(0)); }},
        {"SGA_StopDown", false, [](Arguments& a) { return SGA_StopDown(a.Int(0)); }},
    };
    return exports;
}

const sgafuzz::Folders& Env() { return sgafuzz::Environment(Server()); }

// Like Url, this never returns null: a lone NUL byte goes through LocalPath as any other name
// does.
const char16_t* Arguments::Path(std::size_t i) {
    texts_.push_back(sgafuzz::FuzzText(sgafuzz::LocalPath(Env(), Field(i))));
    return texts_.back().c_str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sgafuzz::StartTarget(Server());
    const auto& env = Env();
    // The upload exports need files that exist to get as far as sending; empty.pdf gives them one
    // of zero length. The chain stops at the first file that cannot be written.
    if (!sgafuzz::WriteFile(env.root + "doc.pdf", "%PDF-1.4\n%fuzz\n") || !sgafuzz::WriteFile(env.root + "a.ps", "%!PS\n") ||
        !sgafuzz::WriteFile(env.root + "b.ttf", "ttf") || !sgafuzz::WriteFile(env.root + "empty.pdf", ""))
        sgafuzz::Fail("cannot write the files of the uploads");
    sgafuzz::PointAtServer(Server());
    sgafuzz::Outcomes::Instance().ExpectNoMore("the input's last call");
    return 0;
}

// Runs the lines in order in one process. Nothing here resets the library between lines or inputs,
// so a login or a callback event id set by one call can still be in force for later ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto& exports = Exports();
    for (const std::string& line : sgafuzz::Split(input, "\n")) {
        // Both line[0] as the choice and substr(1) for the arguments rely on at least one byte.
        if (line.empty()) continue;
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and the row
        // chosen would depend on the platform. With it, 0x80 is 128 and chooses row 40.
        const Export& chosen = exports[static_cast<unsigned char>(line[0]) % exports.size()];
        // The choosing byte is not part of the first field: "Aabc", a tab and "5" call row 21,
        // SGA_GetReserversInfo, with "abc" and 5. The check below reads fields[0], so Split has to
        // yield a field even for a line of one byte.
        std::vector<std::string> fields = sgafuzz::Split(std::string_view(line).substr(1), "\t");
        // Resource files are named relative to the folder: one that climbs
        // out of it could name anything on the machine.
        if (std::string(chosen.name) == "SGA_UploadPSConvDepFiles" && fields[0].find("..") != std::string::npos) continue;
        // Made anew for each line and kept until after Call returns, so the texts outlive the
        // export's use of them during the call.
        Arguments arguments(std::move(fields));
        // The result is not compared with 0 here, since an export may refuse arbitrary arguments;
        // the request flag tells Call whether a 0 obliges it to expect an outcome.
        sgafuzz::Outcomes::Instance().Call(chosen.name, [&] { return chosen.call(arguments); }, chosen.request,
                                           [] { Server().CloseConnections(); });
    }
    // Ends the input with its own check, so that a surplus outcome is reported against this input
    // and not the next one.
    sgafuzz::Outcomes::Instance().ExpectNoMore("the input's last call");
    return 0;
}
