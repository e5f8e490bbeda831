#include "line_source.h"

#include <fcntl.h>
#include <histedit.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <fstream>
#include <set>
#include <vector>

#include "commands.h"
#include "waiting.h"

namespace sgacli {

namespace {

constexpr int kHistoryEntries = 1000;
constexpr std::chrono::milliseconds kPollInterval(100);

// Waits until fd can be read or Ctrl-C was pressed: a signal may be taken
// by any thread of the process, so a blocking read cannot be relied on to
// be interrupted. True when there is something to read.
bool WaitReadable(int fd, bool* interrupted) {
  for (;;) {
    if (TakeInterrupt()) {
      *interrupted = true;
      return false;
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(kPollInterval.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read reports it
  }
}

// Commands whose arguments are credentials: their lines stay out of the
// history file.
bool CarriesSecret(const std::string& name) {
  const Command* command = FindCommand(name);
  return command != nullptr && command->carriesSecret;
}

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  return false;
}

// Creates the folders of path that are missing, each 0700.
bool MakeParents(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (!MakeFolder(path.substr(0, slash))) return false;
  }
  return true;
}

class PlainLineSource : public LineSource {
 public:
  Result Next(std::string* line) override {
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
      bool interrupted = false;
      if (!WaitReadable(STDIN_FILENO, &interrupted)) {
        // Ctrl-C ends a shell that reads from a pipe or file.
        ended_ = true;
        buffer_.clear();
        return Result::End;
      }
      char chunk[4096];
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        ended_ = true;
        continue;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void Remember(const std::string&, const std::string&) override {}

 private:
  std::string buffer_;
  bool ended_ = false;
};

class EditLineSource : public LineSource {
 public:
  explicit EditLineSource(std::FILE* promptTo) : out_(promptTo) {
    history_ = ::history_init();
    HistEvent event;
    ::history(history_, &event, H_SETSIZE, kHistoryEntries);
    ::history(history_, &event, H_SETUNIQUE, 1);
    editor_ = ::el_init("sga", stdin, promptTo, stderr);
    ::el_set(editor_, EL_CLIENTDATA, this);
    ::el_set(editor_, EL_EDITOR, "emacs");
    ::el_set(editor_, EL_SIGNAL, 0);  // Ctrl-C is the process's handler's
    ::el_set(editor_, EL_PROMPT, &EditLineSource::Prompt);
    ::el_set(editor_, EL_HIST, ::history, history_);
    ::el_set(editor_, EL_GETCFN, &EditLineSource::ReadChar);
    ::el_set(editor_, EL_ADDFN, "sga-complete", "complete a command name", &EditLineSource::Complete);
    ::el_set(editor_, EL_BIND, "^I", "sga-complete", nullptr);
    ::el_source(editor_, nullptr);  // the user's ~/.editrc
    historyPath_ = HistoryFilePath();
    LoadHistory();
  }

  ~EditLineSource() override {
    ::el_end(editor_);
    ::history_end(history_);
  }

  Result Next(std::string* line) override {
    interrupted_ = false;
    int count = 0;
    const char* got = ::el_gets(editor_, &count);
    if (interrupted_) {
      ::el_reset(editor_);  // drops what was typed
      std::fputs("^C\n", out_);
      std::fflush(out_);
      return Result::Interrupted;
    }
    if (got == nullptr || count <= 0) {
      std::fputs("\n", out_);
      std::fflush(out_);
      return Result::End;
    }
    *line = std::string(got, static_cast<std::size_t>(count));
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return Result::Line;
  }

