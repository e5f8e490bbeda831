#include "operations/request_composer.h"

#include "api/net_mgr.h"
#include "operations/seal_actions.h"
#include "support/digest.h"
#include "support/json_writer.h"
#include "support/text.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"

namespace sga {

RequestComposer::RequestComposer(CNetMgr& manager, int eventNumber)
    : manager_(manager),
      eventNumber_(eventNumber),
      session_(manager.session().Current()),
      equipId_(manager.project().EquipId()) {}

std::string RequestComposer::PathBehindHost(const std::string& path) const {
    const auto server = manager_.settings().GetPair(Endpoint::Host, Endpoint::Port);
    return "http://" + server.first + ":" + server.second + path;
}

RequestComposer& RequestComposer::RuleA(Endpoint entry, const char* defaultPath) {
    const std::string value = manager_.settings().GetOrStoreDefault(entry, defaultPath);
    url_ = value.find("http") == std::string::npos ? PathBehindHost(value) : value;
    return *this;
}

RequestComposer& RequestComposer::RuleB(Endpoint entry, BuiltinServer server, int port, const char* path) {
    return RuleBValue(manager_.settings().Get(entry), server, port, path);
}

RequestComposer& RequestComposer::RuleBValue(const std::string& value, BuiltinServer server, int port,
                                             const char* path) {
    url_ = !value.empty() && value.find("http") == std::string::npos ? PathBehindHost(value) : value;
    if (url_.empty()) {
        url_ = "http://" + manager_.settings().BuiltinHost(server);
        if (port != 0) url_ += ":" + std::to_string(port);
        url_ += path;
    }
    return *this;
}

RequestComposer& RequestComposer::RuleC() {
    const auto server = manager_.settings().GetPair(Endpoint::SealManageHost, Endpoint::SealManagePort);
    url_ = server.first + ":" + server.second + "/kssign/rest/" + SealManageAction(eventNumber_);
    return *this;
}

RequestComposer& RequestComposer::RuleD(const SGA_WCHAR* url) {
    url_ = AnsiFrom(url);
    return *this;
}

RequestComposer& RequestComposer::Token() { return String("token", session_->token); }
RequestComposer& RequestComposer::EquipId() { return String("equipId", equipId_); }
RequestComposer& RequestComposer::Md5() {
    return String("md5", manager_.equipTokenDigest().Md5Of(equipId_, session_->token));
}
RequestComposer& RequestComposer::Md5TokenFirst() {
    return String("md5", manager_.tokenEquipDigest().Md5Of(session_->token, equipId_));
}

RequestComposer& RequestComposer::Text(const char* name, WideText value) { return String(name, AnsiFrom(value)); }

RequestComposer& RequestComposer::TextCopy(const char* name, const SGA_WCHAR* value) {
    return String(name, AnsiCopyOrEmpty(value));
}

RequestComposer& RequestComposer::TextUnlessEmpty(const char* name, const SGA_WCHAR* value) {
    if (value == nullptr || value[0] == 0) return *this;
    return Text(name, value);
}

RequestComposer& RequestComposer::TextUnlessNull(const char* name, const SGA_WCHAR* value) {
    if (value == nullptr) return *this;
    return Text(name, value);
}

RequestComposer& RequestComposer::TextMd5(const char* name, const SGA_WCHAR* value) {
    return String(name, Md5Hex(AnsiFrom(value)));
}

RequestComposer& RequestComposer::String(const char* name, const std::string& ansi) {
    json_.String(name, ansi);
    return *this;
}

RequestComposer& RequestComposer::Int(const char* name, int value) {
    json_.Int(name, value);
    return *this;
}

RequestComposer& RequestComposer::Real(const char* name, double value) {
    json_.Value(name, Json::Value(value));
    return *this;
}

RequestComposer& RequestComposer::Member(const char* name, const Json::Value& value) {
    json_.Value(name, value);
    return *this;
}

RequestComposer& RequestComposer::Upload(const SGA_WCHAR* path, const std::string& fieldName) {
    upload_ = true;
    hasUploadPath_ = path != nullptr;
    if (hasUploadPath_) uploadPath_ = WideCopy(path);
    fieldName_ = fieldName;
    return *this;
}

RequestComposer& RequestComposer::FormBody(const std::string& body) {
    formStyle_ = true;
    textBody_ = body;
    return *this;
}

RequestComposer& RequestComposer::RawJsonBody(const std::string& body) {
    rawStyle_ = true;
    textBody_ = body;
    return *this;
}

std::string RequestComposer::Body() const {
    if (formStyle_ || rawStyle_) return textBody_;
    return json_.Text();
}

int RequestComposer::ContentKind() const {
    if (formStyle_) return kContentNone;
    return upload_ ? kContentMultipart : kContentJson;
}

int RequestComposer::Post() {
    return HttpPost(&manager_, eventNumber_, url_, Body(), ContentKind(), hasUploadPath_ ? uploadPath_.c_str() : nullptr,
                    fieldName_.empty() ? nullptr : fieldName_.c_str());
}

int RequestComposer::Get(const std::u16string& localPath) {
    return HttpGet(&manager_, eventNumber_, url_, Body(), localPath);
}

}  // namespace sga
