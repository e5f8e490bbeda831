// The command table: one command per export of the library, with its
// parameters, the event numbers its answer may carry and the call itself.
#pragma once

#include <string>
#include <vector>

#include <json/json.h>

#include "arguments.h"
#include "sga.h"

namespace sgacli {

enum class ParamType { Text, Int, Real };

struct Param {
  std::string name;  // as help shows it, e.g. DOC_ID
  ParamType type = ParamType::Text;
  bool optional = false;  // trailing parameter that may be left out
  int defaultInt = 0;     // its value then (integers only)
  bool isPath = false;    // a local file or folder (the shell completes it)
};

struct Command;

// What a sync command read besides its result: a few words for its output
// line, and named values that become part of the answer a script can
// capture with let (cert-list-init's "handle").
struct SyncNote {
  std::string text;
  Json::Value values{Json::objectValue};
};

// The converted arguments of one call, by parameter position.
class CallArgs {
 public:
  // Null for a `null` word, otherwise the UTF-16 text (empty for "").
  const SGA_WCHAR* T(std::size_t i) const {
    return nulls_[i] ? nullptr : reinterpret_cast<const SGA_WCHAR*>(texts_[i].c_str());  // SGA_WCHAR is UTF-16
  }
  int I(std::size_t i) const { return ints_[i]; }
  double D(std::size_t i) const { return reals_[i]; }

 private:
  friend bool ConvertArgs(const Command&, const std::vector<Word>&, CallArgs*, std::string*);
  std::vector<std::u16string> texts_;
  std::vector<bool> nulls_;
  std::vector<int> ints_;
  std::vector<double> reals_;
};

enum class Kind {
  Request,   // hands a request to the library; the answer comes through the callback
  Transfer,  // a request that moves a file: progress is shown, Ctrl-C stops it
  Sync,      // completes before it returns
};

struct Command {
  std::string name;        // e.g. "self-info"
  std::string alias;       // the export's name in kebab case, when it differs
  const char* exportName;  // e.g. "SGA_GetSelfInfo"
  std::vector<Param> params;
  Kind kind = Kind::Request;
  std::vector<int> events;    // event numbers its answer arrives with
  bool takesCustomEvent = false;  // uses the number set by event-id instead
  int fileArg = -1;           // transfers: position of the local file
  bool resultIsValue = false;  // sync: the result is a value, not a status
  bool carriesSecret = false;  // an argument is a credential (kept out of history files)
  int urlArg = -1;            // position of the URL the request goes to, when an argument gives it
  // What it does holds only for the process: said when it runs as a
  // command of its own, whose process ends at once.
  const char* processOnly = nullptr;
  const char* summary = "";
  // Calls the export. A sync command may add what it read to *note.
  int (*call)(const CallArgs& a, SyncNote* note) = nullptr;

  // "NAME PARAM..." as help shows it.
  std::string Usage() const;
};

// Every command, in the order help lists them.
const std::vector<Command>& Commands();
// The commands of sga itself, which call no export (let, help, ...).
const std::vector<std::string>& BuiltinNames();
// Every name a line may start with: commands, their aliases, sga's own.
std::vector<std::string> AllCommandNames();
// Whether the argument at position index (0: the first after the name) of
// the command named name is a local file or folder.
bool TakesPath(const std::string& name, std::size_t index);
// The command named name (or its alias), or null.
const Command* FindCommand(const std::string& name);

// Checks the number and types of the words after the command name and
// converts them. On failure *error says what is wrong.
bool ConvertArgs(const Command& command, const std::vector<Word>& words, CallArgs* args, std::string* error);

// What a non-zero result of the command's export means.
const char* ResultMeaning(const Command& command, int result);

}  // namespace sgacli
