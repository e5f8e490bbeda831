// The authentication server: login (account, mobile, certificate),
// logout, third-party login and the token exchange.
#include "sim_platform_internal.h"

namespace sgasim {

int Platform::Login(Call& call) {
  call.out["token"] = "";
  int err = CheckProject(call, "project_id", "project_secret");
  if (err != kOk) return err;
  State& s = *state_;
  const int loginType = call.in["loginType"].asInt();
  const std::string username = call.in["username"].asString();
  const std::string userpwd = call.in["userpwd"].asString();
  const std::string equipId = call.in["equipId"].asString();
  std::string user;
  if (loginType == 1) {
    // The user name is the Base64 text of the DER certificate; a "+" that
    // arrived unescaped reads back as a space.
    std::string text = username;
    std::replace(text.begin(), text.end(), ' ', '+');
    std::string der;
    if (!Base64Decode(text, &der) || der.empty()) {
      call.msg = "username is not the Base64 text of a certificate";
      return kBadValue;
    }
    CertificateInfo cert;
    std::string why;
    if (!ParseCertificate(der, &cert, &why)) {
      call.msg = "certificate: " + why;
      return kBadValue;
    }
    user = cert.commonName;
    if (s.accounts.count(user) == 0) {
      Account account;  // known only by its certificate: no password
      account.name = user;
      s.accounts[user] = account;
      State::Seal seal;
      seal.owner = user;
      seal.name = user + " seal";
      seal.fileKey = s.AddImage(user, PlaceholderPng());
      s.AddSeal(seal, true);
    }
    s.certOwners[cert.serialHex] = user;
    call.out["certSerial"] = cert.serialHex;
  } else if (loginType == 3) {
    const Account* account = s.FindByMobile(username);
    if (account == nullptr) {
      call.msg = "no account with the mobile number " + username;
      return kLoginFailed;
    }
    auto code = s.codes.find(username);
    const bool codeMatches = code != s.codes.end() && code->second == userpwd;
    if (!codeMatches && !PasswordMatches(*account, userpwd, false)) {
      call.msg = "wrong password or verification code";
      return kLoginFailed;
    }
    if (codeMatches) s.codes.erase(code);  // a code is good for one use
    user = account->name;
  } else {
    const Account* account = nullptr;
    auto it = s.accounts.find(username);
    if (it != s.accounts.end()) account = &it->second;
    if (account == nullptr) account = s.FindByEmail(username);
    if (account == nullptr) {
      call.msg = "unknown account " + username;
      return kLoginFailed;
    }
    if (!PasswordMatches(*account, userpwd, true)) {
      call.msg = "wrong password";
      return kLoginFailed;
    }
    user = account->name;
  }
  call.out["token"] = IssueToken(user, equipId, "login");
  ++call.records;  // a session made
  call.out["userName"] = user;
  call.out["loginType"] = loginType;
  return kOk;
}

int Platform::Logout(Call& call) {
  const int err = CheckProject(call, "project_id", "project_secret");
  if (err != kOk) return err;
  state_->sessions[call.token].revoked = true;
  ++call.records;  // a session ended
  call.msg = "token revoked";
  return kOk;
}

int Platform::AppLogin(Call& call) {
  call.out["token"] = "";
  const int err = CheckProject(call, "projectId", "projectSecret");
  if (err != kOk) return err;
  const std::string key = call.in["appKey"].asString();
  for (const auto& a : state_->accounts) {
    if (!a.second.appKey.empty() && a.second.appKey == key) {
      call.out["token"] = IssueToken(a.first, call.in["equipId"].asString(), "appKey");
      call.out["userName"] = a.first;
      ++call.records;  // a session made
      return kOk;
    }
  }
  call.msg = "unknown application key";
  return kLoginFailed;
}

int Platform::TokenByCode(Call& call) {
  call.out["token"] = "";
  const int err = CheckProject(call, "projectId", "projectSecret");
  if (err != kOk) return err;
  const std::string code = call.in["code"].asString();
  for (const auto& a : state_->accounts) {
    if (!a.second.authCode.empty() && a.second.authCode == code) {
      call.out["token"] = IssueToken(a.first, call.in["equipId"].asString(), "code");
      call.out["userName"] = a.first;
      ++call.records;  // a session made
      return kOk;
    }
  }
  call.msg = "unknown authorization code";
  return kLoginFailed;
}

}  // namespace sgasim
