/*
 * Implements the system services on POSIX calls, with GNU extensions for diverting standard error
 * and for locating the loaded library. Most functions are independent wrappers that report failure
 * through their return value, some with a text in *error. Two keep something for the rest of the
 * process: InstallInterruptHandler sets the callback that OnSigint reads, and DivertStandardError
 * replaces the global stderr with a stream that forwards to a sink.
 */
#include <dlfcn.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system.h"

namespace sgacli::sys {

namespace {
// A signal handler receives no context pointer, so the callback has to be reachable from a global.
void (*g_onInterrupt)() = nullptr;
extern "C" void OnSigint(int) {
  if (g_onInterrupt != nullptr) g_onInterrupt();
}
}  // namespace

const char* TempFolderVariable() { return "TMPDIR"; }

bool SetEnv(const char* name, const std::string& value, bool overwrite) {
  return ::setenv(name, value.c_str(), overwrite ? 1 : 0) == 0;
}

bool MakeOwnFolder(const std::string& path, std::string* error) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// realpath resolves symbolic links and needs the path to exist, so a missing file is reported here
// as an error.
std::string AbsolutePath(const std::string& path, std::string* error) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return std::string();
  }
  return resolved;
}

bool IsFolder(const std::string& path) {
  // stat follows symbolic links, so a link to a folder counts as a folder; the same holds for
  // IsFile and FileSize.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

double FileSize(const std::string& path) {
  struct stat info {};
  // A size of 0 means either an empty file or one that could not be examined.
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<double>(info.st_size);
}

std::string MakeUniqueFolder(const std::string& base, std::string* error) {
  std::string pattern = base.empty() ? "/tmp" : base;
  if (pattern.back() != '/') pattern += '/';
  pattern += "sga-cli-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
  // terminator; pattern stays as it was for the error message.
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  if (::mkdtemp(folder.data()) == nullptr) {
    *error = "cannot create a private folder " + pattern + ": " + std::strerror(errno);
    return std::string();
  }
  return folder.data();
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

// rmdir removes only an empty folder, so its files have to go first.
void RemoveFolder(const std::string& path) { ::rmdir(path.c_str()); }

// The library reads file names from the registry in its ANSI code page
// (SGA_ANSI_CODEPAGE, CP936 by default).
bool ToAnsiCodePage(const std::string& utf8, std::string* ansi) {
  const char* page = std::getenv("SGA_ANSI_CODEPAGE");
  // A variable that is set but empty counts as unset.
  if (page == nullptr || page[0] == '\0') page = "CP936";
  iconv_t cd = ::iconv_open(page, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Room for four output bytes per input byte plus some spare: a three-byte UTF-8 character gets
  // 28 bytes here. Should it still not fit, iconv fails and so does the function, rather than
  // cutting the text.
  std::vector<char> out(utf8.size() * 4 + 16);
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || inLeft != 0) return false;
  // outLeft is what iconv did not use, so the difference is the converted length.
  ansi->assign(out.data(), out.size() - outLeft);
  return true;
}

bool HasRegistryFile() { return true; }

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::FILE* DivertStandardError(void (*sink)(void* context, const char* data, std::size_t size), void* context) {
  struct Sink {
    void (*write)(void*, const char*, std::size_t);
    void* context;
  };
  // Lives as long as the process: library threads write until the end.
  Sink* target = new Sink{sink, context};
  cookie_io_functions_t functions{};
  // Reports the full size as written whatever the sink does, so the stream never enters an error
  // state or retries.
  functions.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
    const Sink* to = static_cast<const Sink*>(cookie);
    to->write(to->context, data, size);
    return static_cast<ssize_t>(size);
  };
  std::FILE* diverted = ::fopencookie(target, "w", functions);
  if (diverted == nullptr) {
    // No stream took over the target, so it is freed here and stderr is left untouched.
    delete target;
    return nullptr;
  }
  // Each write is handed on at once, as standard error is.
  std::setvbuf(diverted, nullptr, _IONBF, 0);
  // Saved before the replacement below, since this is the caller's only way to the real standard
  // error.
  std::FILE* original = stderr;
  // The GNU C library's stderr is a plain variable that the library's
  // writers read at every call.
  stderr = diverted;
  return original;
}

void InstallInterruptHandler(void (*onInterrupt)()) {
  // Set before sigaction, so the handler finds its callback from the first signal on.
  g_onInterrupt = onInterrupt;
  struct sigaction action {};
  action.sa_handler = &OnSigint;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART, a blocking call such as a terminal read returns with EINTR on Ctrl-C
  // instead of resuming.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

bool LoadedLibrary(const void* address, std::string* path, std::string* version) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
  // The file itself, not the soname link that led to it.
  char* real = ::realpath(info.dli_fname, nullptr);
  *path = real != nullptr ? real : info.dli_fname;
  std::free(real);
  const std::size_t slash = path->rfind('/');
  const std::string name = path->substr(slash == std::string::npos ? 0 : slash + 1);
  // For "libsga.so.1.0.0" the match is at 6, and the text from 10 on is "1.0.0". A name without
  // ".so." gives false, though *path is already filled in.
  const std::size_t so = name.find(".so.");
  if (so == std::string::npos) return false;
  *version = name.substr(so + 4);
  return !version->empty();
}

}  // namespace sgacli::sys
