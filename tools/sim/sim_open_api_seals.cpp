// The open-API server's seals: lookup, images, templates, maintenance.
#include "sim_platform_internal.h"

namespace sgasim {

int Platform::FindSeals(Call& call) {
  const State& s = *state_;
  std::string owner = call.user;
  const std::string serial = call.in["certSerial"].asString();
  if (!serial.empty()) {
    auto it = s.certOwners.find(AsciiUpper(serial));
    owner = it == s.certOwners.end() ? std::string() : it->second;
  }
  const int sealId = call.in["sealId"].asInt();
  Json::Value list(Json::arrayValue);
  // Another account's certificate shows no seals.
  if (owner == call.user) {
    for (const auto& seal : s.seals) {
      if (seal.second.owner != owner) continue;
      if (sealId != 0 && seal.first != sealId) continue;
      list.append(s.SealJson(seal.second));
    }
  }
  call.out["total"] = static_cast<int>(list.size());
  call.out["seals"] = list;
  return kOk;
}

int Platform::CompressSeal(Call& call) {
  State& s = *state_;
  std::string bytes;
  std::string source = "file";
  if (!Base64Decode(call.in["file"].asString(), &bytes) || bytes.empty()) {
    source = "orginSeal";
    auto image = s.images.find(call.in["orginSeal"].asString());
    if (image != s.images.end() && image->second.owner == call.user) {
      bytes = image->second.bytes;
    } else if (!Base64Decode(call.in["orginSeal"].asString(), &bytes) || bytes.empty()) {
      source = "placeholder";
      bytes = PlaceholderPng();
    }
  }
  // Compression is simulated: the image comes back unchanged.
  call.out["source"] = source;
  call.out["color"] = call.in["color"];
  call.out["size"] = static_cast<Json::UInt64>(bytes.size());
  call.out["sealData"] = Base64Encode(bytes);
  if (call.in["isUpload"].asInt() == 1) {
    const std::string key = s.AddImage(call.user, bytes);
    ++call.records;  // a seal image stored
    call.out["fileKey"] = key;
    call.out["url"] = s.baseUrl + "/seals/" + key + ".png";
  }
  return kOk;
}

int Platform::SealDownloadUrl(Call& call) {
  const State& s = *state_;
  const std::string key = call.in["fileKey"].asString();
  auto image = s.images.find(key);
  if (image == s.images.end() || image->second.owner != call.user) {
    call.msg = "no seal image " + key;
    return kNotFound;
  }
  call.out["fileKey"] = key;
  call.out["imgFlag"] = call.in["imgFlag"];
  call.out["url"] = s.baseUrl + "/seals/" + key + ".png";
  return kOk;
}

int Platform::AddTemplateSeal(Call& call) {
  State& s = *state_;
  std::string owner = call.user;
  const std::string email = call.in["email"].asString();
  if (!email.empty()) {
    const Account* account = s.FindByEmail(email);
    if (account == nullptr) {
      call.msg = "no account with the e-mail address " + email;
      return kNotFound;
    }
    owner = account->name;
  }
  const std::string name = call.in["templateName"].asString();
  call.out["templateName"] = name;
  call.out["sealData"] = Base64Encode(PlaceholderPng());
  if (call.in["isSave"].asInt() == 1) {
    State::Seal seal;
    seal.owner = owner;
    seal.name = name;
    seal.fileKey = s.AddImage(owner, PlaceholderPng());
    const int id = s.AddSeal(seal, s.defaultSeal.count(owner) == 0);
    ++call.records;  // a seal added
    call.out["sealId"] = id;
    call.out["fileKey"] = seal.fileKey;
  }
  return kOk;
}

int Platform::CreateSeal(Call& call, bool temporary) {
  State& s = *state_;
  std::string bytes;
  if (!Base64Decode(call.in["file"].asString(), &bytes) || bytes.empty()) bytes = PlaceholderPng();
  State::Seal seal;
  seal.owner = call.user;
  seal.name = call.in["name"].asString();
  seal.url = call.in["url"].asString();
  seal.type = call.in["type"].asInt();
  seal.temporary = temporary;
  const int width = call.in["width"].isNull() ? 0 : call.in["width"].asInt();
  const int height = call.in["height"].isNull() ? 0 : call.in["height"].asInt();
  if (width > 0 && height > 0) {
    seal.width = width;
    seal.height = height;
  }
  seal.fileKey = s.AddImage(call.user, bytes);
  const bool makeDefault = !temporary && call.in["isDefault"].asInt() == 1;
  const int id = s.AddSeal(seal, makeDefault);
  ++call.records;  // a seal added
  call.out["seal"] = s.SealJson(s.seals.at(id));
  call.out["sealId"] = id;
  call.out["fileKey"] = seal.fileKey;
  return kOk;
}

int Platform::AddSeal(Call& call) { return CreateSeal(call, false); }
int Platform::MakeTempSeal(Call& call) { return CreateSeal(call, true); }

int Platform::SaveDefaultSeal(Call& call) {
  State& s = *state_;
  const int id = call.in["sesealId"].asInt();
  if (s.OwnSeal(id, call.user) == nullptr) {
    call.msg = "no seal " + std::to_string(id);
    return kNotFound;
  }
  s.defaultSeal[call.user] = id;
  ++call.records;  // the default seal changed
  call.out["sealId"] = id;
  call.out["isDefault"] = true;
  return kOk;
}

int Platform::DeleteSeal(Call& call) {
  State& s = *state_;
  const int id = call.in["sesealId"].asInt();
  State::Seal* seal = s.OwnSeal(id, call.user);
  if (seal == nullptr) {
    call.msg = "no seal " + std::to_string(id);
    return kNotFound;
  }
  s.images.erase(seal->fileKey);
  auto d = s.defaultSeal.find(call.user);
  if (d != s.defaultSeal.end() && d->second == id) s.defaultSeal.erase(d);
  s.seals.erase(id);
  ++call.records;  // a seal deleted
  call.out["sealId"] = id;
  call.out["deleted"] = true;
  return kOk;
}

}  // namespace sgasim
