// The seal-management server: organisations, encryption certificates,
// decryption, print control.
#include "sim_platform_internal.h"

namespace sgasim {

// Cuts one page of ten out of the member list: curpage 3 starts at index 20 and ends before 30. A
// page past the end is no error; it gives an empty accounts array and kOk.
int Platform::GetAccounts(Call& call) {
  const State& s = *state_;
  const std::string code = call.in["organCode"].asString();
  const Organisation* org = s.FindOrganisation(code);
  if (org == nullptr) {
    call.msg = "no organisation " + code;
    return kNotFound;
  }
  const int pageSize = 10;
  int page = call.in["curpage"].asInt();
  // A missing curpage reads as 0 and becomes page 1. Without this, a page below 1 would turn into
  // a huge unsigned index on the next step.
  if (page < 1) page = 1;
  Json::Value accounts(Json::arrayValue);
  const std::size_t first = static_cast<std::size_t>(page - 1) * pageSize;
  for (std::size_t i = first; i < org->members.size() && i < first + pageSize; ++i) {
    // A member without an account is left out of the page but still counted in total, so a page
    // can hold fewer than ten entries before the last one.
    auto a = s.accounts.find(org->members[i]);
    if (a != s.accounts.end()) accounts.append(s.AccountJson(a->second));
  }
  call.out["organCode"] = org->code;
  call.out["organName"] = org->name;
  call.out["curpage"] = page;
  call.out["pageSize"] = pageSize;
  call.out["total"] = static_cast<int>(org->members.size());
  call.out["accounts"] = accounts;
  return kOk;
}

// Tries the code as an organisation's code, then as an account name, an email and a mobile number;
// the first match wins, so an organisation hides a person with the same code. Returns null and
// sets error when nothing matches, which callers test with isNull.
Json::Value Platform::ExchangeCert(const std::string& code, int type, std::string* error) {
  State& s = *state_;
  std::string owner;
  std::string kind;
  if (const Organisation* org = s.FindOrganisation(code)) {
    owner = org->code;
    kind = "organisation";
  } else {
    const Account* account = nullptr;
    auto it = s.accounts.find(code);
    if (it != s.accounts.end()) account = &it->second;
    if (account == nullptr) account = s.FindByEmail(code);
    if (account == nullptr) account = s.FindByMobile(code);
    if (account != nullptr) {
      owner = account->name;
      kind = "person";
    }
  }
  // An empty owner is the mark that none of the lookups matched. Returning here keeps failed
  // requests out of certRequests.
  if (owner.empty()) {
    *error = "no encryption certificate for " + code;
    return Json::Value();
  }
  ++s.certRequests;
  // Not a real certificate: a fixed text per owner, so repeated requests
  // give the same answer.
  Json::Value cert(Json::objectValue);
  cert["code"] = code;
  cert["type"] = type;
  cert["owner"] = owner;
  cert["ownerKind"] = kind;
  // The serial is the first 16 of the hash's 32 hex digits. It is built from the owner and not
  // from the code asked for, so a person found by name or by mobile gets the same serial; the kind
  // in the text keeps an organisation and a person of the same name apart.
  cert["sn"] = AsciiUpper(Md5Hex("exchange:" + kind + ":" + owner).substr(0, 16));
  cert["cert"] = Base64Encode("sga-sim simulated encryption certificate\n" + kind + "=" + owner + "\n");
  cert["simulated"] = true;
  return cert;
}

int Platform::GetExchangeCert(Call& call) {
  std::string error;
  Json::Value cert = ExchangeCert(call.in["code"].asString(), call.in["type"].asInt(), &error);
  if (cert.isNull()) {
    call.msg = error;
    return kNotFound;
  }
  call.out["cert"] = cert;
  return kOk;
}

// Answers with one entry per receiver, in the order of the list. An unknown code fills only its
// own place: with three receivers and the second unknown, certs still has three entries, the
// second carrying errCode and msg, and the call as a whole returns kNotFound. A malformed entry
// ends the call at once with kBadValue. An empty list gives an empty certs array and kOk.
int Platform::GetCerts(Call& call) {
  const Json::Value& list = call.in["receiverList"];
  Json::Value certs(Json::arrayValue);
  std::string missing;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& r = list[i];
    // The types are checked before ExchangeCert is called, because asString and asInt throw on
    // values they cannot convert, such as an object.
    if (!r.isObject() || !r["code"].isString() || !r["type"].isInt()) {
      call.msg = "receiverList[" + std::to_string(i) + "] must be an object with a text \"code\" "
                 "and an integer \"type\"";
      call.out = Json::Value(Json::objectValue);
      return kBadValue;
    }
    std::string error;
    Json::Value cert = ExchangeCert(r["code"].asString(), r["type"].asInt(), &error);
    if (cert.isNull()) {
      cert = Json::Value(Json::objectValue);
      cert["code"] = r["code"];
      cert["type"] = r["type"];
      cert["errCode"] = kNotFound;
      cert["msg"] = error;
      missing += (missing.empty() ? "" : ", ") + r["code"].asString();
    }
    certs.append(cert);
  }
  call.out["certs"] = certs;
  if (!missing.empty()) {
    call.msg = "no encryption certificate for " + missing;
    return kNotFound;
  }
  return kOk;
}

