// The operation recipe in code. An operation names its event number, its URL
// rule with the endpoint entry, its members and its upload, and sends:
//
//   return RequestComposer(mgr, 4)
//       .RuleA(Endpoint::GetTaUserInfoUrl, "/openapi/rest/account/otherinfo")
//       .Token().Md5().EquipId()
//       .Text("email", email)
//       .Post();
//
// Bodies are JSON (written compactly, members in ascending byte order) unless
// the operation gives a form body or a raw body.
#pragma once

#include <memory>
#include <string>

#include <json/json.h>

#include "api/session_state.h"
#include "config/endpoints.h"
#include "support/json_body.h"
#include "support/text.h"
#include "transport/events.h"
#include "sga.h"

namespace sga {

class CNetMgr;

class RequestComposer {
public:
    // Takes the session and the equipment id once, so "token", "md5" and
    // the certificate fields of one request always come from one session.
    RequestComposer(CNetMgr& manager, int eventNumber);

    // URL rules.
    // A: an empty entry first receives defaultPath; a value holding "http" is
    // a whole URL, anything else a path behind Host and Port.
    RequestComposer& RuleA(Endpoint entry, const char* defaultPath);
    // B: a value holding "http" is a whole URL, any other non-empty value a
    // path behind Host and Port; an empty value gives the built-in URL.
    RequestComposer& RuleB(Endpoint entry, BuiltinServer server, int port, const char* path);
    RequestComposer& RuleBValue(const std::string& value, BuiltinServer server, int port, const char* path);
    // C: the seal-management server and the action of the event number.
    RequestComposer& RuleC();
    // D: the application's URL.
    RequestComposer& RuleD(const SGA_WCHAR* url);

    // The common members.
    RequestComposer& Token();
    RequestComposer& EquipId();
    // MD5 of the equipment id followed by the session token.
    RequestComposer& Md5();
    // MD5 of the session token followed by the equipment id.
    RequestComposer& Md5TokenFirst();
    // "token", "md5" and "equipId" together.
    RequestComposer& Common() { return Token().Md5().EquipId(); }

    // Members from arguments.
    RequestComposer& Text(const char* name, WideText value);             // ToAnsi, 262,144-byte limit
    RequestComposer& TextCopy(const char* name, const SGA_WCHAR* value);  // ToAnsiCopy, no limit
    // Text, left out when value is null or empty.
    RequestComposer& TextUnlessEmpty(const char* name, const SGA_WCHAR* value);
    // Text, left out only when value is null (an empty value is sent empty).
    RequestComposer& TextUnlessNull(const char* name, const SGA_WCHAR* value);
    // Md5Hex of the value's ToAnsi form, for secrets that never travel as text.
    RequestComposer& TextMd5(const char* name, const SGA_WCHAR* value);
    RequestComposer& String(const char* name, const std::string& ansi);
    RequestComposer& Int(const char* name, int value);
    RequestComposer& Real(const char* name, double value);
    RequestComposer& Member(const char* name, const Json::Value& value);

    // Style 3: the transport sends a multipart form from the upload path and
    // the body's members.
    RequestComposer& Upload(const SGA_WCHAR* path, const std::string& fieldName = std::string());
    // Style 1: a form-encoded body (content kind 0).
    RequestComposer& FormBody(const std::string& body);
    // The application's own text as the whole body, with content kind 8.
    RequestComposer& RawJsonBody(const std::string& body);

    const std::string& Url() const { return url_; }
    std::string Body() const;
    int ContentKind() const;
    int EventNumber() const { return eventNumber_; }
    const std::string& SessionToken() const { return session_->token; }
    // The session as it was when the request was composed.
    const SessionSnapshot& Session() const { return *session_; }
    const std::string& EquipmentId() const { return equipId_; }

    // Hands the request to the transport; returns 0.
    int Post();
    // The download: localPath is the file as the application named it.
    int Get(const std::u16string& localPath);

private:
    std::string PathBehindHost(const std::string& path) const;

    CNetMgr& manager_;
    int eventNumber_;
    std::shared_ptr<const SessionSnapshot> session_;
    std::string equipId_;
    std::string url_;
    JsonBody json_;
    bool formStyle_ = false;
    bool rawStyle_ = false;
    std::string textBody_;
    bool upload_ = false;
    std::u16string uploadPath_;
    bool hasUploadPath_ = false;
    std::string fieldName_;
};

}  // namespace sga
