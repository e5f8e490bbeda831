// What the simulator's servers share inside: the endpoint table's types,
// the state of the platform, one request being handled, and small text
// helpers. Only the sim_*.cpp files of the platform include it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sim_platform.h"
#include "sim_util.h"

namespace sgasim {

// Paths that more than one file names.
inline constexpr char kDiscoveryPath[] = "/ksmonitor/rest/app!getAPIInfo";
inline constexpr char kLoginPath[] = "/ksoauth2/authorize!login";
inline constexpr char kLogoutPath[] = "/ksoauth2/access-token!deleteToken";
inline constexpr char kAppLoginPath[] = "/openapi/rest/authorize/appLogin";
inline constexpr char kTokenByCodePath[] = "/ksoauth2/access-token!getTokenByCode";
inline constexpr char kConvertPath[] = "/doc_conv_file.php";
inline constexpr char kPsConvertPath[] = "/ps_conv.php";
inline constexpr char kSealManage[] = "/kssign/rest/";

enum class Style { kForm, kJson, kMultipart, kRawJson };
enum class Auth {
  kNone,
  kToken,               // a live session token
  kTokenMd5,            // token, and md5 = MD5(equipId + token)
  kTokenMd5TokenFirst,  // token, and md5 = MD5(token + equipId)
  kMd5OptionalToken,    // md5 = MD5(equipId + token); an empty token is allowed
};
enum class Type { kText, kInt, kNumber, kArray, kAny };
enum class Presence { kRequired, kNonEmpty, kOptional };

struct Member {
  const char* name;
  Type type;
  Presence presence;
};

inline const char* TypeWord(Type type) {
  switch (type) {
    case Type::kText: return "a text";
    case Type::kInt: return "an integer";
    case Type::kNumber: return "a number";
    case Type::kArray: return "an array";
    case Type::kAny: return "a value";
  }
  return "a value";
}

inline bool ParseInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > 2147483648LL) return false;
  }
  if (text[0] == '-') v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  *value = static_cast<int>(v);
  return true;
}

