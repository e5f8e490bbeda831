/*
 * Runs the tool's commands, from a script, an interactive shell or a single command line, and
 * turns the results into text, JSON records and exit codes. All three ways lead to Execute, which
 * prints late answers, starts a fresh record and lets ExecuteCommand do the work. A synchronous
 * command is called directly; any other is submitted under a ticket and waited for, and if the
 * wait ends first its answer is matched by ticket later. The members step_ (a summary row),
 * record_ (the JSON object) and the last answer are filled in along the way, so the order of the
 * assignments matters.
 */
#include "runner.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "answer.h"
#include "callback_slots.h"
#include "captures.h"
#include "commands.h"
#include "failure_meanings.h"
#include "file_check.h"
#include "line_source.h"
#include "suggest.h"
#include "system.h"
#include "trace_watch.h"
#include "waiting.h"

namespace sgacli {

namespace {

std::string CommandHelpText(const Command& command) {
  std::string text = command.Usage() + "\n    " + command.exportName;
  if (command.kind == Kind::Sync) {
    text += ", answers at once";
  } else {
    text += ", event";
    // Events 5 and 6, for example, read "event 5 or 6".
    for (std::size_t i = 0; i < command.events.size(); ++i) text += (i == 0 ? " " : " or ") + std::to_string(command.events[i]);
    if (command.takesCustomEvent) text += " (or the number set by event-id)";
  }
  if (!command.alias.empty()) text += "; also named " + command.alias;
  text += "\n    ";
  text += command.summary;
  if (command.carriesSecret) text += " (kept out of the history file: it carries a secret)";
  text += "\n";
  return text;
}

// The next line of a file, its line end included; false at the end.
bool ReadLine(std::FILE* in, std::string* line) {
  line->clear();
  char chunk[4096];
  while (std::fgets(chunk, sizeof chunk, in) != nullptr) {
    line->append(chunk);
    // fgets stops at a full buffer as well as at a line end, so a line of 5000 characters takes
    // two rounds and only the one with the '\n' ends it.
    if (!line->empty() && line->back() == '\n') return true;
  }
  // A last line without a line end still counts; false comes only when nothing was read.
  return !line->empty();
}

// A script or shell line: blank and "#" lines are skipped; a leading "-"
// lets the line fail without ending the script.
bool PrepareLine(std::string line, std::string* command, bool* ignoreFailure) {
  std::size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  // Indentation goes first, so an indented "#" or "-" is recognised as well.
  line.erase(0, start);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  *ignoreFailure = false;
  if (line.empty() || line[0] == '#') return false;
  if (line[0] == '-') {
    *ignoreFailure = true;
    // Only one "-" is taken off; the caller learns of it through ignoreFailure.
    line.erase(0, 1);
  }
  *command = line;
  return true;
}

// The commands of sga itself, which call no export.
struct Builtin {
  const char* name;
  const char* help;  // usage line, then the description indented by four
};

const Builtin kBuiltins[] = {
    {"let",
     "let NAME = PATH\n"
     "    take a member of the last answer into the variable NAME; ${NAME} in a\n"
     "    later line (quoted or not) stands for its value. PATH is dotted: docId,\n"
     "    data.docId, seals.0.sealId (a number picks an array entry, from 0);\n"
     "    \".\" is the whole answer. A sync command's answer is {\"result\": N}\n"
     "    and what it read, e.g. cert-list-init's \"handle\"\n"},
    {"check-file",
     "check-file FILE MODE REFERENCE [REST_PATTERN]\n"
     "    compare the local FILE with the local REFERENCE: MODE same (the same\n"
     "    bytes) or prefix (FILE starts with the bytes of REFERENCE; REST_PATTERN,\n"
     "    an ECMAScript regular expression, must then match all the bytes after\n"
     "    them; write \\\\n in a script for its \\n). Fails when they do not match\n"},
    {"help", "help [COMMAND | codes]\n    this list, one command, or what the error codes of failed requests mean\n"},
    {"quit", "quit\n    end the shell (also exit, or end of input)\n"},
};

const Builtin* FindBuiltin(const std::string& name) {
  for (const Builtin& builtin : kBuiltins) {
    if (name == builtin.name) return &builtin;
  }
  return nullptr;
}

// The command name of a line that cannot be split into words.
std::string FirstWord(const std::string& command) { return command.substr(0, command.find_first_of(" \t")); }

// A note fit for one row of the summary.
std::string ShortNote(std::string text) {
  // Only the first line is kept, then at most 80 bytes: a longer text is cut to 77 or a little
  // less, and "..." is added.
  const std::size_t newline = text.find('\n');
  if (newline != std::string::npos) text.resize(newline);
  constexpr std::size_t kLimit = 80;
  if (text.size() <= kLimit) return text;
  std::size_t cut = kLimit - 3;
  // Not inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

// A message of the library or the platform on one line of standard error.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// "; PLACE" when the place is known.
std::string PlaceText(const std::string& place) { return place.empty() ? std::string() : "; " + place; }

// What a failed answer says: the transport's error code and message, where
// it failed, what the code means and what to do; or the platform's errCode
// and msg.
std::string AnswerFailure(const Outcome& outcome, const ShownAnswer& shown, const std::string& place) {
  // Meant for an outcome already judged a failure: a code other than 0 is explained from the table
  // of meanings, while code 0 means the answer's own JSON reports the error, so errCode and msg
  // are read from there.
  const std::string text = outcome.textIsNull ? std::string() : Utf8FromUtf16(outcome.text);
  if (outcome.code != 0) {
    const FailureMeaning& meaning = MeaningOf(outcome.code);
    return "error code " + std::to_string(outcome.code) + (text.empty() ? "" : ": " + OneLine(text)) +
           PlaceText(place) + "; " + meaning.meaning + "; what to do: " + meaning.action;
  }
  std::string message = "errCode " + ValueText(shown.json["errCode"]);
  if (shown.json["msg"].isString() && !shown.json["msg"].asString().empty()) {
    message += ": " + OneLine(shown.json["msg"].asString());
  }
  return message;
}

// What a waiting command that stopped waiting adds about its request.
constexpr const char* kStillRunning =
    "the request goes on, and its answer is printed as a late answer when it comes";

std::string NoCommandMessage(const std::string& name) {
  const std::string hint = DidYouMean(name, AllCommandNames());
  return "no command named '" + name + "'" + (hint.empty() ? "" : " (" + hint + ")");
}

}  // namespace

std::string CommandListText() {
  std::string text;
  for (const Command& command : Commands()) text += "  " + CommandHelpText(command);
  for (const Builtin& builtin : kBuiltins) text += std::string("  ") + builtin.help;
  return text;
}

Runner::Runner(RunOptions options)
    : options_(options), terminal_(sys::StderrIsTerminal()), variables_(options_.variables) {
  // From here on messages is never null, so the rest of the class writes to it without a test.
  if (options_.messages == nullptr) options_.messages = stderr;
}

// Show and Emit exclude each other: without --json only Show writes to standard output, with it
// only Emit does. Code can therefore call both and leave the choice to them.
void Runner::Show(const std::string& text) {
  if (options_.json) return;
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void Runner::Emit(const Json::Value& record) {
  if (!options_.json) return;
  Json::StreamWriterBuilder writer;
  // No indentation means no line breaks, so each record takes exactly one line and a reader can
  // parse the output line by line.
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  writer["precision"] = 15;
  std::fputs((Json::writeString(writer, record) + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The answer member has three forms: null when there was no text, the parsed value when the text
// was JSON, otherwise the text as a string.
Json::Value Runner::OutcomeRecord(const Outcome& outcome, const ShownAnswer& shown) {
  Json::Value record(Json::objectValue);
  record["event"] = outcome.event;
  record["errorCode"] = outcome.code;
  if (outcome.textIsNull) {
    record["answer"] = Json::Value();
  } else if (shown.isJson) {
    record["answer"] = shown.json;
  } else {
    record["answer"] = Utf8FromUtf16(outcome.text);
  }
  return record;
}

// Builds its own record and leaves record_, step_ and the last answer alone, because it can run
// while another command is still waiting.
void Runner::ShowLate(const Outcome& outcome) {
  std::string whose;
  Json::Value late(Json::objectValue);
  const auto issued = issued_.find(outcome.ticket);
  if (issued != issued_.end()) {
    const int line = issued->second.line;
    whose = " of " + issued->second.command + (line > 0 ? " (line " + std::to_string(line) + ")" : "");
    late["command"] = issued->second.command;
    if (issued->second.line > 0) late["line"] = issued->second.line;
    // Must come after the reads above, as erasing ends the life of the entry they use.
    issued_.erase(issued);
  }
  ShownAnswer shown;
  const std::string text = FormatOutcome(outcome, &shown);
  Show("late answer" + whose + ": " + text);
  const Json::Value record = OutcomeRecord(outcome, shown);
  for (const std::string& member : record.getMemberNames()) late[member] = record[member];
  late["late"] = true;
  Emit(late);
}

void Runner::ShowLateAnswers() {
  while (std::optional<Outcome> outcome = Mailbox::Instance().Take()) ShowLate(*outcome);
}

void Runner::SetAnswer(const Json::Value& answer) {
  lastAnswer_ = answer;
  // A flag of its own is needed because JSON null can itself be an answer, so the value alone
  // cannot tell "none" from "null".
  haveAnswer_ = true;
}

void Runner::ClearAnswer() {
  lastAnswer_ = Json::Value();
  haveAnswer_ = false;
}

Runner::Status Runner::Fail(const std::string& message) {
  // A note set before the call wins, which lets callers give the summary something shorter than
  // the full message.
  if (step_.note.empty()) step_.note = ShortNote(message);
  if (!record_.isMember("error")) record_["error"] = message;
  // Flushed first so that the output of the command appears before its error when both streams go
  // to the same place.
  std::fflush(stdout);
  std::fprintf(options_.messages, "sga: %s%s\n", location_.c_str(), message.c_str());
  std::fflush(options_.messages);
  return Status::Failed;
}

// Reports like Fail but returns another status, for a command that was written wrongly; RunOne
// turns it into the usage exit code, and RunScript treats it as an ordinary failure.
Runner::Status Runner::BadCommand(const std::string& message) {
  Fail(message);
  return Status::BadCommand;
}

Runner::Status Runner::Let(const std::vector<Word>& words) {
  // The "=" must be a word of its own: "let id = data.docId" has the four words wanted, "let
  // id=data.docId" only two.
  if (words.size() != 4 || words[2].text != "=") return BadCommand("usage: let NAME = PATH");
  const std::string& name = words[1].text;
  if (!IsVariableName(name)) return Fail("let: '" + name + "' is not a variable name (a letter or _, then letters, digits, _)");
  if (!haveAnswer_) return Fail("let: there is no answer to read " + name + " from (the last command got none)");
  Json::Value member;
  std::string error;
  if (!MemberAtPath(lastAnswer_, words[3].text, &member, &error)) return Fail("let " + name + ": " + error);
  const std::string value = ValueText(member);
  // Stored as text, replacing an earlier value of the same name. The last answer stays, so several
  // let lines can read from one answer.
  variables_[name] = value;
  Show(name + " = " + value + "\n");
  record_["variable"] = name;
  record_["value"] = value;
  step_.note = ShortNote(name + "=" + value);
  return Status::Ok;
}

Runner::Status Runner::CheckFileCommand(const std::vector<Word>& words) {
  if (words.size() != 4 && words.size() != 5) return BadCommand("usage: check-file FILE MODE REFERENCE [REST_PATTERN]");
  FileCheck check;
  std::string error;
  if (!CheckFile(words[1].text, words[2].text, words[3].text, words.size() == 5 ? &words[4].text : nullptr, &check,
                 &error)) {
    // When the check could not be made there is no report, and the answer of the command before
    // stays in place.
    return Fail("check-file: " + error);
  }
  // Set before the result is judged, so a let after an ignored mismatch can still read the report.
  SetAnswer(check.report);
  Show(PrettyJson(check.report));
  record_["answer"] = check.report;
  step_.note = ShortNote(check.message);
  if (!check.passed) return Fail("check-file " + words[1].text + ": " + check.message);
  return Status::Ok;
}

Runner::Status Runner::Execute(const std::vector<Word>& words) { return Execute(words, 0); }

Runner::Status Runner::Execute(const std::vector<Word>& words, int line) {
  // Done before the record is started, so answers to earlier requests are printed ahead of
  // anything this command prints.
  ShowLateAnswers();
  line_ = line;
  record_ = Json::Value(Json::objectValue);
  if (!words.empty()) record_["command"] = words[0].text;
  if (line > 0) record_["line"] = line;
  const Status status = ExecuteCommand(words);
  // help and quit are not results; everything else is one object.
  if (!words.empty() && status != Status::Quit && words[0].text != "help") {
    record_["ok"] = status == Status::Ok;
    if (status == Status::Interrupted) record_["interrupted"] = true;
    Emit(record_);
  }
  return status;
}

Runner::Status Runner::ExecuteCommand(const std::vector<Word>& words) {
  // Starts an empty row, so nothing of the command before shows up in the summary; RunScript
  // copies the row once the command is done.
  step_ = Step();
  if (words.empty()) return Status::Ok;
  const std::string& name = words[0].text;
  step_.command = name;
  if (name == "quit" || name == "exit") return Status::Quit;
  if (name == "help") {
    // Help is for a person: with --json it goes to standard error.
    std::FILE* to = options_.json ? options_.messages : stdout;
    if (words.size() == 1) {
      std::fputs(CommandListText().c_str(), to);
    } else if (words[1].text == "codes") {
      std::fputs(FailureMeaningsText().c_str(), to);
    } else if (const Builtin* builtin = FindBuiltin(words[1].text)) {
      std::fputs(builtin->help, to);
    } else {
      const Command* command = FindCommand(words[1].text);
      if (command == nullptr) return BadCommand(NoCommandMessage(words[1].text));
      std::fputs(CommandHelpText(*command).c_str(), to);
    }
    std::fflush(to);
    return Status::Ok;
  }
  if (name == "let") return Let(words);
  if (name == "check-file") return CheckFileCommand(words);
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    std::vector<std::string> names = AllCommandNames();
    // On sga's own command line the word may have been meant for a mode.
    if (oneShot_) names.insert(names.end(), {"run", "shell"});
    const std::string hint = DidYouMean(name, names);
    return BadCommand("unknown command '" + name + "' (" + (hint.empty() ? "" : hint + " ") +
                      "help lists the commands)");
  }
  // The name is left out, so urlArg and fileArg of a command count from 0 at its first argument.
  const std::vector<Word> rest(words.begin() + 1, words.end());
  CallArgs args;
  std::string error;
  // Wrong arguments are rejected before any export is called.
  if (!ConvertArgs(*command, rest, &args, &error)) return BadCommand(name + ": " + error);

  SyncNote note;
  if (command->kind == Kind::Sync) {
    const int result = command->call(args, &note);
    Show("result " + std::to_string(result) + (note.text.empty() ? "" : ", ") + note.text + "\n");
    step_.result = std::to_string(result);
    step_.note = ShortNote(note.text);
    Json::Value answer = note.values;
    // The result joins the values the call read, so let can take "result" as well as, say,
    // "handle". This is kept even when the result turns out to be a failure.
    answer["result"] = result;
    SetAnswer(answer);
    record_["result"] = result;
    for (const std::string& member : note.values.getMemberNames()) record_[member] = note.values[member];
    // For these commands the number is what was asked for, so a result such as 3 is not an error.
    if (command->resultIsValue) return Status::Ok;
    if (result != 0) return Fail(name + ": " + command->exportName + " returned " + std::to_string(result) + " (" +
                                 ResultMeaning(*command, result) + ")");
    if (std::string(command->exportName) == "SGA_SetCallbackEventID") {
      const int n = args.I(0);
      // Kept for the next command that takes a custom event. A number outside the custom range
      // sets 0, which drops an earlier choice.
      pendingCustomEvent_ = n >= SGA_EVENT_CUSTOM_FIRST && n <= SGA_EVENT_CUSTOM_LAST ? n : 0;
    }
    return Status::Ok;
  }

  WaitPlan plan;
  // Used only in the messages about a wait that ended without an answer; the wait itself goes by
  // the ticket. Every command that is not synchronous needs at least one event in its table entry,
  // as front() on an empty list is undefined.
  int expectedEvent = command->events.front();
  if (command->takesCustomEvent && pendingCustomEvent_ != 0) {
    expectedEvent = pendingCustomEvent_;
    // Used up by one command, even if its request then fails to start.
    pendingCustomEvent_ = 0;
  }
  plan.transfer = command->kind == Kind::Transfer;
  // Every transfer other than SGA_DownLoadFile counts as an upload, which decides how its progress
  // is shown.
  plan.upload = plan.transfer && std::string(command->exportName) != "SGA_DownLoadFile";
  // A negative fileArg means the command has no file argument, and the size test covers one that
  // was not given.
  if (plan.upload && command->fileArg >= 0 && static_cast<std::size_t>(command->fileArg) < rest.size()) {
    plan.uploadBytes = sys::FileSize(rest[static_cast<std::size_t>(command->fileArg)].text);
  }
  plan.timeout = options_.timeout;
  plan.out = options_.messages;
  plan.terminal = terminal_;
  plan.late = [this](const Outcome& outcome) { ShowLate(outcome); };

  // Cleared before the request, so that after a failure or a timeout let reports that there is no
  // answer instead of reading the one from an earlier command.
  ClearAnswer();
  // Where the request went, as far as the trace (or the URL given) tells.
  const bool othersRunning = CallbackSlots::Waiting() > 0;
  // The mark is taken before the call so that place looks only at trace entries made since then.
  const std::size_t mark = options_.trace != nullptr ? options_.trace->Mark() : 0;
  const std::string givenUrl = command->urlArg >= 0 && static_cast<std::size_t>(command->urlArg) < rest.size()
                                   ? rest[static_cast<std::size_t>(command->urlArg)].text
                                   : std::string();
  auto place = [&](bool withStatus) {
    FailurePlace found;
    if (options_.trace != nullptr) found = PlaceOf(options_.trace->Since(mark), othersRunning);
    // The URL argument is only a fallback, for when the trace names neither a host nor candidates.
    if (found.host.empty() && found.candidates.empty()) found.host = HostOfUrl(givenUrl);
    return DescribePlace(found, withStatus);
  };

  plan.ticket = ++lastTicket_;
  int result = 0;
  // False means that no slot was free. The return value of the export comes back separately in
  // result.
  if (!CallbackSlots::Submit(plan.ticket, [&] { return command->call(args, &note); }, &result)) {
    return Fail(name + ": " + std::to_string(CallbackSlots::kSlots) +
                " earlier requests still wait for their answers; wait for them (they are printed as late answers)");
  }
  // A request that did not start brings no answer to wait for, so this returns before the ticket
  // is entered in issued_.
  if (result != 0) {
    step_.result = std::to_string(result);
    record_["result"] = result;
    return Fail(name + ": " + command->exportName + " returned " + std::to_string(result) + " (" +
                ResultMeaning(*command, result) + ")");
  }
  record_["result"] = 0;
  // Entered before the wait: if that ends by timeout or Ctrl-C the entry stays, and ShowLate finds
  // the command and line for the answer that comes later.
  issued_[plan.ticket] = Issued{name, line_};
  const WaitResult waited = WaitForAnswer(plan);
  // Only an answer removes the entry here; in the other cases ShowLate removes it.
  if (waited.end == WaitEnd::Answer) issued_.erase(plan.ticket);
  switch (waited.end) {
    case WaitEnd::Answer: {
      // The stop may have been asked for just after the transfer ended; it
      // must not linger and abort the next transfer.
      if (waited.stopRequested) SGA_StopDown(0);
      ShownAnswer shown;
      Show(FormatOutcome(waited.outcome, &shown));
      const Json::Value outcome = OutcomeRecord(waited.outcome, shown);
      for (const std::string& member : outcome.getMemberNames()) record_[member] = outcome[member];
      // Code 0 is not enough for success: the request may have gone through while the answer
      // itself reports an error.
      const bool failed = waited.outcome.code != 0 || shown.reportsError;
      step_.event = std::to_string(waited.outcome.event);
      step_.code = std::to_string(waited.outcome.code);
      if (shown.isJson) {
        SetAnswer(shown.json);
        if (shown.json.isObject() && shown.json.isMember("errCode")) step_.result = ValueText(shown.json["errCode"]);
        if (failed && shown.json.isObject() && shown.json["msg"].isString()) {
          step_.note = ShortNote(shown.json["msg"].asString());
        }
      } else if (!waited.outcome.textIsNull) {
        // Text that is not JSON is kept as a JSON string, which let can read with the path ".".
        // With no text at all the answer stays cleared.
        SetAnswer(Json::Value(Utf8FromUtf16(waited.outcome.text)));
        if (failed) step_.note = ShortNote(Utf8FromUtf16(waited.outcome.text));
      }
      // A transfer stopped by Ctrl-C was interrupted, however it ended.
      if (waited.stopRequested) {
        if (step_.note.empty()) step_.note = "interrupted";
        // Called for its message only; the status returned is Interrupted, which a leading "-" in
        // a script does not ignore.
        Fail(name + ": interrupted, the transfer was stopped" +
             (failed ? ": " + AnswerFailure(waited.outcome, shown, place(false)) : std::string()));
        return Status::Interrupted;
      }
      const int code = waited.outcome.code;
      if (failed) return Fail(name + ": " + AnswerFailure(waited.outcome, shown, place(code == 22 || code == 56)));
      return Status::Ok;
    }
    case WaitEnd::Timeout: {
      // A timeout count of 1500 gives 1.5, and %g drops needless zeros, so 30000 reads "30 s".
      const double seconds = static_cast<double>(options_.timeout.count()) / 1000.0;
      char message[96];
      std::snprintf(message, sizeof message, ": no answer for event %d within %g s", expectedEvent, seconds);
      char note[64];
      std::snprintf(note, sizeof note, "no answer within %g s", seconds);
      // Set before Fail, which would otherwise fill the summary row with the start of the long
      // message.
      step_.note = note;
      return Fail(name + message + PlaceText(place(false)) + "; " + kStillRunning +
                  "; what to do: wait for it, or give a longer --timeout (an ordinary request takes up to about 63 s "
                  "to fail)");
    }
    case WaitEnd::Interrupted:
      step_.note = "interrupted";
      Fail(name + ": interrupted: stopped waiting for event " + std::to_string(expectedEvent) +
           PlaceText(place(false)) + "; " + kStillRunning);
      return Status::Interrupted;
  }
  // Each case above returns; this satisfies the compiler, which cannot assume that waited.end
  // holds a named value.
  return Status::Failed;
}

// Takes the place of Execute for a line that has no words to run: it resets the row and the record
// itself and emits one object, so the output has an entry for this line too. The last answer is
// left as it was.
Runner::Status Runner::FailUnsplit(const std::string& command, const std::string& error, int line) {
  step_ = Step();
  step_.command = FirstWord(command);
  record_ = Json::Value(Json::objectValue);
  record_["command"] = step_.command;
  if (line > 0) record_["line"] = line;
  const Status status = Fail(error);
  record_["ok"] = false;
  Emit(record_);
  return status;
}

// Reads, splits and runs one line before it reads the next, so a variable set by let is known to
// the lines after it.
int Runner::RunScript(std::FILE* in, const std::string& name) {
  std::vector<Step> steps;
  int stoppedAt = 0;
  bool failed = false;
  bool interrupted = false;
  int lineNumber = 0;
  for (;;) {
    if (TakeInterrupt()) {
      // Ctrl-C between two lines ends the script too; stoppedAt stays 0, since no command was cut
      // short.
      interrupted = true;
      break;
    }
    std::string text;
    if (!ReadLine(in, &text)) break;
    // Blank and comment lines are counted as well, so the number matches what an editor shows.
    ++lineNumber;
    // A script saved by an editor that marks UTF-8 with a byte-order mark.
    if (lineNumber == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::string command;
    bool ignoreFailure = false;
    if (!PrepareLine(text, &command, &ignoreFailure)) continue;
    location_ = name + ":" + std::to_string(lineNumber) + ": ";
    Show(std::string("> ") + (ignoreFailure ? "-" : "") + command + "\n");
    std::vector<Word> words;
    std::string error;
    Status status = Status::Ok;
    if (SplitLine(command, variables_, &words, &error)) {
      status = Execute(words, lineNumber);
    } else {
      status = FailUnsplit(command, error, lineNumber);
    }
    if (status == Status::BadCommand) status = Status::Failed;
    step_.line = lineNumber;
    step_.ok = status == Status::Ok || status == Status::Quit;
    // An interrupted step is never marked as ignored, as "-" forgives failures and not Ctrl-C.
    step_.ignored = !step_.ok && ignoreFailure && status != Status::Interrupted;
    // Comes before the tests that leave the loop, so the step that ended the script is in the
    // summary too.
    steps.push_back(step_);
    if (status == Status::Quit) break;
    if (status == Status::Interrupted) {
      interrupted = true;
      stoppedAt = lineNumber;
      break;
    }
    if (status == Status::Failed) {
      if (ignoreFailure) {
        Show("(failure ignored)\n");
        continue;
      }
      // Stays true when keepGoing lets the script run on, so the exit code still tells of the
      // failure at the end.
      failed = true;
      if (!options_.keepGoing) {
        stoppedAt = lineNumber;
        break;
      }
    }
  }
  location_.clear();
  if (options_.summary) {
    // The table is for a person: with --json it goes to standard error.
    std::FILE* to = options_.json ? options_.messages : stdout;
    std::fprintf(to, "\n%s", FormatSummary(name, steps, stoppedAt).c_str());
    std::fflush(to);
  }
  // Tested first, so an interrupt decides the exit code even when an earlier line had failed.
  if (interrupted) return kExitInterrupted;
  return failed ? kExitFailed : kExitOk;
}

int Runner::RunShell() {
  std::unique_ptr<LineSource> input = OpenLineSource(options_.json ? options_.messages : stdout, options_.messages);
  // As a shell does: the status of the last command.
  int exitStatus = kExitOk;
  for (;;) {
    // The result is dropped: a Ctrl-C noticed here does not end the shell, while RunScript stops
    // on it.
    TakeInterrupt();
    // Answers that came while nothing waited, before the prompt.
    ShowLateAnswers();
    std::string line;
    const LineSource::Result got = input->Next(&line);
    if (got == LineSource::Result::Interrupted) continue;  // the line was dropped
    if (got == LineSource::Result::End) break;
    std::string command;
    bool ignoreFailure = false;
    // A blank or comment line leaves exitStatus as the last command set it.
    if (!PrepareLine(line, &command, &ignoreFailure)) continue;
    std::vector<Word> words;
    std::string error;
    Status status = Status::Ok;
    if (SplitLine(command, variables_, &words, &error)) {
      // Handed over before the command runs, so the line is passed on even if the command fails.
      // The whole line goes in, with any leading "-", and the command name goes along separately.
      input->Remember(line, words.empty() ? std::string() : words[0].text);
      status = Execute(words);
    } else {
      input->Remember(line, FirstWord(command));
      status = FailUnsplit(command, error, 0);
    }
    // Leaves exitStatus alone, so quit after a failed command still ends the shell with
    // kExitFailed.
    if (status == Status::Quit) break;
    if (status == Status::Interrupted) {
      exitStatus = kExitInterrupted;
    } else {
      // The "||" binds tighter than "?:", so a failure on a line with a leading "-" counts as
      // kExitOk.
      exitStatus = status == Status::Ok || ignoreFailure ? kExitOk : kExitFailed;
    }
  }
  std::fflush(stdout);
  return exitStatus;
}

// The arguments are words already, so SplitLine is not used and ${NAME} is not replaced here. An
// argument that is exactly null is marked isNull.
int Runner::RunOne(const std::vector<std::string>& argv) {
  oneShot_ = true;
  std::vector<Word> words;
  for (const std::string& arg : argv) {
    Word word;
    word.text = arg;
    word.isNull = arg == "null";
    words.push_back(word);
  }
  const Status status = Execute(words);
  // A command of its own ends the process at once: what holds only for the
  // process is gone with it.
  const Command* command = words.empty() ? nullptr : FindCommand(words[0].text);
  if (command != nullptr && command->processOnly != nullptr && status == Status::Ok) {
    std::fprintf(options_.messages, "sga: note: %s: %s\n", words[0].text.c_str(), command->processOnly);
    std::fflush(options_.messages);
  }
  switch (status) {
    case Status::Ok:
    case Status::Quit: return kExitOk;
    // Only here does a badly written command get an exit code of its own, so a calling script can
    // tell it from a request that failed.
    case Status::BadCommand: return kExitUsage;
    case Status::Interrupted: return kExitInterrupted;
    case Status::Failed: break;
  }
  return kExitFailed;
}

}  // namespace sgacli
