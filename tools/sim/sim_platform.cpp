// The platform core: state set-up, the checks every request passes
// (members, token, md5, project) and dispatch to the servers' handlers.
#include "sim_platform_internal.h"

#include <exception>
#include <utility>

namespace sgasim {

Platform::Platform(Seed seed) : state_(new State) {
  for (Account& a : seed.accounts) {
    const std::string name = a.name;
    state_->accounts[name] = std::move(a);
    // Every seeded account starts with one default seal, so that signing
    // works before any seal has been added.
    State::Seal seal;
    seal.owner = name;
    seal.name = name + " seal";
    seal.fileKey = state_->AddImage(name, PlaceholderPng());
    state_->AddSeal(seal, true);
  }
  state_->organisations = std::move(seed.organisations);
  state_->projects = std::move(seed.projects);
}

Platform::~Platform() = default;

void Platform::SetBaseUrl(const std::string& baseUrl, const std::string& host, int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->baseUrl = baseUrl;
  state_->host = host;
  state_->port = port;
}

void Platform::SetClientCodePage(const std::string& codePage) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->codePage = codePage;
}

bool Platform::KnowsPost(const std::string& path) const {
  return Endpoints().count(path) != 0;
}

Answer Platform::ErrorAnswer(int status, const std::string& message,
                             const std::string& cookie) const {
  Json::Value out(Json::objectValue);
  out["errCode"] = status;
  out["msg"] = message;
  out["cookie"] = cookie;
  Answer answer;
  answer.status = status;
  answer.contentType = "application/json; charset=utf-8";
  answer.body = WriteJson(out);
  answer.errCode = status;
  return answer;
}

Json::Value Platform::Finish(Call& call, int errCode) {
  call.out["errCode"] = errCode;
  call.out["msg"] = errCode == kOk && call.msg.empty() ? "ok" : call.msg;
  call.out["cookie"] = call.input->cookie;
  return call.out;
}

Answer Platform::Post(const std::string& path, Input& input) {
  auto found = Endpoints().find(path);
  if (found == Endpoints().end()) {
    return ErrorAnswer(kUnknownPath, "no such path: " + path, input.cookie);
  }
  const Endpoint& endpoint = found->second;
  Call call;
  call.endpoint = &endpoint;
  call.input = &input;
  Answer answer;
  answer.contentType = "application/json; charset=utf-8";
  int err = kOk;
  try {
    // The body is read before the state is locked: it touches nothing shared.
    err = CheckMembers(endpoint, call);
    std::lock_guard<std::mutex> lock(mutex_);
    state_->CountRequest(input.cookie);
    if (err == kOk) err = CheckSession(endpoint, call);
    if (err == kOk) err = (this->*endpoint.handler)(call);
  } catch (const std::exception& e) {
    call.out = Json::Value(Json::objectValue);
    call.msg = std::string("internal error: ") + e.what();
    err = 500;
    answer.status = 500;
  }
  counts_.Recorded(path, call.records);
  answer.errCode = err;
  answer.body = WriteJson(Finish(call, err));
  return answer;
}

