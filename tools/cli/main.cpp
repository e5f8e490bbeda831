// sga: drives the library's exported functions from a shell, all in one
// process, so that a session (init, login, then anything) holds together.
//
//   sga [OPTIONS] run FILE | shell | help [COMMAND] | COMMAND ARGS...

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arguments.h"
#include "environment.h"
#include "mailbox.h"
#include "runner.h"
#include "system.h"
#include "sga.h"
#include "waiting.h"

namespace {

const char kUsage[] =
    "usage: sga [OPTIONS] run FILE     run the commands of FILE (\"-\": standard input)\n"
    "       sga [OPTIONS] shell        read commands at the prompt \"sga> \"\n"
    "       sga [OPTIONS] COMMAND ARGS...\n"
    "       sga help [COMMAND]\n"
    "\n"
    "options:\n"
    "  --timeout SECONDS  wait this long for each answer (default 30); a file\n"
    "                     transfer counts from the last bytes it moved\n"
    "  --keep-going       a script goes on after a failed command\n"
    "  --summary          sga run ends with a table of the commands it ran: line,\n"
    "                     command, event, error code, the answer's errCode (or\n"
    "                     the export's result), ok or FAILED, and a note\n"
    "  --var NAME=VALUE   set the script variable NAME (used as ${NAME}); may be\n"
    "                     given more than once\n"
    "  --trace            let the library trace HTTP to standard error\n"
    "                     (otherwise SGA_HTTP_TRACE is 0 unless already set)\n"
    "  --tmpdir DIR       the library's temporary folder (TMPDIR; created when\n"
    "                     missing): hourly log, cookie file curlpost.cookie,\n"
    "                     copies of refused documents, and the INI file\n"
    "                     KsOpenApi.ini when no registry value names another\n"
    "  --ini FILE         use FILE (it must exist, and may be empty) as the INI\n"
    "                     file of server addresses: sga writes a registry file\n"
    "                     naming it (KSOpenAPIPath) in a private folder, points\n"
    "                     SGA_REGISTRY_FILE at it, and removes it once the\n"
    "                     library has read it. Discovery (init) writes the\n"
    "                     addresses it learns back into FILE.\n"
    "\n"
    "Scripts: one command per line; blank lines and lines starting with \"#\" are\n"
    "skipped. Words are split at blanks; double quotes group words (\"\" is an\n"
    "empty text) and a backslash takes the next character as it is. A bare null\n"
    "passes a null pointer (\"null\" passes the text). A script stops at the first\n"
    "failure (a result other than 0, an error code other than 0, an answer whose\n"
    "errCode is not 0, or no answer in time) unless --keep-going is given or the\n"
    "line starts with \"-\". The exit status is 0 when every command succeeded.\n"
    "\n"
    "Variables: \"let NAME = PATH\" takes a member of the last answer (e.g.\n"
    "\"let DOC = docId\" after send-file, \"let SEAL = seals.0.sealId\"), and\n"
    "${NAME} in a later line, quoted or not, is replaced by its value before the\n"
    "line runs; the value stays one word. \"\\${\" keeps the two characters.\n"
    "check-file compares a downloaded file with the file it came from.\n"
    "\n"
    "sga registers its own result callback (SGA_SetCallback) and progress\n"
    "callback (SGA_setDownCallBack). Ctrl-C during a file transfer calls\n"
    "SGA_StopDown(1); a second Ctrl-C, or one during any other wait, stops\n"
    "waiting. Ctrl-C at the prompt ends the shell.\n"
    "\n"
    "commands:\n";

void PrintUsage(std::FILE* to) {
  std::fputs(kUsage, to);
  std::fputs(sgacli::CommandListText().c_str(), to);
}

void InstallInterruptHandler() { sgacli::sys::InstallInterruptHandler(&sgacli::NoteInterrupt); }

// Ends the process without running static destructors: the library's
// workers of requests that timed out may still be running.
[[noreturn]] void Finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  sgacli::EnvironmentOptions envOptions;
  sgacli::RunOptions runOptions;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) break;
    const bool hasValue = i + 1 < argc;
    if (arg == "--keep-going") {
      runOptions.keepGoing = true;
    } else if (arg == "--trace") {
      envOptions.trace = true;
    } else if (arg == "--help") {
      PrintUsage(stdout);
      Finish(0);
    } else if (arg == "--timeout" && hasValue) {
      double seconds = 0;
      if (!sgacli::ParseDouble(argv[++i], &seconds) || seconds <= 0 || seconds > 86400.0 * 365) {
        std::fprintf(stderr, "sga: --timeout needs a number of seconds above 0, not '%s'\n", argv[i]);
        Finish(1);
      }
      runOptions.timeout = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0)));
    } else if (arg == "--summary") {
      runOptions.summary = true;
    } else if (arg == "--var" && hasValue) {
      const std::string assignment = argv[++i];
      const std::size_t eq = assignment.find('=');
      const std::string name = assignment.substr(0, eq);
      if (eq == std::string::npos || !sgacli::IsVariableName(name)) {
        std::fprintf(stderr, "sga: --var needs NAME=VALUE with a name of letters, digits and _, not '%s'\n",
                     assignment.c_str());
        Finish(1);
      }
      runOptions.variables[name] = assignment.substr(eq + 1);
    } else if (arg == "--tmpdir" && hasValue) {
      envOptions.tmpdir = argv[++i];
    } else if (arg == "--ini" && hasValue) {
      envOptions.ini = argv[++i];
    } else {
      std::fprintf(stderr, "sga: unknown option or missing value: %s\n\n", arg.c_str());
      PrintUsage(stderr);
      Finish(1);
    }
  }
  if (i >= argc) {
    PrintUsage(stderr);
    Finish(1);
  }
  const std::string mode = argv[i];
  if (mode == "help" || mode == "-h") {
    if (i + 1 >= argc) {
      PrintUsage(stdout);
      Finish(0);
    }
  }
  if (mode == "run" && i + 1 >= argc) {
    std::fprintf(stderr, "sga: run needs a script file\n");
    Finish(1);
  }

  sgacli::Environment environment;
  std::string error;
  if (!environment.Prepare(envOptions, &error)) {
    std::fprintf(stderr, "sga: %s\n", error.c_str());
    Finish(1);
  }
  // The first exported call constructs the library's manager, which reads
  // the environment prepared above.
  int callbackId = 0;
  SGA_SetCallback(&sgacli::Mailbox::OnResult, &callbackId, 0, 0);
  SGA_setDownCallBack(&sgacli::Mailbox::OnProgress);
  environment.LibraryStarted();
  InstallInterruptHandler();

  sgacli::Runner runner(runOptions);
  int status = 1;
  if (mode == "run") {
    const std::string path = argv[i + 1];
    std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
      std::fprintf(stderr, "sga: %s: %s\n", path.c_str(), std::strerror(errno));
      Finish(1);
    }
    status = runner.RunScript(in, path);
  } else if (mode == "shell") {
    status = runner.RunShell();
  } else {
    status = runner.RunOne(std::vector<std::string>(argv + i, argv + argc));
  }
  Finish(status);
}
