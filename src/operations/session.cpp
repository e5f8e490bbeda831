// Login and logout, third-party login and token exchange, and the login
// answer step that keeps the session token, the login flag and the login
// certificate's serial text and common name.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "api/net_mgr.h"
#include "platform/platform.h"
#include "support/base64.h"
#include "support/digest.h"
#include "support/form_value.h"
#include "support/json_writer.h"
#include "support/text.h"
#include "operations/request_composer.h"

namespace sga {

namespace {

constexpr int kLoginTypeCertificate = 1;
constexpr int kLoginTypeMobile = 3;

// The serial text holds at most 510 hexadecimal digits: 255 serial bytes.
constexpr std::size_t kMaxSerialBytes = 255;

constexpr const char* kBuiltinLoginPath = "/ksoauth2/authorize!login";
constexpr const char* kBuiltinLogoutPath = "/ksoauth2/access-token!deleteToken";
constexpr const char* kBuiltinAppLoginPath = "/openapi/rest/authorize/appLogin";
constexpr const char* kBuiltinTokenByCodePath = "/ksoauth2/access-token!getTokenByCode";
constexpr int kLoginPort = 82;
constexpr int kLogoutPort = 0;  // no port: the scheme's own
constexpr int kTokenPort = 8080;

bool IsEmpty(const SGA_WCHAR* text) { return text == nullptr || text[0] == 0; }

// The token as text. A string is taken as it is; a number or boolean is the
// text the classic value conversion gives (a server that sends a numeric
// token still gets it back). An array or object is no token at all and, like
// a missing member, leaves the token empty rather than turning JSON text into
// a credential.
std::string TokenText(const Json::Value& value) {
    if (value.isArray() || value.isObject()) return std::string();
    return ValueAsText(value);
}

// Whether "errCode" lets the login count. A missing or null member is 0, a
// boolean is 0 or 1, a number is cut towards zero. A code that cannot be read
// as a 32-bit integer (a string, an array, an object, a number out of range)
// is never taken for success: the login does not count.
bool ErrCodeIsZero(const Json::Value& value) {
    if (value.isNull()) return true;
    if (value.isBool()) return !value.asBool();
    if (value.isIntegral()) return value.isInt() && value.asInt() == 0;
    if (value.isDouble()) {
        const double cut = std::trunc(value.asDouble());
        if (!(cut >= std::numeric_limits<std::int32_t>::min() && cut <= std::numeric_limits<std::int32_t>::max()))
            return false;
        return static_cast<std::int32_t>(cut) == 0;
    }
    return false;
}

std::u16string SerialText(const std::vector<unsigned char>& serial) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string text;
    text.reserve(serial.size() * 2);
    for (const unsigned char byte : serial) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0F]);
    }
    return text;
}

// The certificate step: the certificate user name is the Base64 text of the
// DER certificate. A certificate that does not parse leaves the serial text
// empty and the common name as it was.
void ReadLoginCertificate(SessionSnapshot& data) {
    platform::CertificateFields fields;
    if (!platform::ParseCertificateDer(Base64Decode(data.certUserName), &fields)) return;
    // A serial too long for the serial text is left out entirely: a cut
    // serial would name another certificate.
    if (fields.serial.size() <= kMaxSerialBytes) data.certSerial = SerialText(fields.serial);
    // Kept whole: X.509 bounds a common name at 64 characters, so a real one
    // never reaches the 255 bytes it was once held in, and cutting a longer
    // one could split a double-byte character.
    data.certCommonName = fields.commonNameAnsi;
}

// JSON request of the two third-party logins: the project credentials, the
// equipment id and one text member; no token.
int PostTokenRequest(CNetMgr& manager, int eventNumber, Endpoint entry, const char* builtinPath,
                     const char* memberName, const SGA_WCHAR* value) {
    const ProjectIdentity project = manager.project().Get();
    return RequestComposer(manager, eventNumber)
        .RuleB(entry, BuiltinServer::Server, kTokenPort, builtinPath)
        .String("projectId", project.projectId)
        .String("projectSecret", project.projectSecret)
        .String("equipId", project.equipId)
        .Text(memberName, value)
        .Post();
}

}  // namespace

