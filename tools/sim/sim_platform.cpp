#include "sim_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "sim_util.h"

namespace sgasim {

namespace {

// Open-API paths, as the library composes them behind host and port.
const char kDiscoveryPath[] = "/ksmonitor/rest/app!getAPIInfo";
const char kLoginPath[] = "/ksoauth2/authorize!login";
const char kLogoutPath[] = "/ksoauth2/access-token!deleteToken";
const char kAppLoginPath[] = "/openapi/rest/authorize/appLogin";
const char kTokenByCodePath[] = "/ksoauth2/access-token!getTokenByCode";
const char kConvertPath[] = "/doc_conv_file.php";
const char kPsConvertPath[] = "/ps_conv.php";
const char kSealManage[] = "/kssign/rest/";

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

const char* TypeWord(Type type) {
  switch (type) {
    case Type::kText: return "a text";
    case Type::kInt: return "an integer";
    case Type::kNumber: return "a number";
    case Type::kArray: return "an array";
    case Type::kAny: return "a value";
  }
  return "a value";
}

bool ParseInt(const std::string& text, int* value) {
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

std::string FormatNumber(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Control characters would break the one-line records appended to documents.
std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

bool ContainsNoCase(const std::string& haystack, const std::string& needle) {
  return AsciiLower(haystack).find(AsciiLower(needle)) != std::string::npos;
}

// Splits "/a/b/c" after a prefix into its "/"-separated pieces.
std::vector<std::string> PathPieces(const std::string& path, const std::string& prefix) {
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

bool StripSuffix(std::string* text, const std::string& suffix) {
  if (text->size() < suffix.size() ||
      text->compare(text->size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  text->resize(text->size() - suffix.size());
  return true;
}

}  // namespace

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
  int port = 0;
  std::string codePage = "CP936";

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
  Document* OwnDocument(int id, const std::string& user) {
    auto it = documents.find(id);
    return it == documents.end() || it->second.owner != user ? nullptr : &it->second;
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

const std::map<std::string, Platform::Endpoint>& Platform::Endpoints() {
  using P = Presence;
  using T = Type;
  static const std::map<std::string, Endpoint> endpoints = [] {
    std::map<std::string, Endpoint> e;
    const std::string m = kSealManage;
    e[kDiscoveryPath] = {Style::kForm, Auth::kNone,
                         {{"project_id", T::kText, P::kNonEmpty},
                          {"project_secret", T::kText, P::kRequired},
                          {"equipId", T::kText, P::kRequired}},
                         &Platform::Discovery};
    e[kLoginPath] = {Style::kForm, Auth::kNone,
                     {{"project_id", T::kText, P::kNonEmpty},
                      {"project_secret", T::kText, P::kRequired},
                      {"equipId", T::kText, P::kRequired},
                      {"username", T::kText, P::kNonEmpty},
                      {"userpwd", T::kText, P::kRequired},
                      {"loginType", T::kInt, P::kRequired}},
                     &Platform::Login};
    e[kLogoutPath] = {Style::kForm, Auth::kToken,
                      {{"project_id", T::kText, P::kNonEmpty},
                       {"project_secret", T::kText, P::kRequired},
                       {"equipId", T::kText, P::kRequired}},
                      &Platform::Logout};
    e[kAppLoginPath] = {Style::kJson, Auth::kNone,
                        {{"projectId", T::kText, P::kNonEmpty},
                         {"projectSecret", T::kText, P::kRequired},
                         {"equipId", T::kText, P::kRequired},
                         {"appKey", T::kText, P::kNonEmpty}},
                        &Platform::AppLogin};
    e[kTokenByCodePath] = {Style::kJson, Auth::kNone,
                           {{"projectId", T::kText, P::kNonEmpty},
                            {"projectSecret", T::kText, P::kRequired},
                            {"equipId", T::kText, P::kRequired},
                            {"code", T::kText, P::kNonEmpty}},
                           &Platform::TokenByCode};
    e["/openapi/rest/account/info"] = {Style::kJson, Auth::kTokenMd5,
                                       {{"equipId", T::kText, P::kRequired}},
                                       &Platform::AccountInfo};
    e["/openapi/rest/account/otherinfo"] = {
        Style::kJson, Auth::kTokenMd5,
        {{"equipId", T::kText, P::kRequired}, {"email", T::kText, P::kNonEmpty}},
        &Platform::OtherInfo};
    e["/openapi/rest/email/validate"] = {Style::kJson, Auth::kNone,
                                         {{"equipId", T::kText, P::kRequired},
                                          {"code", T::kText, P::kNonEmpty},
                                          {"email", T::kText, P::kOptional},
                                          {"mobile", T::kText, P::kOptional}},
                                         &Platform::ValidateCode};
    e["/openapi/rest/mobile/random"] = {Style::kJson, Auth::kMd5OptionalToken,
                                        {{"equipId", T::kText, P::kRequired},
                                         {"mobile", T::kText, P::kNonEmpty},
                                         {"noSend", T::kInt, P::kOptional},
                                         {"isRegist", T::kInt, P::kOptional}},
                                        &Platform::MobileRandom};
    e["/openapi/rest/doc/add"] = {Style::kMultipart, Auth::kTokenMd5,
                                  {{"equipId", T::kText, P::kRequired},
                                   {"docName", T::kText, P::kRequired},
                                   {"docType", T::kText, P::kRequired},
                                   {"docComment", T::kText, P::kRequired}},
                                  &Platform::AddDocument};
    e["/openapi/rest/countersign/signPdf"] = {Style::kJson, Auth::kTokenMd5,
                                              {{"equipId", T::kText, P::kRequired},
                                               {"docId", T::kInt, P::kRequired},
                                               {"sealId", T::kInt, P::kRequired},
                                               {"signType", T::kInt, P::kRequired},
                                               {"signPwd", T::kText, P::kRequired},
                                               {"posType", T::kInt, P::kRequired},
                                               {"posPage", T::kText, P::kRequired},
                                               {"posX", T::kNumber, P::kRequired},
                                               {"posY", T::kNumber, P::kRequired},
                                               {"email", T::kText, P::kOptional},
                                               {"key", T::kText, P::kOptional}},
                                              &Platform::SignPdf};
    e["/openapi/rest/countersign/signHash"] = {Style::kJson, Auth::kTokenMd5,
                                               {{"equipId", T::kText, P::kRequired},
                                                {"hash", T::kText, P::kNonEmpty},
                                                {"signPwd", T::kText, P::kRequired}},
                                               &Platform::SignHash};
    e["/openapi/rest/countersign/save"] = {Style::kJson, Auth::kTokenMd5,
                                           {{"equipId", T::kText, P::kRequired},
                                            {"timestamp", T::kText, P::kRequired},
                                            {"docName", T::kText, P::kRequired},
                                            {"docHash", T::kText, P::kRequired},
                                            {"docContent", T::kText, P::kRequired},
                                            {"signInfo", T::kText, P::kRequired},
                                            {"certId", T::kInt, P::kRequired},
                                            {"sealId", T::kText, P::kRequired}},
                                           &Platform::SaveSignLog};
    e["/openapi/rest/doc/sendDocEmail"] = {
        Style::kJson, Auth::kTokenMd5TokenFirst,
        {{"equipId", T::kText, P::kRequired}, {"docId", T::kInt, P::kRequired}},
        &Platform::SendDocEmail};
    e["/openapi/rest/doc/addReceiver"] = {Style::kJson, Auth::kTokenMd5,
                                          {{"equipId", T::kText, P::kRequired},
                                           {"docId", T::kInt, P::kRequired},
                                           {"email", T::kText, P::kNonEmpty},
                                           {"type", T::kInt, P::kRequired},
                                           {"isSendMsg", T::kInt, P::kRequired}},
                                          &Platform::AddReceiver};
    e["/openapi/rest/doc/downurl"] = {Style::kJson, Auth::kTokenMd5,
                                      {{"equipId", T::kText, P::kRequired},
                                       {"docId", T::kInt, P::kRequired},
                                       {"email", T::kText, P::kRequired}},
                                      &Platform::DownloadUrl};
    e["/openapi/rest/doc/find"] = {Style::kJson, Auth::kTokenMd5,
                                   {{"equipId", T::kText, P::kRequired},
                                    {"type", T::kInt, P::kRequired},
                                    {"pageSize", T::kInt, P::kRequired},
                                    {"startIndex", T::kInt, P::kRequired},
                                    {"docName", T::kText, P::kRequired},
                                    {"docId", T::kInt, P::kRequired}},
                                   &Platform::FindDocuments};
    e["/openapi/rest/seal/findByCert"] = {Style::kJson, Auth::kToken,
                                          {{"equipId", T::kText, P::kRequired},
                                           {"certSerial", T::kText, P::kOptional},
                                           {"sealId", T::kInt, P::kOptional}},
                                          &Platform::FindSeals};
    e["/openapi/rest/seal/compressSeal"] = {Style::kJson, Auth::kToken,
                                            {{"equipId", T::kText, P::kRequired},
                                             {"orginSeal", T::kText, P::kRequired},
                                             {"file", T::kText, P::kRequired},
                                             {"color", T::kInt, P::kRequired},
                                             {"isUpload", T::kInt, P::kRequired}},
                                            &Platform::CompressSeal};
    // Sent without "equipId": the md5 is checked against the equipment id
    // the token was handed out to.
    e["/openapi/rest/file/getSealDownUrl"] = {
        Style::kJson, Auth::kTokenMd5,
        {{"fileKey", T::kText, P::kNonEmpty}, {"imgFlag", T::kInt, P::kRequired}},
        &Platform::SealDownloadUrl};
    e["/openapi/rest/seal/addTemplate"] = {Style::kJson, Auth::kToken,
                                           {{"equipId", T::kText, P::kRequired},
                                            {"email", T::kText, P::kRequired},
                                            {"templateName", T::kText, P::kNonEmpty},
                                            {"isSave", T::kInt, P::kRequired}},
                                           &Platform::AddTemplateSeal};
    const std::vector<Member> sealMembers = {{"equipId", T::kText, P::kRequired},
                                             {"name", T::kText, P::kRequired},
                                             {"url", T::kText, P::kRequired},
                                             {"file", T::kText, P::kRequired},
                                             {"isDefault", T::kInt, P::kRequired},
                                             {"type", T::kInt, P::kRequired},
                                             {"width", T::kInt, P::kOptional},
                                             {"height", T::kInt, P::kOptional}};
    e["/openapi/rest/seal/addSeal"] = {Style::kJson, Auth::kTokenMd5, sealMembers,
                                       &Platform::AddSeal};
    e["/openapi/rest/seal/makeTempSeal"] = {Style::kJson, Auth::kTokenMd5, sealMembers,
                                            &Platform::MakeTempSeal};
    e["/openapi/rest/seal/saveDefaultSeal"] = {
        Style::kJson, Auth::kTokenMd5,
        {{"equipId", T::kText, P::kRequired}, {"sesealId", T::kInt, P::kRequired}},
        &Platform::SaveDefaultSeal};
    e["/openapi/rest/seal/deleteSeal"] = {
        Style::kJson, Auth::kTokenMd5,
        {{"equipId", T::kText, P::kRequired}, {"sesealId", T::kInt, P::kRequired}},
        &Platform::DeleteSeal};
    e[kConvertPath] = {Style::kMultipart, Auth::kToken,
                       {{"equipId", T::kText, P::kRequired},
                        {"doctype", T::kText, P::kRequired},
                        {"saveToDisk", T::kText, P::kRequired}},
                       &Platform::ConvertDocument};
    e[kPsConvertPath] = {Style::kMultipart, Auth::kNone, {{"ps_file", T::kText, P::kRequired}},
                         &Platform::ConvertPs};
    e[m + "account!getAccounts"] = {
        Style::kJson, Auth::kToken,
        {{"organCode", T::kText, P::kNonEmpty}, {"curpage", T::kInt, P::kRequired}},
        &Platform::GetAccounts};
    e[m + "account!getExchangeCerts"] = {
        Style::kJson, Auth::kToken,
        {{"code", T::kText, P::kNonEmpty}, {"type", T::kInt, P::kRequired}},
        &Platform::GetExchangeCert};
    e[m + "account!getCerts"] = {Style::kJson, Auth::kToken,
                                 {{"receiverList", T::kArray, P::kNonEmpty}},
                                 &Platform::GetCerts};
    e[m + "account!getDefaultExCert"] = {Style::kJson, Auth::kToken,
                                         {{"sn", T::kText, P::kRequired}},
                                         &Platform::GetDefaultExCert};
    e[m + "account!decryptionByOrgCode"] = {Style::kJson, Auth::kToken,
                                            {{"orgCode", T::kText, P::kNonEmpty},
                                             {"orgCodeType", T::kInt, P::kRequired},
                                             {"data", T::kText, P::kNonEmpty}},
                                            &Platform::Decrypt};
    e[m + "account!selectOrgOrPerByName"] = {Style::kJson, Auth::kNone,
                                             {{"name", T::kText, P::kRequired}},
                                             &Platform::SearchByName};
    e[m + "account!uploadRequestLog"] = {Style::kRawJson, Auth::kNone, {},
                                         &Platform::UploadRequestLog};
    e[m + "print!savePrint"] = {Style::kJson, Auth::kToken,
                                {{"fileHash", T::kText, P::kRequired},
                                 {"fileName", T::kText, P::kRequired},
                                 {"createUser", T::kText, P::kOptional},
                                 {"prints", T::kAny, P::kOptional}},
                                &Platform::SavePrint};
    e[m + "print!savePrintBySn"] = {Style::kJson, Auth::kToken,
                                    {{"fileHash", T::kText, P::kRequired},
                                     {"fileName", T::kText, P::kRequired},
                                     {"sn", T::kText, P::kRequired},
                                     {"printCount", T::kInt, P::kRequired}},
                                    &Platform::SavePrintBySn};
    e[m + "print!getPrintCount"] = {Style::kJson, Auth::kToken,
                                    {{"printId", T::kText, P::kNonEmpty}},
                                    &Platform::GetPrintCount};
    e[m + "print!updatePrint"] = {
        Style::kJson, Auth::kToken,
        {{"printId", T::kText, P::kNonEmpty}, {"printCount", T::kInt, P::kRequired}},
        &Platform::UpdatePrint};
    return e;
  }();
  return endpoints;
}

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

void Platform::SetBaseUrl(const std::string& baseUrl, int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->baseUrl = baseUrl;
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
  std::lock_guard<std::mutex> lock(mutex_);
  State& s = *state_;
  ++s.requests;
  if (input.cookie == "ok") ++s.cookieOk;
  else if (input.cookie == "missing") ++s.cookieMissing;
  else ++s.cookieUnknown;

  Call call;
  call.endpoint = &endpoint;
  call.input = &input;
  Answer answer;
  answer.contentType = "application/json; charset=utf-8";
  int err = kOk;
  try {
    err = CheckMembers(endpoint, call);
    if (err == kOk) err = CheckSession(endpoint, call);
    if (err == kOk) err = (this->*endpoint.handler)(call);
  } catch (const std::exception& e) {
    call.out = Json::Value(Json::objectValue);
    call.msg = std::string("internal error: ") + e.what();
    err = 500;
    answer.status = 500;
  }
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

// --- monitoring and authentication servers ------------------------------------

int Platform::Discovery(Call& call) {
  const int err = CheckProject(call, "project_id", "project_secret");
  if (err != kOk) return err;
  const State& s = *state_;
  Json::Value& o = call.out;
  const std::string api = s.baseUrl + "/openapi/rest";
  o["host"] = "127.0.0.1";
  o["port"] = std::to_string(s.port);
  o["loginUrl"] = s.baseUrl + kLoginPath;
  o["logoutUrl"] = s.baseUrl + kLogoutPath;
  o["checkCodeUrl"] = api + "/email/validate";
  o["getAccountInfoUrl"] = api + "/account/info";
  o["saveFileUrl"] = api + "/doc/add";
  o["getTaUserInfoUrl"] = api + "/account/otherinfo";
  o["saveReceiverInfoUrl"] = api + "/doc/addReceiver";
  o["signHashUrl"] = api + "/countersign/signHash";
  o["signUrl"] = api + "/countersign/signPdf";
  o["sendEmailUrl"] = api + "/doc/sendDocEmail";
  o["autoCreateTempSealUrl"] = api + "/seal/addTemplate";
  o["ConvertDocUrl"] = s.baseUrl + kConvertPath;
  o["getSealListUrl"] = api + "/seal/findByCert";
  o["saveSignLogUrl"] = api + "/countersign/save";
  o["getZipSealInfoUrl"] = api + "/seal/compressSeal";
  o["saveAccountSealUrl"] = api + "/seal/addSeal";
  o["deleteSealUrl"] = api + "/seal/deleteSeal";
  o["updateDefaultSealUrl"] = api + "/seal/saveDefaultSeal";
  o["makeTempSeal"] = api + "/seal/makeTempSeal";
  o["sendCodeMobileUrl"] = api + "/mobile/random";
  o["downloadUrl"] = api + "/doc/downurl";
  o["getSealDownUrl"] = api + "/file/getSealDownUrl";
  o["getTypeDocListUrl"] = api + "/doc/find";
  o["sealManageHost"] = "127.0.0.1";
  o["sealManagePort"] = std::to_string(s.port);
  o["getTokenByCodeUrl"] = s.baseUrl + kTokenByCodePath;
  return kOk;
}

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
  call.out["userName"] = user;
  call.out["loginType"] = loginType;
  return kOk;
}

int Platform::Logout(Call& call) {
  const int err = CheckProject(call, "project_id", "project_secret");
  if (err != kOk) return err;
  state_->sessions[call.token].revoked = true;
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
      return kOk;
    }
  }
  call.msg = "unknown authorization code";
  return kLoginFailed;
}

// --- accounts and verification codes ---------------------------------------------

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
  call.out["verified"] = true;
  return kOk;
}

// --- documents and signing -------------------------------------------------------

int Platform::AddDocument(Call& call) {
  State& s = *state_;
  const UploadedPart* file = nullptr;
  for (const UploadedPart& part : call.input->parts) {
    if (part.isFile && part.name == "file") {
      file = &part;
      break;
    }
  }
  if (file == nullptr) {
    call.msg = "missing file part \"file\"";
    return kMissingMember;
  }
  if (file->content.empty()) {
    call.msg = "the uploaded file is empty";
    return kBadValue;
  }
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
  const int docId = call.in["docId"].asInt();
  State::Document* doc = s.OwnDocument(docId, call.user);
  if (doc == nullptr) {
    call.msg = "no document " + std::to_string(docId);
    return kNotFound;
  }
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
  call.out["logId"] = log["logId"];
  return kOk;
}

int Platform::SendDocEmail(Call& call) {
  State& s = *state_;
  const int docId = call.in["docId"].asInt();
  State::Document* doc = s.OwnDocument(docId, call.user);
  if (doc == nullptr) {
    call.msg = "no document " + std::to_string(docId);
    return kNotFound;
  }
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
  call.out["mailId"] = mail["mailId"];
  call.out["docId"] = doc->id;
  call.out["recipients"] = to;
  call.out["signed"] = mail["signed"];
  return kOk;
}

int Platform::AddReceiver(Call& call) {
  State& s = *state_;
  const int docId = call.in["docId"].asInt();
  State::Document* doc = s.OwnDocument(docId, call.user);
  if (doc == nullptr) {
    call.msg = "no document " + std::to_string(docId);
    return kNotFound;
  }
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
  call.out["docId"] = doc->id;
  call.out["receivers"] = doc->receivers;
  return kOk;
}

int Platform::DownloadUrl(Call& call) {
  State& s = *state_;
  const int docId = call.in["docId"].asInt();
  State::Document* doc = s.OwnDocument(docId, call.user);
  if (doc == nullptr) {
    call.msg = "no document " + std::to_string(docId);
    return kNotFound;
  }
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

// --- seals ------------------------------------------------------------------------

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
  call.out["sealId"] = id;
  call.out["deleted"] = true;
  return kOk;
}

// --- conversion server -----------------------------------------------------------

int Platform::ConvertDocument(Call& call) {
  State& s = *state_;
  const UploadedPart* file = nullptr;
  for (const UploadedPart& part : call.input->parts) {
    if (part.isFile && part.name == "file") {
      file = &part;
      break;
    }
  }
  if (file == nullptr) {
    call.msg = "missing file part \"file\"";
    return kMissingMember;
  }
  if (file->content.empty()) {
    call.msg = "the uploaded file is empty";
    return kBadValue;
  }
  const int id = s.nextConversion++;
  State::Conversion conversion;
  conversion.owner = call.user;
  conversion.key = RandomHex(16);
  conversion.pdf = MakePdf({"Converted by sga-sim", "conversion " + std::to_string(id),
                            "source: " + std::to_string(file->content.size()) + " bytes, type " +
                                call.in["doctype"].asString(),
                            "source md5: " + Md5Hex(file->content)});
  call.out["convId"] = id;
  call.out["url"] = s.baseUrl + "/converted/" + std::to_string(id) + "/" + conversion.key + ".pdf";
  call.out["size"] = static_cast<Json::UInt64>(conversion.pdf.size());
  s.conversions[id] = std::move(conversion);
  return kOk;
}

int Platform::ConvertPs(Call& call) {
  State& s = *state_;
  Json::Value resources(Json::arrayValue);
  for (const UploadedPart& part : call.input->parts) {
    if (!part.isFile) continue;
    Json::Value r(Json::objectValue);
    r["part"] = part.name;
    r["size"] = static_cast<Json::UInt64>(part.content.size());
    r["md5"] = Md5Hex(part.content);
    resources.append(r);
  }
  Json::Value job(Json::objectValue);
  job["jobId"] = static_cast<int>(s.psJobs.size()) + 1;
  job["psFile"] = call.in["ps_file"];
  job["resources"] = resources;
  s.psJobs.append(job);
  call.out["jobId"] = job["jobId"];
  call.out["psFile"] = job["psFile"];
  call.out["resources"] = resources;
  return kOk;
}

// --- seal-management server ------------------------------------------------------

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
  if (page < 1) page = 1;
  Json::Value accounts(Json::arrayValue);
  const std::size_t first = static_cast<std::size_t>(page - 1) * pageSize;
  for (std::size_t i = first; i < org->members.size() && i < first + pageSize; ++i) {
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

int Platform::GetCerts(Call& call) {
  const Json::Value& list = call.in["receiverList"];
  Json::Value certs(Json::arrayValue);
  std::string missing;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& r = list[i];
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

int Platform::GetDefaultExCert(Call& call) {
  const State& s = *state_;
  std::string owner = call.user;
  const std::string sn = call.in["sn"].asString();
  if (!sn.empty()) {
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

int Platform::Decrypt(Call& call) {
  State& s = *state_;
  const std::string code = call.in["orgCode"].asString();
  if (s.FindOrganisation(code) == nullptr) {
    call.msg = "no organisation " + code;
    return kNotFound;
  }
  ++s.decryptions;
  // Simulated: the "plain text" is the data's bytes in reverse order, Base64.
  std::string data = call.in["data"].asString();
  std::reverse(data.begin(), data.end());
  call.out["orgCode"] = code;
  call.out["data"] = Base64Encode(data);
  call.out["simulated"] = true;
  return kOk;
}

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
  record["logId"] = static_cast<int>(s.requestLogs.size()) + 1;
  record["log"] = call.in;
  s.requestLogs.append(record);
  call.out["logId"] = record["logId"];
  return kOk;
}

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
  call.out["printId"] = id;
  call.out["printCount"] = 0;
  return kOk;
}

int Platform::SavePrintBySn(Call& call) {
  State& s = *state_;
  const int count = call.in["printCount"].asInt();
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
  call.out["printId"] = id;
  call.out["sn"] = record.sn;
  call.out["printCount"] = count;
  return kOk;
}

int Platform::GetPrintCount(Call& call) {
  const State& s = *state_;
  const std::string id = call.in["printId"].asString();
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
  it->second.printCount = count;
  call.out["printId"] = id;
  call.out["printCount"] = count;
  return kOk;
}

// --- downloads --------------------------------------------------------------------

Answer Platform::Get(const std::string& path, const std::string& cookie) {
  std::lock_guard<std::mutex> lock(mutex_);
  State& s = *state_;
  ++s.requests;
  if (cookie == "ok") ++s.cookieOk;
  else if (cookie == "missing") ++s.cookieMissing;
  else ++s.cookieUnknown;

  Answer file;
  file.isJson = false;
  if (path == "/sim/status") {
    Json::Value o(Json::objectValue);
    o["errCode"] = kOk;
    o["msg"] = "ok";
    o["cookie"] = cookie;
    o["requests"] = static_cast<Json::Int64>(s.requests);
    o["cookieOk"] = static_cast<Json::Int64>(s.cookieOk);
    o["cookieMissing"] = static_cast<Json::Int64>(s.cookieMissing);
    o["cookieUnknown"] = static_cast<Json::Int64>(s.cookieUnknown);
    int live = 0;
    for (const auto& session : s.sessions) live += session.second.revoked ? 0 : 1;
    o["sessions"] = static_cast<int>(s.sessions.size());
    o["liveSessions"] = live;
    o["documents"] = static_cast<int>(s.documents.size());
    o["seals"] = static_cast<int>(s.seals.size());
    o["conversions"] = static_cast<int>(s.conversions.size());
    o["psJobs"] = static_cast<int>(s.psJobs.size());
    o["mails"] = s.mails;
    o["signLogs"] = static_cast<int>(s.signLogs.size());
    o["requestLogs"] = static_cast<int>(s.requestLogs.size());
    o["printRecords"] = static_cast<int>(s.prints.size());
    o["certRequests"] = s.certRequests;
    o["decryptions"] = s.decryptions;
    Answer answer;
    answer.contentType = "application/json; charset=utf-8";
    answer.body = WriteJson(o);
    return answer;
  }
  std::vector<std::string> pieces = PathPieces(path, "/files/");
  if (pieces.size() == 2 && StripSuffix(&pieces[1], ".pdf")) {
    int id = 0;
    if (ParseInt(pieces[0], &id)) {
      auto doc = s.documents.find(id);
      if (doc != s.documents.end() && doc->second.key == pieces[1]) {
        file.body = doc->second.Content();
        file.contentType =
            file.body.compare(0, 5, "%PDF-") == 0 ? "application/pdf" : "application/octet-stream";
        return file;
      }
    }
  }
  pieces = PathPieces(path, "/converted/");
  if (pieces.size() == 2 && StripSuffix(&pieces[1], ".pdf")) {
    int id = 0;
    if (ParseInt(pieces[0], &id)) {
      auto conversion = s.conversions.find(id);
      if (conversion != s.conversions.end() && conversion->second.key == pieces[1]) {
        file.body = conversion->second.pdf;
        file.contentType = "application/pdf";
        return file;
      }
    }
  }
  pieces = PathPieces(path, "/seals/");
  if (pieces.size() == 1 && StripSuffix(&pieces[0], ".png")) {
    auto image = s.images.find(pieces[0]);
    if (image != s.images.end()) {
      file.body = image->second.bytes;
      file.contentType = "image/png";
      return file;
    }
  }
  if (KnowsPost(path)) return ErrorAnswer(kWrongMethod, "this path takes POST requests", cookie);
  return ErrorAnswer(kUnknownPath, "no such file: " + path, cookie);
}

}  // namespace sgasim
