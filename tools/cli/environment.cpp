#include "environment.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sgacli {

namespace {

std::string Absolute(const std::string& path, std::string* error) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return std::string();
  }
  return resolved;
}

// The library reads file names from the registry in its ANSI code page
// (SGA_ANSI_CODEPAGE, CP936 by default), so the INI path is written in it.
bool ToAnsiCodePage(const std::string& utf8, std::string* ansi) {
  const char* page = std::getenv("SGA_ANSI_CODEPAGE");
  if (page == nullptr || page[0] == '\0') page = "CP936";
  iconv_t cd = ::iconv_open(page, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> out(utf8.size() * 4 + 16);
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || inLeft != 0) return false;
  ansi->assign(out.data(), out.size() - outLeft);
  return true;
}

}  // namespace

bool Environment::Prepare(const EnvironmentOptions& options, std::string* error) {
  if (options.trace) {
    ::setenv("SGA_HTTP_TRACE", "1", 1);
  } else {
    // The library traces HTTP to standard error unless told not to; the
    // command's own output is what a user of sga wants to read.
    ::setenv("SGA_HTTP_TRACE", "0", 0);
  }

  if (!options.tmpdir.empty()) {
    if (::mkdir(options.tmpdir.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "--tmpdir " + options.tmpdir + ": " + std::strerror(errno);
      return false;
    }
    const std::string folder = Absolute(options.tmpdir, error);
    if (folder.empty()) return false;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      *error = "--tmpdir " + folder + " is not a folder";
      return false;
    }
    ::setenv("TMPDIR", folder.c_str(), 1);
  }

  if (!options.ini.empty()) {
    const std::string ini = Absolute(options.ini, error);
    if (ini.empty()) {
      *error = "--ini " + *error + " (create the file first; it may be empty)";
      return false;
    }
    struct stat info {};
    if (::stat(ini.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      *error = "--ini " + ini + " is not a file";
      return false;
    }
    // The registry file is an INI file itself: a line break would end the
    // value and blanks around it would be trimmed off.
    if (ini.find_first_of("\r\n") != std::string::npos || ini.back() == ' ' || ini.back() == '\t') {
      *error = "--ini " + ini + ": the path cannot be named in the registry file";
      return false;
    }
    std::string ansi;
    if (!ToAnsiCodePage(ini, &ansi)) {
      *error = "--ini " + ini + ": the path has characters the ANSI code page lacks";
      return false;
    }
    if (ansi.size() >= 260) {
      *error = "--ini " + ini + ": the path is longer than the library accepts (259 bytes)";
      return false;
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp");
    if (pattern.back() != '/') pattern += '/';
    pattern += "sga-cli-XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (::mkdtemp(folder.data()) == nullptr) {
      *error = "cannot create a private folder " + pattern + ": " + std::strerror(errno);
      return false;
    }
    privateFolder_ = folder.data();
    registryFile_ = privateFolder_ + "/registry.ini";
    const std::string content = "[HKEY_LOCAL_MACHINE\\Software\\Norvanta\\Setting]\nKSOpenAPIPath=" + ansi + "\n";
    std::FILE* file = std::fopen(registryFile_.c_str(), "wb");
    bool written = false;
    if (file != nullptr) {
      written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
      written = std::fclose(file) == 0 && written;
    }
    if (!written) {
      *error = "cannot write " + registryFile_;
      return false;
    }
    ::setenv("SGA_REGISTRY_FILE", registryFile_.c_str(), 1);
  }
  return true;
}

void Environment::LibraryStarted() {
  if (!registryFile_.empty()) ::unlink(registryFile_.c_str());
  if (!privateFolder_.empty()) ::rmdir(privateFolder_.c_str());
  registryFile_.clear();
  privateFolder_.clear();
}

Environment::~Environment() { LibraryStarted(); }

}  // namespace sgacli
