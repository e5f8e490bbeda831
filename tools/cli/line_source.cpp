#include "line_source.h"

#include <dirent.h>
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

// Reads the one byte that WaitReadable saw, without waiting: Ctrl-C makes
// the terminal drop the bytes it holds, so the byte may be gone, and a read
// that waited would then wait for the next key with the Ctrl-C unseen.
ssize_t ReadWaitingByte(int fd, char* byte) {
  const int flags = ::fcntl(fd, F_GETFL);
  const bool toggle = flags >= 0 && (flags & O_NONBLOCK) == 0;
  if (toggle) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const ssize_t n = ::read(fd, byte, 1);
  const int error = errno;
  if (toggle) ::fcntl(fd, F_SETFL, flags);
  errno = error;
  return n;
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

// The word the cursor is in, as the shell will read it.
struct WordAtCursor {
  std::size_t index = 0;   // 0: the command's name
  std::string first;       // the command's name, when index > 0
  std::string text;        // the word so far, quotes and escapes taken off
  bool quoted = false;     // the cursor is inside double quotes
  bool plain = true;       // no ${NAME} in it (only plain text is completed)
};

// Reads the line before the cursor the way SplitLine will: blanks between
// words, double quotes and backslash escapes.
WordAtCursor FindWordAtCursor(const std::string& before) {
  WordAtCursor word;
  std::size_t start = before.find_first_not_of(" \t");
  if (start == std::string::npos) return word;
  if (before[start] == '-') ++start;  // a line allowed to fail
  bool inWord = false;
  for (std::size_t i = start; i < before.size(); ++i) {
    const char c = before[i];
    if (!word.quoted && (c == ' ' || c == '\t')) {
      if (inWord) {
        if (word.index == 0) word.first = word.text;
        ++word.index;
        word.text.clear();
        word.plain = true;
        inWord = false;
      }
      continue;
    }
    inWord = true;
    if (c == '\\' && i + 1 < before.size()) {
      word.text += before[++i];
    } else if (c == '"') {
      word.quoted = !word.quoted;
    } else {
      if (c == '$' && i + 1 < before.size() && before[i + 1] == '{') word.plain = false;
      word.text += c;
    }
  }
  return word;
}

// Text to insert so that the shell reads it back as it is.
std::string Escaped(const std::string& text, bool quoted) {
  std::string out;
  for (const char c : text) {
    const bool special = c == '"' || c == '\\' || c == '$' || (!quoted && (c == ' ' || c == '\t'));
    if (special) out += '\\';
    out += c;
  }
  return out;
}

// The entries of the folder of partial that start with its last part; a
// folder's name ends in "/". Hidden entries only when asked for with ".".
std::set<std::string> MatchingPaths(const std::string& partial, std::string* base) {
  const std::size_t slash = partial.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : partial.substr(0, slash + 1);
  *base = slash == std::string::npos ? partial : partial.substr(slash + 1);
  std::set<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name[0] == '.' && (base->empty() || (*base)[0] != '.')) continue;
    if (name.compare(0, base->size(), *base) != 0) continue;
    struct stat info {};
    const bool isFolder = ::stat((folder + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    names.insert(isFolder ? name + "/" : name);
  }
  ::closedir(dir);
  return names;
}

std::string CommonPrefix(const std::set<std::string>& names) {
  std::string common = *names.begin();
  for (const std::string& name : names) {
    std::size_t k = 0;
    while (k < common.size() && k < name.size() && common[k] == name[k]) ++k;
    common.resize(k);
  }
  return common;
}

class EditLineSource : public LineSource {
 public:
  EditLineSource(std::FILE* promptTo, std::FILE* errorsTo) : out_(promptTo) {
    history_ = ::history_init();
    HistEvent event;
    ::history(history_, &event, H_SETSIZE, kHistoryEntries);
    ::history(history_, &event, H_SETUNIQUE, 1);
    editor_ = ::el_init("sga", stdin, promptTo, errorsTo);
    ::el_set(editor_, EL_CLIENTDATA, this);
    ::el_set(editor_, EL_EDITOR, "emacs");
    ::el_set(editor_, EL_SIGNAL, 0);  // Ctrl-C is the process's handler's
    ::el_set(editor_, EL_PROMPT, &EditLineSource::Prompt);
    ::el_set(editor_, EL_HIST, ::history, history_);
    ::el_set(editor_, EL_GETCFN, &EditLineSource::ReadChar);
    ::el_set(editor_, EL_ADDFN, "sga-complete", "complete a command name or a file path", &EditLineSource::Complete);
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
      const ssize_t n = ReadWaitingByte(STDIN_FILENO, &byte);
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
  // leading "-"), or a file path where the command takes one; lists what
  // fits when there is more than one.
  static unsigned char Complete(EditLine* editor, int) {
    EditLineSource* self = Self(editor);
    const LineInfo* info = ::el_line(editor);
    const WordAtCursor word = FindWordAtCursor(std::string(info->buffer, info->cursor));
    if (!word.plain) return CC_ERROR;
    std::set<std::string> names;
    std::string typed = word.text;
    const bool path = word.index > 0;
    if (!path) {
      for (const std::string& name : AllCommandNames()) {
        if (name.rfind(typed, 0) == 0) names.insert(name);
      }
    } else if (TakesPath(word.first, word.index - 1)) {
      names = MatchingPaths(word.text, &typed);
    }
    if (names.empty()) return CC_ERROR;
    const std::string common = CommonPrefix(names);
    if (names.size() == 1) {
      std::string rest = Escaped(common.substr(typed.size()), word.quoted);
      // A folder goes on; a whole name ends the word.
      if (common.back() != '/') rest += word.quoted ? "\" " : " ";
      ::el_insertstr(editor, rest.c_str());
      return CC_REFRESH;
    }
    if (common.size() > typed.size()) {
      ::el_insertstr(editor, Escaped(common.substr(typed.size()), word.quoted).c_str());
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

std::unique_ptr<LineSource> OpenLineSource(std::FILE* promptTo, std::FILE* errorsTo) {
  if (::isatty(STDIN_FILENO) != 1) return std::make_unique<PlainLineSource>();
  // libedit reads characters in the locale's encoding; without one set,
  // take UTF-8, which is what sga's commands are written in.
  const char* locale = std::setlocale(LC_CTYPE, "");
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  return std::make_unique<EditLineSource>(promptTo, errorsTo);
}

}  // namespace sgacli
