// The platform's state and request handling, independent of HTTP.
//
// One Platform object plays the monitoring, authentication, open-API,
// conversion and seal-management servers. The HTTP layer (sim_server.h)
// turns each request into an Input and writes back what Post or Get answers.
// Every public function is safe to call from several threads at once: one
// mutex guards the whole state while a request reads or changes it, so every
// request sees and leaves it whole (bodies are parsed and answers written
// outside it). What each path was asked and made is counted in counts().
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim_counts.h"

namespace sgasim {

// Error codes of the simulator's answers ("errCode").
enum ErrCode : int {
  kOk = 0,
  kMissingMember = 1001,  // a required member is absent, empty or of the wrong type
  kBadBody = 1002,        // the body is not what the path takes (JSON, form, multipart)
  kBadMd5 = 1003,         // "md5" does not match the equipment id and token
  kBadToken = 1004,       // the token is empty or was never handed out
  kRevokedToken = 1005,   // the token was revoked by a logout
  kLoginFailed = 1006,    // wrong credentials, unknown application key or code
  kNotFound = 1007,       // no such document, seal, receiver, print record ...
  kBadValue = 1008,       // a member has a value the operation cannot use
  kBadProject = 1009,     // unknown project or wrong project secret
  kUnknownPath = 404,
  kWrongMethod = 405,
};

struct Account {
  std::string name;
  std::string password;
  std::string mobile;
  std::string email;
  std::string appKey;        // third-party login key, empty for none
  std::string authCode;      // authorization code for the token exchange, empty for none
  std::string signPassword;  // checked by signing when not empty
};

struct Organisation {
  std::string code;
  std::string name;
  std::vector<std::string> members;  // account names
};

struct Project {
  std::string id;
  std::string secret;
};

struct Seed {
  std::vector<Account> accounts;
  std::vector<Organisation> organisations;
  // When empty, any non-empty project id is accepted with any secret.
  std::vector<Project> projects;
};

// alice/secret (mobile 13800000000) and bob/bob-secret (13900000000),
// both members of organisation ORG001.
Seed DefaultSeed();
// Reads a JSON seed file (format in tools/sim/README.md). On failure returns
// false and says why in *error.
bool LoadSeed(const std::string& path, Seed* seed, std::string* error);
bool ParseSeed(const std::string& text, Seed* seed, std::string* error);

struct UploadedPart {
  std::string name;
  std::string filename;
  std::string contentType;
  std::string content;
  bool isFile = false;  // the part had a filename parameter
};

enum class BodyKind { kForm, kJson, kMultipart, kOther };

struct Input {
  BodyKind kind = BodyKind::kOther;
  std::string body;                 // raw body (empty for multipart)
  std::vector<UploadedPart> parts;  // multipart parts in order
  bool multipartBroken = false;     // multipart content type, body did not parse
  std::string cookie;               // "ok", "missing" or "unknown"
};

struct Answer {
  int status = 200;
  std::string contentType;
  std::string body;
  int errCode = kOk;  // meaningful for JSON answers only
  bool isJson = true;
};

class Platform {
 public:
  explicit Platform(Seed seed);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // "http://127.0.0.1:PORT"; used in the discovery answer and in every URL
  // that an answer names, with host ("127.0.0.1", "::1", a name) and port
  // for the discovery's host entries. Set once the port is known.
  void SetBaseUrl(const std::string& baseUrl, const std::string& host, int port);

  bool KnowsPost(const std::string& path) const;
  Answer Post(const std::string& path, Input& input);
  Answer Get(const std::string& path, const std::string& cookie);
  // The JSON answer for an unknown path or a wrong method.
  Answer ErrorAnswer(int status, const std::string& message, const std::string& cookie) const;

  // A code page (iconv name) whose MD5 of an account password is accepted
  // besides the MD5 of its UTF-8 bytes; clients hash the password's bytes in
  // their ANSI code page. Default CP936.
  void SetClientCodePage(const std::string& codePage);

  // Requests per path (the server counts them on arrival) and the records
  // the platform's handlers made.
  Counts& counts() { return counts_; }

 private:
  struct State;
  struct Call;
  struct Endpoint;
  using Handler = int (Platform::*)(Call&);

  static const std::map<std::string, Endpoint>& Endpoints();
  Json::Value Finish(Call& call, int errCode);

  int CheckMembers(const Endpoint& endpoint, Call& call);
  int CheckSession(const Endpoint& endpoint, Call& call);
  int CheckProject(Call& call, const char* idMember, const char* secretMember);
  std::string IssueToken(const std::string& user, const std::string& equipId, const std::string& how);
  bool PasswordMatches(const Account& account, const std::string& sent, bool allowDigest) const;

  int Discovery(Call& call);
  int Login(Call& call);
  int Logout(Call& call);
  int AppLogin(Call& call);
  int TokenByCode(Call& call);
  int AccountInfo(Call& call);
  int OtherInfo(Call& call);
  int ValidateCode(Call& call);
  int MobileRandom(Call& call);
  int AddDocument(Call& call);
  int SignPdf(Call& call);
  int SignHash(Call& call);
  int SaveSignLog(Call& call);
  int SendDocEmail(Call& call);
  int AddReceiver(Call& call);
  int DownloadUrl(Call& call);
  int FindDocuments(Call& call);
  int FindSeals(Call& call);
  int CompressSeal(Call& call);
  int SealDownloadUrl(Call& call);
  int AddTemplateSeal(Call& call);
  int AddSeal(Call& call);
  int MakeTempSeal(Call& call);
  int SaveDefaultSeal(Call& call);
  int DeleteSeal(Call& call);
  int ConvertDocument(Call& call);
  int ConvertPs(Call& call);
  int GetAccounts(Call& call);
  int GetExchangeCert(Call& call);
  int GetCerts(Call& call);
  int GetDefaultExCert(Call& call);
  int Decrypt(Call& call);
  int SearchByName(Call& call);
  int UploadRequestLog(Call& call);
  int SavePrint(Call& call);
  int SavePrintBySn(Call& call);
  int GetPrintCount(Call& call);
  int UpdatePrint(Call& call);
  int UploadSink(Call& call);

  int CreateSeal(Call& call, bool temporary);
  bool CheckSignPassword(Call& call, int* errCode);
  Json::Value ExchangeCert(const std::string& code, int type, std::string* error);

  mutable std::mutex mutex_;
  std::unique_ptr<State> state_;
  Counts counts_;
};

}  // namespace sgasim
