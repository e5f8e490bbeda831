// The open-API server: accounts, verification codes, documents and
// signing.
#include "sim_platform_internal.h"

namespace sgasim {

int Platform::AccountInfo(Call& call) {
  call.out["account"] = state_->AccountJson(state_->accounts.at(call.user));
  return kOk;
}

int Platform::OtherInfo(Call& call) {
  const std::string email = call.in["email"].asString();
  const Account* account = state_->FindByEmail(email);
  if (account == nullptr) {
    call.msg = "no account with the e-mail address " + email;
    return kNotFound;
  }
  call.out["account"] = state_->AccountJson(*account);
  return kOk;
}

int Platform::MobileRandom(Call& call) {
  const std::string mobile = call.in["mobile"].asString();
  const std::string code = RandomDigits(6);
  state_->codes[mobile] = code;
  ++call.records;  // a code sent
  // No text message leaves the simulator: the code is handed back instead.
  call.out["mobile"] = mobile;
  call.out["code"] = code;
  return kOk;
}

int Platform::ValidateCode(Call& call) {
  State& s = *state_;
  const std::string email = call.in["email"].asString();
  const std::string mobile = call.in["mobile"].asString();
  std::string address = mobile;
  if (address.empty()) {
    if (email.empty()) {
      call.msg = "member \"email\" or \"mobile\" is required";
      return kMissingMember;
    }
    const Account* account = s.FindByEmail(email);
    if (account == nullptr) {
      call.msg = "no account with the e-mail address " + email;
      return kNotFound;
    }
    address = account->mobile;
  }
  auto code = s.codes.find(address);
  if (code == s.codes.end()) {
    call.msg = "no verification code was sent to " + (mobile.empty() ? email : mobile);
    return kBadValue;
  }
  if (code->second != call.in["code"].asString()) {
    call.msg = "the verification code does not match";
    return kBadValue;
  }
  s.codes.erase(code);
  ++call.records;  // a code used up
  call.out["verified"] = true;
  return kOk;
}

// Documents and signing.

int Platform::AddDocument(Call& call) {
  State& s = *state_;
  int err = kOk;
  const UploadedPart* file = call.UploadedFile(&err);
  if (file == nullptr) return err;
  State::Document doc;
  doc.id = s.nextDocument++;
  doc.owner = call.user;
  doc.name = call.in["docName"].asString();
  if (doc.name.empty()) doc.name = "document-" + std::to_string(doc.id);
  doc.type = call.in["docType"].asString();
  doc.comment = call.in["docComment"].asString();
  doc.bytes = file->content;
  doc.key = RandomHex(16);
  call.out["docId"] = doc.id;
  call.out["docName"] = doc.name;
  call.out["docType"] = doc.type;
  call.out["size"] = static_cast<Json::UInt64>(doc.bytes.size());
  call.out["fileMd5"] = Md5Hex(doc.bytes);
  s.documents[doc.id] = std::move(doc);
  ++call.records;  // a document stored
  return kOk;
}

bool Platform::CheckSignPassword(Call& call, int* errCode) {
  const Account& account = state_->accounts.at(call.user);
  if (account.signPassword.empty()) return true;
  const std::string sent = call.in["signPwd"].asString();
  std::string ansi;
  if (sent == Md5Hex(account.signPassword) ||
      (ConvertFromUtf8(account.signPassword, state_->codePage, &ansi) && sent == Md5Hex(ansi))) {
    return true;
  }
  call.msg = "wrong signing password";
  *errCode = kLoginFailed;
  return false;
}

int Platform::SignPdf(Call& call) {
  State& s = *state_;
  State::Document* doc = s.OwnDocument(call);
  if (doc == nullptr) return kNotFound;
  int sealId = call.in["sealId"].asInt();
  if (sealId == 0) {
    auto d = s.defaultSeal.find(call.user);
    if (d == s.defaultSeal.end()) {
      call.msg = "no seal given and no default seal";
      return kNotFound;
    }
    sealId = d->second;
  }
  if (s.OwnSeal(sealId, call.user) == nullptr) {
    call.msg = "no seal " + std::to_string(sealId);
    return kNotFound;
  }
  int err = kOk;
  if (!CheckSignPassword(call, &err)) return err;
  // The "signature" is one deterministic comment line after the file's end.
  doc->signatures.push_back("\n%sga-sim signature " + std::to_string(doc->signatures.size() + 1) +
                            " doc=" + std::to_string(doc->id) + " seal=" + std::to_string(sealId) +
                            " signer=" + OneLine(call.user) +
                            " page=" + OneLine(call.in["posPage"].asString()) +
                            " x=" + FormatNumber(call.in["posX"].asDouble()) +
                            " y=" + FormatNumber(call.in["posY"].asDouble()) + "\n");
  ++call.records;  // a document signed
  call.out["docId"] = doc->id;
  call.out["sealId"] = sealId;
  call.out["signed"] = true;
  call.out["signCount"] = static_cast<int>(doc->signatures.size());
  call.out["size"] = static_cast<Json::UInt64>(doc->Content().size());
  return kOk;
}

int Platform::SignHash(Call& call) {
  int err = kOk;
  if (!CheckSignPassword(call, &err)) return err;
  const std::string hash = call.in["hash"].asString();
  call.out["hash"] = hash;
  call.out["signature"] = Base64Encode(Sha256("sga-sim:" + call.user + ":" + hash));
  call.out["simulated"] = true;
  ++call.records;  // a hash signed
  return kOk;
}

int Platform::SaveSignLog(Call& call) {
  State& s = *state_;
  Json::Value log(Json::objectValue);
  log["logId"] = static_cast<int>(s.signLogs.size()) + 1;
  log["user"] = call.user;
  log["timestamp"] = call.in["timestamp"];
  log["docName"] = call.in["docName"];
  log["docHash"] = call.in["docHash"];
  log["docContentSize"] = static_cast<Json::UInt64>(call.in["docContent"].asString().size());
  log["signInfoSize"] = static_cast<Json::UInt64>(call.in["signInfo"].asString().size());
  log["certId"] = call.in["certId"];
  log["sealId"] = call.in["sealId"];
  s.signLogs.append(log);
  ++call.records;  // a signature report stored
  call.out["logId"] = log["logId"];
  return kOk;
}

int Platform::SendDocEmail(Call& call) {
  State& s = *state_;
  State::Document* doc = s.OwnDocument(call);
  if (doc == nullptr) return kNotFound;
  Json::Value to(Json::arrayValue);
  for (const Json::Value& r : doc->receivers) to.append(r["email"]);
  if (to.empty()) {
    const std::string& own = s.accounts.at(call.user).email;
    if (own.empty()) {
      call.msg = "the document has no receivers and its owner no e-mail address";
      return kBadValue;
    }
    to.append(own);
  }
  Json::Value mail(Json::objectValue);
  mail["mailId"] = static_cast<int>(s.mails.size()) + 1;
  mail["docId"] = doc->id;
  mail["from"] = call.user;
  mail["to"] = to;
  mail["signed"] = !doc->signatures.empty();
  s.mails.append(mail);
  ++doc->mails;
  ++call.records;  // a mail sent
  call.out["mailId"] = mail["mailId"];
  call.out["docId"] = doc->id;
  call.out["recipients"] = to;
  call.out["signed"] = mail["signed"];
  return kOk;
}

int Platform::AddReceiver(Call& call) {
  State& s = *state_;
  State::Document* doc = s.OwnDocument(call);
  if (doc == nullptr) return kNotFound;
  const std::string email = call.in["email"].asString();
  Json::Value receiver(Json::objectValue);
  receiver["email"] = email;
  receiver["type"] = call.in["type"];
  receiver["isSendMsg"] = call.in["isSendMsg"];
  bool replaced = false;
  for (Json::Value& r : doc->receivers) {
    if (AsciiLower(r["email"].asString()) == AsciiLower(email)) {
      r = receiver;
      replaced = true;
    }
  }
  if (!replaced) doc->receivers.append(receiver);
  ++call.records;  // a receiver added or changed
  call.out["docId"] = doc->id;
  call.out["receivers"] = doc->receivers;
  return kOk;
}

int Platform::DownloadUrl(Call& call) {
  State& s = *state_;
  State::Document* doc = s.OwnDocument(call);
  if (doc == nullptr) return kNotFound;
  call.out["docId"] = doc->id;
  call.out["url"] = s.baseUrl + "/files/" + std::to_string(doc->id) + "/" + doc->key + ".pdf";
  call.out["signed"] = !doc->signatures.empty();
  call.out["size"] = static_cast<Json::UInt64>(doc->Content().size());
  return kOk;
}

int Platform::FindDocuments(Call& call) {
  const State& s = *state_;
  const int type = call.in["type"].asInt();
  const std::string name = call.in["docName"].asString();
  const int docId = call.in["docId"].asInt();
  int pageSize = call.in["pageSize"].asInt();
  int start = call.in["startIndex"].asInt();
  if (pageSize <= 0) pageSize = 10;
  if (start < 0) start = 0;
  Json::Value docs(Json::arrayValue);
  int total = 0;
  for (const auto& d : s.documents) {
    const State::Document& doc = d.second;
    if (doc.owner != call.user) continue;
    if (type > 0 && doc.type != std::to_string(type)) continue;
    if (!name.empty() && doc.name.find(name) == std::string::npos) continue;
    if (docId > 0 && doc.id != docId) continue;
    if (total >= start && static_cast<int>(docs.size()) < pageSize) docs.append(s.DocumentJson(doc));
    ++total;
  }
  call.out["total"] = total;
  call.out["startIndex"] = start;
  call.out["pageSize"] = pageSize;
  call.out["docs"] = docs;
  return kOk;
}

}  // namespace sgasim
