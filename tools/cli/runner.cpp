#include "runner.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "answer.h"
#include "commands.h"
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

double FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<double>(info.st_size);
}

// Reads lines from a descriptor while watching for Ctrl-C: a signal may be
// taken by any thread of the process, so the prompt cannot rely on the read
// being interrupted.
class LineReader {
 public:
  enum class Result { Line, End, Interrupted };

  explicit LineReader(int fd) : fd_(fd) {}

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
      pollfd entry{fd_, POLLIN, 0};
      const int ready = ::poll(&entry, 1, 100);
      if (ready < 0 && errno != EINTR) {
        ended_ = true;
        continue;
      }
      if (ready <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        ended_ = true;
        continue;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::string buffer_;
  bool ended_ = false;
};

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

}  // namespace

std::string CommandListText() {
  std::string text;
  for (const Command& command : Commands()) text += "  " + CommandHelpText(command);
  text +=
      "  help [COMMAND]\n    this list, or one command\n"
      "  quit\n    end the shell (also exit, or end of input)\n";
  return text;
}

Runner::Runner(RunOptions options) : options_(options), terminal_(::isatty(STDOUT_FILENO) == 1) {}

Runner::Status Runner::Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "sga: %s%s\n", location_.c_str(), message.c_str());
  std::fflush(stderr);
  return Status::Failed;
}

Runner::Status Runner::Execute(const std::vector<Word>& words) {
  if (words.empty()) return Status::Ok;
  const std::string& name = words[0].text;
  if (name == "quit" || name == "exit") return Status::Quit;
  if (name == "help") {
    if (words.size() == 1) {
      std::fputs(CommandListText().c_str(), stdout);
    } else {
      const Command* command = FindCommand(words[1].text);
      if (command == nullptr) return Fail("no command named '" + words[1].text + "'");
      std::fputs(CommandHelpText(*command).c_str(), stdout);
    }
    std::fflush(stdout);
    return Status::Ok;
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) return Fail("unknown command '" + name + "' (help lists the commands)");
  const std::vector<Word> rest(words.begin() + 1, words.end());
  CallArgs args;
  std::string error;
  if (!ConvertArgs(*command, rest, &args, &error)) return Fail(name + ": " + error);

  std::string note;
  if (command->kind == Kind::Sync) {
    const int result = command->call(args, &note);
    std::printf("result %d%s%s\n", result, note.empty() ? "" : ", ", note.c_str());
    std::fflush(stdout);
    if (command->resultIsValue) return Status::Ok;
    if (result != 0) return Fail(std::string(command->exportName) + " returned " + std::to_string(result) + " (" +
                                 ResultMeaning(*command, result) + ")");
    if (std::string(command->exportName) == "SGA_SetCallbackEventID") {
      const int n = args.I(0);
      pendingCustomEvent_ = n >= 10001 && n <= 99999 ? n : 0;
    }
    return Status::Ok;
  }

  WaitSpec spec;
  spec.events = command->events;
  if (command->takesCustomEvent && pendingCustomEvent_ != 0) {
    spec.events = {pendingCustomEvent_};
    pendingCustomEvent_ = 0;
  }
  spec.transfer = command->kind == Kind::Transfer;
  spec.upload = spec.transfer && std::string(command->exportName) != "SGA_DownLoadFile";
  if (spec.upload && command->fileArg >= 0 && static_cast<std::size_t>(command->fileArg) < rest.size()) {
    spec.uploadBytes = FileSize(rest[static_cast<std::size_t>(command->fileArg)].text);
  }
  spec.timeout = options_.timeout;
  spec.out = stdout;
  spec.terminal = terminal_;

  const int result = command->call(args, &note);
  if (result != 0) {
    std::printf("%s returned %d (%s)\n", command->exportName, result, ResultMeaning(*command, result));
    std::fflush(stdout);
    return Status::Failed;
  }
  const WaitResult waited = WaitForAnswer(spec);
  switch (waited.end) {
    case WaitEnd::Answer: {
      // The stop may have been asked for just after the transfer ended; it
      // must not linger and abort the next transfer.
      if (waited.stopRequested) SGA_StopDown(0);
      ShownAnswer shown;
      std::fputs(FormatOutcome(waited.outcome, &shown).c_str(), stdout);
      std::fflush(stdout);
      return waited.outcome.code != 0 || shown.reportsError ? Status::Failed : Status::Ok;
    }
    case WaitEnd::Timeout: {
      const double seconds = static_cast<double>(options_.timeout.count()) / 1000.0;
      std::printf("no answer for event %d within %g s\n", spec.events.front(), seconds);
      std::fflush(stdout);
      return Status::Failed;
    }
    case WaitEnd::Interrupted:
      std::printf("interrupted: stopped waiting for event %d\n", spec.events.front());
      std::fflush(stdout);
      return Status::Interrupted;
  }
  return Status::Failed;
}

int Runner::RunScript(std::FILE* in, const std::string& name) {
  bool failed = false;
  char* raw = nullptr;
  std::size_t capacity = 0;
  int lineNumber = 0;
  for (;;) {
    if (TakeInterrupt()) {
      failed = true;
      break;
    }
    const ssize_t n = ::getline(&raw, &capacity, in);
    if (n < 0) break;
    ++lineNumber;
    std::string text(raw, static_cast<std::size_t>(n));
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
    Status status = SplitLine(command, &words, &error) ? Execute(words) : Fail(error);
    if (status == Status::Quit) break;
    if (status == Status::Interrupted) {
      failed = true;
      break;
    }
    if (status == Status::Failed) {
      if (ignoreFailure) {
        std::printf("(failure ignored)\n");
        std::fflush(stdout);
        continue;
      }
      failed = true;
      if (!options_.keepGoing) break;
    }
  }
  std::free(raw);
  location_.clear();
  return failed ? 1 : 0;
}

int Runner::RunShell() {
  const bool interactive = ::isatty(STDIN_FILENO) == 1;
  LineReader reader(STDIN_FILENO);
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
    const Status status = SplitLine(command, &words, &error) ? Execute(words) : Fail(error);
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
