// Seed data: the accounts, organisations and projects the simulator starts with.
#include <fstream>
#include <set>
#include <sstream>

#include "sim_platform.h"
#include "sim_util.h"

namespace sgasim {

Seed DefaultSeed() {
  Seed seed;
  Account alice;
  alice.name = "alice";
  alice.password = "secret";
  alice.mobile = "13800000000";
  alice.email = "alice@example.com";
  alice.appKey = "alice-app-key";
  alice.authCode = "alice-auth-code";
  seed.accounts.push_back(alice);

  Account bob;
  bob.name = "bob";
  bob.password = "bob-secret";
  bob.mobile = "13900000000";
  bob.email = "bob@example.com";
  bob.appKey = "bob-app-key";
  bob.authCode = "bob-auth-code";
  seed.accounts.push_back(bob);

  Organisation org;
  org.code = "ORG001";
  org.name = "Example Organisation";
  // Members are account names and must match the accounts above, since GetAccounts looks each one
  // up by name.
  org.members = {"alice", "bob"};
  seed.organisations.push_back(org);
  return seed;
}

namespace {

// Reads an optional text member; false (with a message) when it is not text.
bool TextMember(const Json::Value& object, const char* name, const std::string& where,
                std::string* value, std::string* error) {
  // On a const value the index operator adds nothing and yields null for a missing member. Missing
  // and explicit null are thus treated alike, and the caller's value keeps what it held.
  const Json::Value& v = object[name];
  if (v.isNull()) return true;
  if (!v.isString()) {
    *error = where + ": \"" + name + "\" must be a text";
    return false;
  }
  *value = v.asString();
  return true;
}

}  // namespace

// Checks everything while filling a local Seed and moves it into the caller's only at the end, so
// a failure leaves that one unchanged. The first problem found ends the parse with its message.
// All three arrays are optional: "{}" gives a seed with nothing in it, not the default one.
bool ParseSeed(const std::string& text, Seed* seed, std::string* error) {
  Json::Value root;
  if (!ParseJson(text, &root) || !root.isObject()) {
    *error = "the seed is not a JSON object";
    return false;
  }
  Seed result;
  // Collects the account names for two uses: refusing duplicates here and checking the
  // organisations' members below. Accounts must therefore be read before organisations.
  std::set<std::string> names;
  const Json::Value& accounts = root["accounts"];
  // A missing array passes as null; its size is 0, so the loop below does nothing.
  if (!accounts.isNull() && !accounts.isArray()) {
    *error = "\"accounts\" must be an array";
    return false;
  }
  for (Json::ArrayIndex i = 0; i < accounts.size(); ++i) {
    const Json::Value& a = accounts[i];
    const std::string where = "accounts[" + std::to_string(i) + "]";
    if (!a.isObject()) {
      *error = where + " must be an object";
      return false;
    }
    Account account;
    // The chain stops at the first member that is not a text, so error keeps the message for that
    // one.
    if (!TextMember(a, "name", where, &account.name, error) ||
        !TextMember(a, "password", where, &account.password, error) ||
        !TextMember(a, "mobile", where, &account.mobile, error) ||
        !TextMember(a, "email", where, &account.email, error) ||
        !TextMember(a, "appKey", where, &account.appKey, error) ||
        !TextMember(a, "authCode", where, &account.authCode, error) ||
        !TextMember(a, "signPassword", where, &account.signPassword, error)) {
      return false;
    }
    // Catches both a missing name and an empty one, as TextMember lets either through.
    if (account.name.empty()) {
      *error = where + " has no \"name\"";
      return false;
    }
    if (!names.insert(account.name).second) {
      *error = where + ": the name \"" + account.name + "\" is used twice";
      return false;
    }
    result.accounts.push_back(account);
  }

  const Json::Value& orgs = root["organisations"];
  if (!orgs.isNull() && !orgs.isArray()) {
    *error = "\"organisations\" must be an array";
    return false;
  }
  // Kept apart from the account names, so an organisation's code may equal an account's name.
  std::set<std::string> codes;
  for (Json::ArrayIndex i = 0; i < orgs.size(); ++i) {
    const Json::Value& o = orgs[i];
    const std::string where = "organisations[" + std::to_string(i) + "]";
    if (!o.isObject()) {
      *error = where + " must be an object";
      return false;
    }
    Organisation org;
    if (!TextMember(o, "code", where, &org.code, error) ||
        !TextMember(o, "name", where, &org.name, error)) {
      return false;
    }
    if (org.code.empty()) {
      *error = where + " has no \"code\"";
      return false;
    }
    if (!codes.insert(org.code).second) {
      *error = where + ": the code \"" + org.code + "\" is used twice";
      return false;
    }
    const Json::Value& members = o["members"];
    if (!members.isNull() && !members.isArray()) {
      *error = where + ": \"members\" must be an array of account names";
      return false;
    }
    for (Json::ArrayIndex m = 0; m < members.size(); ++m) {
      // The type is tested first because asString throws on an array or object. With only alice
      // defined, ["alice", "carol"] fails at members[1].
      if (!members[m].isString() || names.count(members[m].asString()) == 0) {
        *error = where + ": members[" + std::to_string(m) + "] names no account";
        return false;
      }
      org.members.push_back(members[m].asString());
    }
    result.organisations.push_back(org);
  }

  const Json::Value& projects = root["projects"];
  if (!projects.isNull() && !projects.isArray()) {
    *error = "\"projects\" must be an array";
    return false;
  }
  for (Json::ArrayIndex i = 0; i < projects.size(); ++i) {
    const Json::Value& p = projects[i];
    const std::string where = "projects[" + std::to_string(i) + "]";
    if (!p.isObject()) {
      *error = where + " must be an object";
      return false;
    }
    Project project;
    if (!TextMember(p, "id", where, &project.id, error) ||
        !TextMember(p, "secret", where, &project.secret, error)) {
      return false;
    }
    // Only the id is required of a project; a missing secret is accepted and stays as Project
    // starts it.
    if (project.id.empty()) {
      *error = where + " has no \"id\"";
      return false;
    }
    result.projects.push_back(project);
  }
  *seed = std::move(result);
  return true;
}

// Reads the whole file into memory and hands it to ParseSeed; binary mode passes the bytes on
// unchanged. A file that cannot be opened is reported separately from one with bad content.
bool LoadSeed(const std::string& path, Seed* seed, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open the seed file " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Takes the parser's message separately so that the path can go in front, as in: seed.json:
  // accounts[2] must be an object.
  std::string why;
  if (!ParseSeed(text.str(), seed, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace sgasim