inline std::string FormatNumber(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Control characters would break the one-line records appended to documents.
inline std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

inline bool ContainsNoCase(const std::string& haystack, const std::string& needle) {
  return AsciiLower(haystack).find(AsciiLower(needle)) != std::string::npos;
}

// Splits "/a/b/c" after a prefix into its "/"-separated pieces.
inline std::vector<std::string> PathPieces(const std::string& path, const std::string& prefix) {
  std::vector<std::string> pieces;
  if (path.compare(0, prefix.size(), prefix) != 0) return pieces;
  std::size_t start = prefix.size();
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    pieces.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

inline bool StripSuffix(std::string* text, const std::string& suffix) {
  if (text->size() < suffix.size() ||
      text->compare(text->size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  text->resize(text->size() - suffix.size());
  return true;
}

struct Platform::Endpoint {
  Style style;
  Auth auth;
  std::vector<Member> members;
  Handler handler;
};

struct Platform::Call {
  const Endpoint* endpoint = nullptr;
  Input* input = nullptr;
  Json::Value in{Json::objectValue};
  Json::Value out{Json::objectValue};
  std::string msg;
  std::string user;     // account of the session token, once checked
  std::string token;
  int records = 0;      // effects the request made on the platform (see sim_counts.h)

  // The file part "file" of a multipart request; null, with *errCode and
  // msg set, when it is missing or empty.
  const UploadedPart* UploadedFile(int* errCode) {
    for (const UploadedPart& part : input->parts) {
      if (!part.isFile || part.name != "file") continue;
      if (!part.content.empty()) return &part;
      msg = "the uploaded file is empty";
      *errCode = kBadValue;
      return nullptr;
    }
    msg = "missing file part \"file\"";
    *errCode = kMissingMember;
    return nullptr;
  }
};

struct Platform::State {
  struct Session {
    std::string user;
    std::string equipId;
    std::string how;
    bool revoked = false;
  };
  struct Document {
    int id = 0;
    std::string owner;
    std::string name;
    std::string type;
    std::string comment;
    std::string bytes;
    std::string key;  // secret part of the download URL
    std::vector<std::string> signatures;
    Json::Value receivers{Json::arrayValue};
    int mails = 0;
    std::string Content() const {
      std::string content = bytes;
      for (const std::string& s : signatures) content += s;
      return content;
    }
  };
  struct Seal {
    int id = 0;
    std::string owner;
    std::string name;
    std::string url;
    std::string fileKey;
    int type = 0;
    int width = 0;
    int height = 0;
    bool temporary = false;
  };
  struct Image {
    std::string owner;
    std::string bytes;
  };
  struct Conversion {
    std::string owner;
    std::string key;
    std::string pdf;
  };
  struct PrintRecord {
    std::string owner;
    std::string fileHash;
    std::string fileName;
    std::string createUser;
    std::string sn;
    Json::Value prints;
    int printCount = 0;
  };

  std::map<std::string, Account> accounts;  // by name
  std::vector<Organisation> organisations;
  std::vector<Project> projects;
  std::map<std::string, Session> sessions;     // by token
  std::map<std::string, std::string> certOwners;  // signing-certificate serial -> account
  std::map<std::string, std::string> codes;       // mobile number -> verification code
  std::map<int, Document> documents;
  int nextDocument = 1;
  std::map<int, Seal> seals;
  int nextSeal = 1;
  std::map<std::string, int> defaultSeal;  // account -> seal id
  std::map<std::string, Image> images;     // by file key
  std::map<int, Conversion> conversions;
  int nextConversion = 1;
  std::map<std::string, PrintRecord> prints;  // by print id
  int nextPrint = 1;
  Json::Value mails{Json::arrayValue};
  Json::Value signLogs{Json::arrayValue};
  Json::Value requestLogs{Json::arrayValue};
  Json::Value psJobs{Json::arrayValue};
  int certRequests = 0;
  int decryptions = 0;

  long requests = 0;
  long cookieOk = 0;
  long cookieMissing = 0;
  long cookieUnknown = 0;

  std::string baseUrl;
  std::string host = "127.0.0.1";
  int port = 0;
  std::string codePage = "CP936";

  // The request counters of /sim/status.
  void CountRequest(const std::string& cookie) {
    ++requests;
    if (cookie == "ok") ++cookieOk;
    else if (cookie == "missing") ++cookieMissing;
    else ++cookieUnknown;
  }
  const Account* FindByEmail(const std::string& email) const {
    if (email.empty()) return nullptr;
    for (const auto& a : accounts) {
      if (AsciiLower(a.second.email) == AsciiLower(email)) return &a.second;
    }
    return nullptr;
  }
  const Account* FindByMobile(const std::string& mobile) const {
    if (mobile.empty()) return nullptr;
    for (const auto& a : accounts) {
      if (a.second.mobile == mobile) return &a.second;
    }
    return nullptr;
  }
  const Organisation* FindOrganisation(const std::string& code) const {
    for (const Organisation& o : organisations) {
      if (o.code == code) return &o;
    }
    return nullptr;
  }
  // The caller's document named by the request's "docId"; null, with the
  // call's message set, when the caller has no such document.
  Document* OwnDocument(Call& call) {
    const int id = call.in["docId"].asInt();
    auto it = documents.find(id);
    if (it != documents.end() && it->second.owner == call.user) return &it->second;
    call.msg = "no document " + std::to_string(id);
    return nullptr;
  }
  Seal* OwnSeal(int id, const std::string& user) {
    auto it = seals.find(id);
    return it == seals.end() || it->second.owner != user ? nullptr : &it->second;
  }
  std::string AddImage(const std::string& owner, const std::string& bytes) {
    const std::string key = RandomHex(16);
    images[key] = Image{owner, bytes};
    return key;
  }
  int AddSeal(Seal seal, bool makeDefault) {
    seal.id = nextSeal++;
    seals[seal.id] = seal;
    if (makeDefault) defaultSeal[seal.owner] = seal.id;
    return seal.id;
  }
  Json::Value AccountJson(const Account& a) const {
    Json::Value v(Json::objectValue);
    v["name"] = a.name;
    v["email"] = a.email;
    v["mobile"] = a.mobile;
    Json::Value orgs(Json::arrayValue);
    for (const Organisation& o : organisations) {
      if (std::find(o.members.begin(), o.members.end(), a.name) != o.members.end()) {
        orgs.append(o.code);
      }
    }
    v["organisations"] = orgs;
    return v;
  }
  Json::Value DocumentJson(const Document& d) const {
    Json::Value v(Json::objectValue);
    v["docId"] = d.id;
    v["docName"] = d.name;
    v["docType"] = d.type;
    v["docComment"] = d.comment;
    v["size"] = static_cast<Json::UInt64>(d.Content().size());
    v["signed"] = !d.signatures.empty();
    v["signCount"] = static_cast<int>(d.signatures.size());
    v["receivers"] = static_cast<int>(d.receivers.size());
    return v;
  }
  Json::Value SealJson(const Seal& s) const {
    Json::Value v(Json::objectValue);
    v["sealId"] = s.id;
    v["name"] = s.name;
    v["type"] = s.type;
    v["url"] = s.url;
    v["fileKey"] = s.fileKey;
    v["width"] = s.width;
    v["height"] = s.height;
    v["temporary"] = s.temporary;
    auto d = defaultSeal.find(s.owner);
    v["isDefault"] = d != defaultSeal.end() && d->second == s.id;
    return v;
  }
};

}  // namespace sgasim