int CNetMgr::Login(const SGA_WCHAR* userName, const SGA_WCHAR* password, int loginType) {
    const std::string userAnsi = AnsiFrom(userName);
    const std::string passwordAnsi = AnsiFrom(password);
    const bool missingCredentials = IsEmpty(userName) && IsEmpty(password);

    std::string sentUser = userAnsi;
    std::string sentPassword;
    if (loginType == kLoginTypeCertificate) {
        // The certificate's Base64 text and its password travel fully
        // percent-encoded.
        sentUser = PercentEncodeAll(userAnsi);
        sentPassword = PercentEncodeAll(passwordAnsi);
    } else if (loginType == kLoginTypeMobile || settings_.AccPswType() == 1) {
        sentPassword = passwordAnsi;
    } else {
        sentPassword = Md5Hex(passwordAnsi);
    }

    const bool refused = session_.Update([&](SessionSnapshot& data, std::atomic<bool>& loggedIn) {
        loggedIn.store(false);
        data.userName = userAnsi;
        if (loginType == kLoginTypeCertificate) {
            // Both empty: refused; the user name is kept, the login type is not.
            if (missingCredentials) return true;
            data.certUserName = userAnsi;
            data.userName = sentUser;
        }
        data.loginType = loginType;
        return false;
    });
    if (refused) return SGA_MISSING_ARGUMENT;

    const ProjectIdentity project = project_.Get();
    // Every value is escaped so that none can add or change a field; the
    // certificate login's user name and password are already percent-encoded
    // whole and go in as they are. The body grows with its values.
    const bool encoded = loginType == kLoginTypeCertificate;
    const std::string body = "project_id=" + EscapeFormValue(project.projectId) +
                             "&project_secret=" + EscapeFormValue(project.projectSecret) +
                             "&sredirect_uri=" + EscapeFormValue(settings_.RedirectUri()) +
                             "&notify_uri=" + EscapeFormValue(settings_.NotifyUri()) +
                             "&equipId=" + EscapeFormValue(project.equipId) + "&response_type=post" +
                             "&username=" + (encoded ? sentUser : EscapeFormValue(sentUser)) +
                             "&userpwd=" + (encoded ? sentPassword : EscapeFormValue(sentPassword)) +
                             "&loginType=" + std::to_string(loginType);
    return RequestComposer(*this, kEventLogin)
        .RuleB(Endpoint::LoginUrl, BuiltinServer::Server, kLoginPort, kBuiltinLoginPath)
        .FormBody(body)
        .Post();
}

int CNetMgr::Logout() {
    // Cleared before anything else: the application counts as logged out from
    // the moment the call returns. The token stays for later requests.
    session_.SetLoggedIn(false);
    const ProjectIdentity project = project_.Get();
    RequestComposer request(*this, kEventLogout);
    request.RuleB(Endpoint::LogoutUrl, BuiltinServer::Server, kLogoutPort, kBuiltinLogoutPath);
    const std::string body = "project_id=" + EscapeFormValue(project.projectId) +
                             "&project_secret=" + EscapeFormValue(project.projectSecret) +
                             "&equipId=" + EscapeFormValue(project.equipId) +
                             "&token=" + EscapeFormValue(request.SessionToken());
    return request.FormBody(body).Post();
}

int CNetMgr::ThirdPartyLogin(const SGA_WCHAR* appKey) {
    return PostTokenRequest(*this, kEventThirdPartyLogin, Endpoint::ThirdPartyLoginUrl, kBuiltinAppLoginPath, "appKey", appKey);
}

int CNetMgr::GetTokenByCode(const SGA_WCHAR* code) {
    return PostTokenRequest(*this, kEventGetTokenByCode, Endpoint::GetTokenByCodeUrl, kBuiltinTokenByCodePath, "code", code);
}

void CNetMgr::HandleLoginAnswer(const char* body) {
    if (body == nullptr) return;
    // The answer is read in the ANSI code page, as every other text of the
    // session is held; an answer too long for the conversion reads as empty.
    const std::u16string wide = Utf8ToWide(body).value_or(std::u16string());
    const std::string ansi = AnsiFrom(wide.c_str());
    Json::Value parsed;
    // Only an object carries a token and a code; an answer of any other shape
    // is treated like one that does not parse.
    const bool usable = ParseJson(ansi, &parsed) && parsed.isObject();
    const Json::Value& answer = parsed;

    // One update, so that no reader sees a token without its flag or a flag
    // without its certificate fields.
    session_.Update([&](SessionSnapshot& data, std::atomic<bool>& loggedIn) {
        data.certSerial.clear();  // emptied by every answer
        if (!usable) return;
        data.token = TokenText(answer["token"]);
        if (!ErrCodeIsZero(answer["errCode"])) return;
        loggedIn.store(true);
        if (data.loginType == kLoginTypeCertificate) ReadLoginCertificate(data);
    });
}

}  // namespace sga