// Finds the owner first, then asks ExchangeCert for that owner's certificate. Without a serial the
// owner is the calling user; with one it is whoever certOwners lists for it.
int Platform::GetDefaultExCert(Call& call) {
  const State& s = *state_;
  std::string owner = call.user;
  const std::string sn = call.in["sn"].asString();
  if (!sn.empty()) {
    // The serial is raised to upper case for the lookup, so "ab12" and "AB12" find the same entry,
    // while the answer repeats it as the caller wrote it.
    auto it = s.certOwners.find(AsciiUpper(sn));
    if (it == s.certOwners.end()) {
      call.msg = "no signing certificate with the serial " + sn;
      return kNotFound;
    }
    owner = it->second;
  }
  std::string error;
  Json::Value cert = ExchangeCert(owner, 1, &error);
  if (cert.isNull()) {
    call.msg = error;
    return kNotFound;
  }
  call.out["signSn"] = sn;
  call.out["cert"] = cert;
  return kOk;
}

// The organisation only has to exist; its code does not influence the result. An unknown one
// returns before either counter is raised.
int Platform::Decrypt(Call& call) {
  State& s = *state_;
  const std::string code = call.in["orgCode"].asString();
  if (s.FindOrganisation(code) == nullptr) {
    call.msg = "no organisation " + code;
    return kNotFound;
  }
  ++s.decryptions;
  ++call.records;  // a decryption performed
  // Simulated: the "plain text" is the data's bytes in reverse order, Base64.
  std::string data = call.in["data"].asString();
  // The data is taken as it came, with no Base64 decoding first: "abc" becomes "cba" and is sent
  // as "Y2Jh".
  std::reverse(data.begin(), data.end());
  call.out["orgCode"] = code;
  call.out["data"] = Base64Encode(data);
  call.out["simulated"] = true;
  return kOk;
}

// Organisations match by name or code, persons by the key of the accounts map, which is the
// account name. Finding nothing still returns kOk, with two empty arrays.
int Platform::SearchByName(Call& call) {
  const State& s = *state_;
  const std::string name = call.in["name"].asString();
  Json::Value orgs(Json::arrayValue);
  for (const Organisation& o : s.organisations) {
    if (ContainsNoCase(o.name, name) || ContainsNoCase(o.code, name)) {
      Json::Value v(Json::objectValue);
      v["code"] = o.code;
      v["name"] = o.name;
      orgs.append(v);
    }
  }
  Json::Value persons(Json::arrayValue);
  for (const auto& a : s.accounts) {
    if (ContainsNoCase(a.first, name)) persons.append(s.AccountJson(a.second));
  }
  call.out["organisations"] = orgs;
  call.out["persons"] = persons;
  return kOk;
}

int Platform::UploadRequestLog(Call& call) {
  State& s = *state_;
  Json::Value record(Json::objectValue);
  // Numbered from the size before the append, so the first log gets 1 and the next 2. This keeps
  // ids unique only as long as records are never removed.
  record["logId"] = static_cast<int>(s.requestLogs.size()) + 1;
  record["log"] = call.in;
  s.requestLogs.append(record);
  ++call.records;  // a request log stored
  call.out["logId"] = record["logId"];
  return kOk;
}

// Stores a new record under its own id, which the caller needs for GetPrintCount and UpdatePrint.
// Saving the same file twice makes two records, as fileHash is not looked up.
int Platform::SavePrint(Call& call) {
  State& s = *state_;
  State::PrintRecord record;
  record.owner = call.user;
  record.fileHash = call.in["fileHash"].asString();
  record.fileName = call.in["fileName"].asString();
  record.createUser = call.in["createUser"].isNull() ? "" : call.in["createUser"].asString();
  record.prints = call.in["prints"];
  const std::string id = std::to_string(s.nextPrint++);
  s.prints[id] = record;
  ++call.records;  // a print record stored
  call.out["printId"] = id;
  call.out["printCount"] = 0;
  return kOk;
}

int Platform::SavePrintBySn(Call& call) {
  State& s = *state_;
  const int count = call.in["printCount"].asInt();
  // Checked before nextPrint is advanced, so a refused call uses up no id and stores nothing.
  if (count < 0) {
    call.msg = "printCount must not be negative";
    return kBadValue;
  }
  State::PrintRecord record;
  record.owner = call.user;
  record.fileHash = call.in["fileHash"].asString();
  record.fileName = call.in["fileName"].asString();
  record.sn = call.in["sn"].asString();
  record.printCount = count;
  const std::string id = std::to_string(s.nextPrint++);
  s.prints[id] = record;
  ++call.records;  // a print record stored
  call.out["printId"] = id;
  call.out["sn"] = record.sn;
  call.out["printCount"] = count;
  return kOk;
}

int Platform::GetPrintCount(Call& call) {
  const State& s = *state_;
  const std::string id = call.in["printId"].asString();
  // Uses find and not the index operator, which would add an empty record for an unknown id.
  auto it = s.prints.find(id);
  if (it == s.prints.end()) {
    call.msg = "no print record " + id;
    return kNotFound;
  }
  call.out["printId"] = id;
  call.out["printCount"] = it->second.printCount;
  return kOk;
}

int Platform::UpdatePrint(Call& call) {
  State& s = *state_;
  const std::string id = call.in["printId"].asString();
  auto it = s.prints.find(id);
  if (it == s.prints.end()) {
    call.msg = "no print record " + id;
    return kNotFound;
  }
  const int count = call.in["printCount"].asInt();
  if (count < 0) {
    call.msg = "printCount must not be negative";
    return kBadValue;
  }
  // Replaces the stored count and does not add to it: 3 followed by 5 leaves 5. Callers therefore
  // send the new total.
  it->second.printCount = count;
  ++call.records;  // a print count changed
  call.out["printId"] = id;
  call.out["printCount"] = count;
  return kOk;
}

}  // namespace sgasim