int Platform::CheckMembers(const Endpoint& endpoint, Call& call) {
  Input& input = *call.input;
  switch (endpoint.style) {
    case Style::kForm:
      for (const auto& field : ParseForm(input.body)) {
        if (!call.in.isMember(field.first)) call.in[field.first] = field.second;
      }
      break;
    case Style::kMultipart:
      if (input.kind != BodyKind::kMultipart || input.multipartBroken) {
        call.msg = "the body must be a multipart/form-data form";
        return kBadBody;
      }
      for (const UploadedPart& part : input.parts) {
        if (!part.isFile && !call.in.isMember(part.name)) call.in[part.name] = part.content;
      }
      break;
    case Style::kJson:
      if (!ParseJson(input.body, &call.in) || !call.in.isObject()) {
        call.in = Json::Value(Json::objectValue);
        call.msg = "the body must be a JSON object";
        return kBadBody;
      }
      break;
    case Style::kRawJson:
      if (!ParseJson(input.body, &call.in)) {
        call.in = Json::Value(Json::objectValue);
        call.msg = "the body must be JSON text";
        return kBadBody;
      }
      return kOk;
  }

  std::vector<Member> members = endpoint.members;
  if (endpoint.auth != Auth::kNone) members.insert(members.begin(), Member{"token", Type::kText, Presence::kRequired});
  if (endpoint.auth == Auth::kTokenMd5 || endpoint.auth == Auth::kTokenMd5TokenFirst ||
      endpoint.auth == Auth::kMd5OptionalToken) {
    members.insert(members.begin() + 1, Member{"md5", Type::kText, Presence::kRequired});
  }
  const bool textual = endpoint.style != Style::kJson;
  for (const Member& m : members) {
    if (!call.in.isMember(m.name) || call.in[m.name].isNull()) {
      if (m.presence == Presence::kOptional) continue;
      call.msg = std::string("missing member \"") + m.name + "\"";
      return kMissingMember;
    }
    Json::Value& v = call.in[m.name];
    bool typeOk = true;
    if (textual) {
      // Form fields and form parts are texts; integers are read from them.
      int number = 0;
      if (m.type == Type::kInt || m.type == Type::kNumber) {
        typeOk = ParseInt(v.asString(), &number);
        if (typeOk) v = number;
      }
    } else {
      switch (m.type) {
        case Type::kText: typeOk = v.isString(); break;
        case Type::kInt: typeOk = v.isInt(); break;
        case Type::kNumber: typeOk = v.isNumeric() && !v.isBool(); break;
        case Type::kArray: typeOk = v.isArray(); break;
        case Type::kAny: break;
      }
    }
    if (!typeOk) {
      call.msg = std::string("member \"") + m.name + "\" must be " + TypeWord(m.type);
      return kBadValue;
    }
    if (m.presence == Presence::kNonEmpty &&
        ((v.isString() && v.asString().empty()) || (v.isArray() && v.empty()))) {
      call.msg = std::string("member \"") + m.name + "\" is empty";
      return kMissingMember;
    }
  }
  return kOk;
}

int Platform::CheckSession(const Endpoint& endpoint, Call& call) {
  if (endpoint.auth == Auth::kNone) return kOk;
  State& s = *state_;
  call.token = call.in["token"].asString();
  std::string sessionEquipId;
  if (!(endpoint.auth == Auth::kMd5OptionalToken && call.token.empty())) {
    if (call.token.empty()) {
      call.msg = "the token is empty: log in first";
      return kBadToken;
    }
    auto it = s.sessions.find(call.token);
    if (it == s.sessions.end()) {
      call.msg = "unknown token";
      return kBadToken;
    }
    if (it->second.revoked) {
      call.msg = "the token was revoked by a logout";
      return kRevokedToken;
    }
    if (s.accounts.count(it->second.user) == 0) {
      call.msg = "the token's account no longer exists";
      return kBadToken;
    }
    call.user = it->second.user;
    sessionEquipId = it->second.equipId;
  }
  if (endpoint.auth == Auth::kToken) return kOk;
  const std::string equipId =
      call.in.isMember("equipId") ? call.in["equipId"].asString() : sessionEquipId;
  const bool tokenFirst = endpoint.auth == Auth::kTokenMd5TokenFirst;
  const std::string expected = Md5Hex(tokenFirst ? call.token + equipId : equipId + call.token);
  if (call.in["md5"].asString() != expected) {
    call.msg = tokenFirst ? "md5 does not match MD5(token + equipId)"
                          : "md5 does not match MD5(equipId + token)";
    return kBadMd5;
  }
  return kOk;
}

int Platform::CheckProject(Call& call, const char* idMember, const char* secretMember) {
  const State& s = *state_;
  if (s.projects.empty()) return kOk;
  const std::string id = call.in[idMember].asString();
  const std::string secret = call.in[secretMember].asString();
  for (const Project& p : s.projects) {
    if (p.id == id && p.secret == secret) return kOk;
  }
  call.msg = "unknown project or wrong project secret";
  return kBadProject;
}

std::string Platform::IssueToken(const std::string& user, const std::string& equipId,
                                 const std::string& how) {
  const std::string token = RandomHex(16);
  State::Session session;
  session.user = user;
  session.equipId = equipId;
  session.how = how;
  state_->sessions[token] = session;
  return token;
}

bool Platform::PasswordMatches(const Account& account, const std::string& sent,
                               bool allowDigest) const {
  if (account.password.empty()) return false;  // certificate-only account
  if (sent == account.password) return true;
  if (!allowDigest) return false;
  if (sent == Md5Hex(account.password)) return true;
  std::string ansi;
  return ConvertFromUtf8(account.password, state_->codePage, &ansi) && sent == Md5Hex(ansi);
}

}  // namespace sgasim
