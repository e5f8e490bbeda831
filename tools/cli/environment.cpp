/*
 * Turns command-line options into environment variables and, for an INI file, writes a short-lived
 * registry file that names it. Prepare takes the options one after the other and stops at the
 * first that fails; variables set by then stay set. The paths of the private folder and file are
 * kept in members so that LibraryStarted can remove both. The destructor calls it too, which also
 * covers a Prepare that failed midway.
 */
#include "environment.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "system.h"

namespace sgacli {

bool Environment::Prepare(const EnvironmentOptions& options, std::string* error) {
  if (options.trace) {
    sys::SetEnv("SGA_HTTP_TRACE", "1", true);
  } else {
    // Where sga cannot read the trace the library writes it to standard
    // error unless told not to; the command's own output is what a user of
    // sga wants to read.
    sys::SetEnv("SGA_HTTP_TRACE", "0", false);
  }

  if (!options.tmpdir.empty()) {
    if (!sys::MakeOwnFolder(options.tmpdir, error)) {
      *error = "--tmpdir " + *error;
      return false;
    }
    const std::string folder = sys::AbsolutePath(options.tmpdir, error);
    if (folder.empty()) return false;
    if (!sys::IsFolder(folder)) {
      *error = "--tmpdir " + folder + " is not a folder";
      return false;
    }
    sys::SetEnv(sys::TempFolderVariable(), folder, true);
  }

  if (!options.ini.empty()) {
    if (!sys::HasRegistryFile()) {
      *error = "--ini: the library finds its INI file through the registry value KSOpenAPIPath or in the "
               "temporary folder (see --tmpdir)";
      return false;
    }
    const std::string ini = sys::AbsolutePath(options.ini, error);
    if (ini.empty()) {
      *error = "--ini " + *error + " (create the file first; it may be empty)";
      return false;
    }
    if (!sys::IsFile(ini)) {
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
    if (!sys::ToAnsiCodePage(ini, &ansi)) {
      *error = "--ini " + ini + ": the path has characters the ANSI code page lacks";
      return false;
    }
    // Counted after the conversion, because a character's length depends on the encoding: é takes
    // two bytes in UTF-8 but one in Windows-1252. 259 bytes pass, 260 do not.
    if (ansi.size() >= 260) {
      *error = "--ini " + ini + ": the path is longer than the library accepts (259 bytes)";
      return false;
    }
    // Read only now, so that a folder just set by --tmpdir holds the private folder as well.
    const char* base = std::getenv(sys::TempFolderVariable());
    privateFolder_ = sys::MakeUniqueFolder(base != nullptr ? base : "", error);
    if (privateFolder_.empty()) return false;
    registryFile_ = privateFolder_ + "/registry.ini";
    const std::string content = "[HKEY_LOCAL_MACHINE\\Software\\Norvanta\\Setting]\nKSOpenAPIPath=" + ansi + "\n";
    std::FILE* file = std::fopen(registryFile_.c_str(), "wb");
    bool written = false;
    if (file != nullptr) {
      written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
      // fclose stands first so that the file is closed even after a short write; its result counts
      // because buffered bytes may fail only then.
      written = std::fclose(file) == 0 && written;
    }
    if (!written) {
      *error = "cannot write " + registryFile_;
      return false;
    }
    sys::SetEnv("SGA_REGISTRY_FILE", registryFile_, true);
  }
  return true;
}

void Environment::LibraryStarted() {
  // The file goes before the folder that holds it. Clearing both names leaves a second call, such
  // as the destructor's, nothing to remove.
  if (!registryFile_.empty()) sys::RemoveFile(registryFile_);
  if (!privateFolder_.empty()) sys::RemoveFolder(privateFolder_);
  registryFile_.clear();
  privateFolder_.clear();
}

Environment::~Environment() { LibraryStarted(); }

}  // namespace sgacli