  void Remember(const std::string& line, const std::string& command) override {
    if (line.find_first_not_of(" \t") == std::string::npos) return;
    HistEvent event;
    ::history(history_, &event, H_ENTER, line.c_str());
    if (historyPath_.empty() || CarriesSecret(command)) return;
    const int fd = ::open(historyPath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string entry = line + "\n";
    const ssize_t written = ::write(fd, entry.data(), entry.size());
    (void)written;  // a history line that cannot be kept is not an error
    ::close(fd);
  }

 private:
  static char* Prompt(EditLine*) {
    static char prompt[] = "sga> ";
    return prompt;
  }

  static EditLineSource* Self(EditLine* editor) {
    void* data = nullptr;
    ::el_get(editor, EL_CLIENTDATA, &data);
    return static_cast<EditLineSource*>(data);
  }

  // libedit's character reader, replaced to watch for Ctrl-C: it reads the
  // bytes of one character in the locale's encoding.
  static int ReadChar(EditLine* editor, wchar_t* out) {
    EditLineSource* self = Self(editor);
    std::mbstate_t state{};
    for (;;) {
      bool interrupted = false;
      if (!WaitReadable(STDIN_FILENO, &interrupted)) {
        self->interrupted_ = true;
        errno = EINTR;
        return -1;
      }
      char byte = 0;
      const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return n == 0 ? 0 : -1;
      const std::size_t used = std::mbrtowc(out, &byte, 1, &state);
      if (used == static_cast<std::size_t>(-2)) continue;  // more bytes to come
      if (used == static_cast<std::size_t>(-1)) {
        *out = L'?';
        return 1;
      }
      return 1;
    }
  }

  // Tab: completes the command name at the start of the line (after a
  // leading "-"), or lists the names that fit.
  static unsigned char Complete(EditLine* editor, int) {
    EditLineSource* self = Self(editor);
    const LineInfo* info = ::el_line(editor);
    const std::string before(info->buffer, info->cursor);
    std::size_t start = before.find_first_not_of(" \t");
    if (start == std::string::npos) start = before.size();
    if (start < before.size() && before[start] == '-') ++start;
    const std::string typed = before.substr(start);
    if (typed.find_first_of(" \t") != std::string::npos) return CC_ERROR;
    std::set<std::string> names;
    for (const Command& command : Commands()) {
      if (command.name.rfind(typed, 0) == 0) names.insert(command.name);
      if (!command.alias.empty() && command.alias.rfind(typed, 0) == 0) names.insert(command.alias);
    }
    for (const char* builtin : {"let", "check-file", "help", "quit", "exit"}) {
      if (std::string(builtin).rfind(typed, 0) == 0) names.insert(builtin);
    }
    if (names.empty()) return CC_ERROR;
    std::string common = *names.begin();
    for (const std::string& name : names) {
      std::size_t k = 0;
      while (k < common.size() && k < name.size() && common[k] == name[k]) ++k;
      common.resize(k);
    }
    if (names.size() == 1) {
      ::el_insertstr(editor, (common.substr(typed.size()) + " ").c_str());
      return CC_REFRESH;
    }
    if (common.size() > typed.size()) {
      ::el_insertstr(editor, common.substr(typed.size()).c_str());
      return CC_REFRESH;
    }
    std::string list = "\n";
    for (const std::string& name : names) list += name + "  ";
    list += "\n";
    std::fputs(list.c_str(), self->out_);
    std::fflush(self->out_);
    return CC_REDISPLAY;
  }

  void LoadHistory() {
    if (historyPath_.empty()) return;
    if (!MakeParents(historyPath_)) {
      historyPath_.clear();
      return;
    }
    std::ifstream in(historyPath_);
    std::deque<std::string> lines;
    std::string line;
    std::size_t total = 0;
    while (std::getline(in, line)) {
      ++total;
      lines.push_back(line);
      if (lines.size() > static_cast<std::size_t>(kHistoryEntries)) lines.pop_front();
    }
    HistEvent event;
    for (const std::string& entry : lines) ::history(history_, &event, H_ENTER, entry.c_str());
    // Keep the file from growing without end: rewrite it with the entries
    // kept once it holds twice as many.
    if (total > 2 * static_cast<std::size_t>(kHistoryEntries)) {
      const std::string temporary = historyPath_ + ".new";
      const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) return;
      std::string text;
      for (const std::string& entry : lines) text += entry + "\n";
      const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::close(fd);
      if (!ok || ::rename(temporary.c_str(), historyPath_.c_str()) != 0) ::unlink(temporary.c_str());
    }
  }

  std::FILE* out_;
  EditLine* editor_ = nullptr;
  History* history_ = nullptr;
  std::string historyPath_;
  bool interrupted_ = false;
};

}  // namespace

std::string HistoryFilePath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/sga/history";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/sga/history";
  return std::string();
}

std::unique_ptr<LineSource> OpenLineSource(std::FILE* promptTo) {
  if (::isatty(STDIN_FILENO) != 1) return std::make_unique<PlainLineSource>();
  // libedit reads characters in the locale's encoding; without one set,
  // take UTF-8, which is what sga's commands are written in.
  const char* locale = std::setlocale(LC_CTYPE, "");
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  return std::make_unique<EditLineSource>(promptTo);
}

}  // namespace sgacli
