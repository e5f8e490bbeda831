// What the library reads from the environment when it starts, set up before
// the first SGA_ call: its temporary folder, the INI file it uses and the
// HTTP trace.
#pragma once

#include <string>

namespace sgacli {

struct EnvironmentOptions {
  std::string tmpdir;  // --tmpdir: the library's temporary folder
  std::string ini;     // --ini: the INI file of server addresses
  bool trace = false;  // the library traces HTTP to standard error (where sga reads it, or --trace)
};

class Environment {
 public:
  // Sets TMPDIR, SGA_HTTP_TRACE and, for --ini, SGA_REGISTRY_FILE to a
  // private registry file naming the INI file. False with *error when an
  // option cannot be honoured.
  bool Prepare(const EnvironmentOptions& options, std::string* error);
  // The library has read the registry file (it does so once, when its
  // first exported function runs): the private copy can go.
  void LibraryStarted();
  ~Environment();

 private:
  std::string privateFolder_;
  std::string registryFile_;
};

}  // namespace sgacli
