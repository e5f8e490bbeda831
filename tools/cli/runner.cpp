#include "runner.h"

#include <cstdlib>
#include <cstring>

#include "answer.h"
#include "captures.h"
#include "commands.h"
#include "file_check.h"
#include "system.h"
#include "waiting.h"

namespace sgacli {

namespace {

std::string CommandHelpText(const Command& command) {
  std::string text = command.Usage() + "\n    " + command.exportName;
  if (command.kind == Kind::Sync) {
    text += ", answers at once";
  } else {
    text += ", event";
    for (std::size_t i = 0; i < command.events.size(); ++i) text += (i == 0 ? " " : " or ") + std::to_string(command.events[i]);
    if (command.takesCustomEvent) text += " (or the number set by event-id)";
  }
  if (!command.alias.empty()) text += "; also named " + command.alias;
  text += "\n    ";
  text += command.summary;
  text += "\n";
  return text;
}

// Reads lines from standard input while watching for Ctrl-C.
class LineReader {
 public:
  enum class Result { Line, End, Interrupted };

  LineReader() = default;

  Result Next(std::string* line) {
    for (;;) {
      const std::size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        *line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return Result::Line;
      }
      if (ended_) {
        if (buffer_.empty()) return Result::End;
        *line = buffer_;
        buffer_.clear();
        return Result::Line;
      }
      if (TakeInterrupt()) return Result::Interrupted;
      char chunk[4096];
      const long n = sys::ReadInput(chunk, sizeof chunk, 100);
      if (n == 0) continue;
      if (n < 0) {
        ended_ = true;
        continue;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  std::string buffer_;
  bool ended_ = false;
};

// The next line of a file, its line end included; false at the end.
bool ReadLine(std::FILE* in, std::string* line) {
  line->clear();
  char chunk[4096];
  while (std::fgets(chunk, sizeof chunk, in) != nullptr) {
    line->append(chunk);
    if (!line->empty() && line->back() == '\n') return true;
  }
  return !line->empty();
}

// A script or shell line: blank and "#" lines are skipped; a leading "-"
// lets the line fail without ending the script.
bool PrepareLine(std::string line, std::string* command, bool* ignoreFailure) {
  std::size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  line.erase(0, start);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  *ignoreFailure = false;
  if (line.empty() || line[0] == '#') return false;
  if (line[0] == '-') {
    *ignoreFailure = true;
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
    {"help", "help [COMMAND]\n    this list, or one command\n"},
    {"quit", "quit\n    end the shell (also exit, or end of input)\n"},
};

const Builtin* FindBuiltin(const std::string& name) {
  for (const Builtin& builtin : kBuiltins) {
    if (name == builtin.name) return &builtin;
  }
  return nullptr;
}

// A note fit for one row of the summary.
std::string ShortNote(std::string text) {
  const std::size_t newline = text.find('\n');
  if (newline != std::string::npos) text.resize(newline);
  constexpr std::size_t kLimit = 80;
  if (text.size() <= kLimit) return text;
  std::size_t cut = kLimit - 3;
  // Not inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

}  // namespace

std::string CommandListText() {
  std::string text;
  for (const Command& command : Commands()) text += "  " + CommandHelpText(command);
  for (const Builtin& builtin : kBuiltins) text += std::string("  ") + builtin.help;
  return text;
}

Runner::Runner(RunOptions options)
    : options_(options), terminal_(sys::StdoutIsTerminal()), variables_(options_.variables) {}

void Runner::SetAnswer(const Json::Value& answer) {
  lastAnswer_ = answer;
  haveAnswer_ = true;
}

void Runner::ClearAnswer() {
  lastAnswer_ = Json::Value();
  haveAnswer_ = false;
}

Runner::Status Runner::Fail(const std::string& message) {
  if (step_.note.empty()) step_.note = ShortNote(message);
  std::fflush(stdout);
  std::fprintf(stderr, "sga: %s%s\n", location_.c_str(), message.c_str());
  std::fflush(stderr);
  return Status::Failed;
}

Runner::Status Runner::Let(const std::vector<Word>& words) {
  if (words.size() != 4 || words[2].text != "=") return Fail("usage: let NAME = PATH");
  const std::string& name = words[1].text;
  if (!IsVariableName(name)) return Fail("let: '" + name + "' is not a variable name (a letter or _, then letters, digits, _)");
  if (!haveAnswer_) return Fail("let: there is no answer to read " + name + " from (the last command got none)");
  Json::Value member;
  std::string error;
  if (!MemberAtPath(lastAnswer_, words[3].text, &member, &error)) return Fail("let " + name + ": " + error);
  const std::string value = ValueText(member);
  variables_[name] = value;
  std::printf("%s = %s\n", name.c_str(), value.c_str());
  std::fflush(stdout);
  step_.note = ShortNote(name + "=" + value);
  return Status::Ok;
}

Runner::Status Runner::CheckFileCommand(const std::vector<Word>& words) {
  if (words.size() != 4 && words.size() != 5) return Fail("usage: check-file FILE MODE REFERENCE [REST_PATTERN]");
  FileCheck check;
  std::string error;
  if (!CheckFile(words[1].text, words[2].text, words[3].text, words.size() == 5 ? &words[4].text : nullptr, &check,
                 &error)) {
    return Fail("check-file: " + error);
  }
  SetAnswer(check.report);
  std::fputs(PrettyJson(check.report).c_str(), stdout);
  std::fflush(stdout);
  step_.note = ShortNote(check.message);
  if (!check.passed) return Fail("check-file " + words[1].text + ": " + check.message);
  return Status::Ok;
}

Runner::Status Runner::Execute(const std::vector<Word>& words) {
  step_ = Step();
  if (words.empty()) return Status::Ok;
  const std::string& name = words[0].text;
  step_.command = name;
  if (name == "quit" || name == "exit") return Status::Quit;
  if (name == "help") {
    if (words.size() == 1) {
      std::fputs(CommandListText().c_str(), stdout);
    } else if (const Builtin* builtin = FindBuiltin(words[1].text)) {
      std::fputs(builtin->help, stdout);
    } else {
      const Command* command = FindCommand(words[1].text);
      if (command == nullptr) return Fail("no command named '" + words[1].text + "'");
      std::fputs(CommandHelpText(*command).c_str(), stdout);
    }
    std::fflush(stdout);
    return Status::Ok;
  }
  if (name == "let") return Let(words);
  if (name == "check-file") return CheckFileCommand(words);
  const Command* command = FindCommand(name);
  if (command == nullptr) return Fail("unknown command '" + name + "' (help lists the commands)");
  const std::vector<Word> rest(words.begin() + 1, words.end());
  CallArgs args;
  std::string error;
  if (!ConvertArgs(*command, rest, &args, &error)) return Fail(name + ": " + error);

  SyncNote note;
  if (command->kind == Kind::Sync) {
    const int result = command->call(args, &note);
    std::printf("result %d%s%s\n", result, note.text.empty() ? "" : ", ", note.text.c_str());
    std::fflush(stdout);
    step_.result = std::to_string(result);
    step_.note = ShortNote(note.text);
    Json::Value answer = note.values;
    answer["result"] = result;
    SetAnswer(answer);
    if (command->resultIsValue) return Status::Ok;
    if (result != 0) return Fail(std::string(command->exportName) + " returned " + std::to_string(result) + " (" +
                                 ResultMeaning(*command, result) + ")");
    if (std::string(command->exportName) == "SGA_SetCallbackEventID") {
      const int n = args.I(0);
      pendingCustomEvent_ = n >= 10001 && n <= 99999 ? n : 0;
    }
    return Status::Ok;
  }

  WaitPlan plan;
  plan.events = command->events;
  if (command->takesCustomEvent && pendingCustomEvent_ != 0) {
    plan.events = {pendingCustomEvent_};
    pendingCustomEvent_ = 0;
  }
  plan.transfer = command->kind == Kind::Transfer;
  plan.upload = plan.transfer && std::string(command->exportName) != "SGA_DownLoadFile";
  if (plan.upload && command->fileArg >= 0 && static_cast<std::size_t>(command->fileArg) < rest.size()) {
    plan.uploadBytes = sys::FileSize(rest[static_cast<std::size_t>(command->fileArg)].text);
  }
  plan.timeout = options_.timeout;
  plan.out = stdout;
  plan.terminal = terminal_;

  ClearAnswer();
  const int result = command->call(args, &note);
  if (result != 0) {
    std::printf("%s returned %d (%s)\n", command->exportName, result, ResultMeaning(*command, result));
    std::fflush(stdout);
    step_.result = std::to_string(result);
    step_.note = ShortNote(std::string("returned ") + std::to_string(result) + " (" + ResultMeaning(*command, result) + ")");
    return Status::Failed;
  }
  const WaitResult waited = WaitForAnswer(plan);
  switch (waited.end) {
    case WaitEnd::Answer: {
      // The stop may have been asked for just after the transfer ended; it
      // must not linger and abort the next transfer.
      if (waited.stopRequested) SGA_StopDown(0);
      ShownAnswer shown;
      std::fputs(FormatOutcome(waited.outcome, &shown).c_str(), stdout);
      std::fflush(stdout);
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
        SetAnswer(Json::Value(Utf8FromUtf16(waited.outcome.text)));
        if (failed) step_.note = ShortNote(Utf8FromUtf16(waited.outcome.text));
      }
      return failed ? Status::Failed : Status::Ok;
    }
    case WaitEnd::Timeout: {
      const double seconds = static_cast<double>(options_.timeout.count()) / 1000.0;
      std::printf("no answer for event %d within %g s\n", plan.events.front(), seconds);
      std::fflush(stdout);
      char note[64];
      std::snprintf(note, sizeof note, "no answer within %g s", seconds);
      step_.note = note;
      return Status::Failed;
    }
    case WaitEnd::Interrupted:
      std::printf("interrupted: stopped waiting for event %d\n", plan.events.front());
      std::fflush(stdout);
      step_.note = "interrupted";
      return Status::Interrupted;
  }
  return Status::Failed;
}

int Runner::RunScript(std::FILE* in, const std::string& name) {
  std::vector<Step> steps;
  int stoppedAt = 0;
  bool failed = false;
  int lineNumber = 0;
  for (;;) {
    if (TakeInterrupt()) {
      failed = true;
      break;
    }
    std::string text;
    if (!ReadLine(in, &text)) break;
    ++lineNumber;
    // A script saved by an editor that marks UTF-8 with a byte-order mark.
    if (lineNumber == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::string command;
    bool ignoreFailure = false;
    if (!PrepareLine(text, &command, &ignoreFailure)) continue;
    location_ = name + ":" + std::to_string(lineNumber) + ": ";
    std::printf("> %s%s\n", ignoreFailure ? "-" : "", command.c_str());
    std::fflush(stdout);
    std::vector<Word> words;
    std::string error;
    Status status = Status::Ok;
    if (SplitLine(command, variables_, &words, &error)) {
      status = Execute(words);
    } else {
      step_ = Step();
      step_.command = command.substr(0, command.find_first_of(" \t"));
      status = Fail(error);
    }
    step_.line = lineNumber;
    step_.ok = status == Status::Ok || status == Status::Quit;
    step_.ignored = !step_.ok && ignoreFailure && status != Status::Interrupted;
    steps.push_back(step_);
    if (status == Status::Quit) break;
    if (status == Status::Interrupted) {
      failed = true;
      stoppedAt = lineNumber;
      break;
    }
    if (status == Status::Failed) {
      if (ignoreFailure) {
        std::printf("(failure ignored)\n");
        std::fflush(stdout);
        continue;
      }
      failed = true;
      if (!options_.keepGoing) {
        stoppedAt = lineNumber;
        break;
      }
    }
  }
  location_.clear();
  if (options_.summary) {
    std::printf("\n%s", FormatSummary(name, steps, stoppedAt).c_str());
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}

int Runner::RunShell() {
  const bool interactive = sys::StdinIsTerminal();
  LineReader reader;
  bool failed = false;
  for (;;) {
    TakeInterrupt();
    if (interactive) {
      std::fputs("sga> ", stdout);
      std::fflush(stdout);
    }
    std::string line;
    const LineReader::Result got = reader.Next(&line);
    if (got != LineReader::Result::Line) {
      if (interactive) std::fputs("\n", stdout);
      break;
    }
    std::string command;
    bool ignoreFailure = false;
    if (!PrepareLine(line, &command, &ignoreFailure)) continue;
    std::vector<Word> words;
    std::string error;
    const Status status = SplitLine(command, variables_, &words, &error) ? Execute(words) : Fail(error);
    if (status == Status::Quit) break;
    if ((status == Status::Failed || status == Status::Interrupted) && !ignoreFailure) failed = true;
  }
  std::fflush(stdout);
  return failed ? 1 : 0;
}

int Runner::RunOne(const std::vector<std::string>& argv) {
  std::vector<Word> words;
  for (const std::string& arg : argv) {
    Word word;
    word.text = arg;
    word.isNull = arg == "null";
    words.push_back(word);
  }
  const Status status = Execute(words);
  return status == Status::Ok || status == Status::Quit ? 0 : 1;
}

}  // namespace sgacli
