// sga: drives the library's exported functions from a shell, all in one
// process, so that a session (init, login, then anything) holds together.
//
//   sga [OPTIONS] run FILE | shell | help [COMMAND] | COMMAND ARGS...
//
// Exit status: 0 every command succeeded, 1 a command failed, 2 the command
// line is wrong, 130 interrupted (Ctrl-C, a stopped transfer included).
#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arguments.h"
#include "callback_slots.h"
#include "commands.h"
#include "environment.h"
#include "mailbox.h"
#include "runner.h"
#include "system.h"
#include "sga.h"
#include "trace_watch.h"
#include "waiting.h"

namespace {

// sga's own version, then the version of the library file it loaded (the 48
// exports have no version query; the file's soname version or version
// resource says it).
void PrintVersion() {
  std::printf("sga %s\n", SGA_VERSION_STRING);
  std::string path;
  std::string version;
  const bool known = sgacli::sys::LoadedLibrary(reinterpret_cast<const void*>(&SGA_IsLogin), &path, &version);
  if (known) {
    std::printf("libsga %s (%s)\n", version.c_str(), path.c_str());
  } else {
    std::printf("libsga version unknown (%s)\n", path.empty() ? "library file not found" : path.c_str());
  }
}

const char kUsage[] =
    "usage: sga [OPTIONS] run FILE     run the commands of FILE (\"-\": standard input)\n"
    "       sga [OPTIONS] shell        read commands at the prompt \"sga> \"\n"
    "       sga [OPTIONS] COMMAND ARGS...\n"
    "       sga help [COMMAND | codes]\n"
    "\n"
    "options (\"--opt=value\" or \"--opt value\"; \"--\" ends them):\n"
    "  --json             print one JSON object per command result on standard\n"
    "                     output and nothing else there: {\"command\", \"line\",\n"
    "                     \"event\", \"errorCode\", \"answer\" (JSON when it parses,\n"
    "                     else the text), \"result\", \"ok\", \"error\"}; messages\n"
    "                     go to standard error\n"
    "  --version          print the version of sga and of the library, and exit\n"
    "  --help, -h         print this help, and exit\n"
    "  --timeout SECONDS  wait this long for each answer (default 30); a file\n"
    "                     transfer counts from the last bytes it moved\n"
    "  --keep-going       a script goes on after a failed command\n"
    "  --summary          sga run ends with a table of the commands it ran: line,\n"
    "                     command, event, error code, the answer's errCode (or\n"
    "                     the export's result), ok or FAILED, and a note\n"
    "  --var NAME=VALUE   set the script variable NAME (used as ${NAME}); may be\n"
    "                     given more than once\n"
    "  --trace            show the library's HTTP trace on standard error, as\n"
    "                     SGA_HTTP_TRACE=1 does (on Linux sga reads the trace in\n"
    "                     any case, to name the host where a request failed)\n"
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
    "line starts with \"-\".\n"
    "\n"
    "Exit status: 0 every command succeeded, 1 a command failed, 2 a wrong\n"
    "command line, 130 interrupted by Ctrl-C (a stopped transfer too). The shell\n"
    "ends with the status of its last command, as a shell does.\n"
    "\n"
    "Failures: the line of a failed request gives the library's message, where\n"
    "it failed (the host, from the library's HTTP trace or the URL given), what\n"
    "the code means and what to do; \"sga help codes\" lists every code. An\n"
    "answer that comes after its command stopped waiting (no answer in time, or\n"
    "Ctrl-C) is printed as that command's late answer.\n"
    "\n"
    "Variables: \"let NAME = PATH\" takes a member of the last answer (e.g.\n"
    "\"let DOC = docId\" after send-file, \"let SEAL = seals.0.sealId\"), and\n"
    "${NAME} in a later line, quoted or not, is replaced by its value before the\n"
    "line runs; the value stays one word. \"\\${\" keeps the two characters.\n"
    "check-file compares a downloaded file with the file it came from.\n"
    "\n"
    "%CALLBACKS%\n"
    "commands:\n";

// A paragraph in lines of at most 76 characters.
std::string Wrapped(const std::string& text) {
  std::string out;
  std::size_t column = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (column > 0 && column + 1 + word.size() > 76) {
      out += "\n";
      column = 0;
    } else if (column > 0) {
      out += " ";
      ++column;
    }
    out += word;
    column += word.size();
    start = end + 1;
  }
  return out + "\n";
}

// How sga meets the library's callbacks and the shell; the commands kept
// out of the history file come from the command table.
std::string CallbacksParagraph() {
  std::string secret;
  std::vector<std::string> names;
  for (const sgacli::Command& command : sgacli::Commands()) {
    if (command.carriesSecret) names.push_back(command.name);
  }
  for (std::size_t i = 0; i < names.size(); ++i) secret += (i == 0 ? "" : ", ") + names[i];
  return Wrapped(
      "sga registers result callbacks (SGA_SetCallback), each under a callback id of its own for one request at a "
      "time, so that every answer is known for its own command's, and a progress callback (SGA_setDownCallBack). "
      "Ctrl-C during a file transfer calls SGA_StopDown(1); a second Ctrl-C, or one during any other wait, stops "
      "waiting. The shell edits lines (libedit), completes command names and file paths with Tab and keeps a "
      "history in $XDG_STATE_HOME/sga/history (default ~/.local/state/sga/history); lines of commands that carry "
      "secrets (" + secret + ") are not written there. Ctrl-C at the prompt drops the line; quit or Ctrl-D ends "
      "the shell.");
}

void PrintUsage(std::FILE* to) {
  std::string usage = kUsage;
  usage.replace(usage.find("%CALLBACKS%\n"), 12, CallbacksParagraph());
  std::fputs(usage.c_str(), to);
  std::fputs(sgacli::CommandListText().c_str(), to);
}

void InstallInterruptHandler() { sgacli::sys::InstallInterruptHandler(&sgacli::NoteInterrupt); }

// Ends the process without running static destructors: the library's
// transfers of requests that timed out may still be running.
[[noreturn]] void Finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

// A wrong command line: one line, a pointer to --help, status 2.
[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "sga: %s (sga --help lists the options and commands)\n", message.c_str());
  Finish(sgacli::kExitUsage);
}

enum OptionId {
  kOptKeepGoing = 256,
  kOptTrace,
  kOptTimeout,
  kOptSummary,
  kOptVar,
  kOptTmpdir,
  kOptIni,
  kOptJson,
  kOptVersion,
};

const option kLongOptions[] = {
    {"keep-going", no_argument, nullptr, kOptKeepGoing},
    {"trace", no_argument, nullptr, kOptTrace},
    {"timeout", required_argument, nullptr, kOptTimeout},
    {"summary", no_argument, nullptr, kOptSummary},
    {"var", required_argument, nullptr, kOptVar},
    {"tmpdir", required_argument, nullptr, kOptTmpdir},
    {"ini", required_argument, nullptr, kOptIni},
    {"json", no_argument, nullptr, kOptJson},
    {"version", no_argument, nullptr, kOptVersion},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// The option as the user wrote it, for messages: "--timeout" of
// "--timeout=x", or the word itself.
std::string OptionWord(const char* arg) {
  std::string word = arg != nullptr ? arg : "";
  const std::size_t eq = word.find('=');
  return eq == std::string::npos ? word : word.substr(0, eq);
}

}  // namespace

int main(int argc, char** argv) {
  sgacli::EnvironmentOptions envOptions;
  sgacli::RunOptions runOptions;
  opterr = 0;  // the messages below name the option and point at --help
  // "+": options end at the first word that is not one, so a command's own
  // arguments (a password starting with "-") are never read as options.
  for (;;) {
    const int previous = optind;
    const int id = getopt_long(argc, argv, "+:h", kLongOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kOptKeepGoing: runOptions.keepGoing = true; break;
      case kOptTrace: envOptions.trace = true; break;
      case kOptSummary: runOptions.summary = true; break;
      case kOptJson: runOptions.json = true; break;
      case kOptTmpdir: envOptions.tmpdir = optarg; break;
      case kOptIni: envOptions.ini = optarg; break;
      case 'h':
        PrintUsage(stdout);
        Finish(0);
      case kOptVersion:
        PrintVersion();
        Finish(0);
      case kOptTimeout: {
        double seconds = 0;
        if (!sgacli::ParseDouble(optarg, &seconds) || seconds <= 0 || seconds > 86400.0 * 365) {
          UsageError(std::string("--timeout needs a number of seconds above 0, not '") + optarg + "'");
        }
        runOptions.timeout = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0)));
        break;
      }
      case kOptVar: {
        const std::string assignment = optarg;
        const std::size_t eq = assignment.find('=');
        const std::string name = assignment.substr(0, eq);
        if (eq == std::string::npos || !sgacli::IsVariableName(name)) {
          UsageError("--var needs NAME=VALUE with a name of letters, digits and _, not '" + assignment + "'");
        }
        runOptions.variables[name] = assignment.substr(eq + 1);
        break;
      }
      case ':':
        UsageError(OptionWord(argv[previous]) + " needs a value");
      default: {
        // getopt_long leaves the word it did not know at optind - 1, or
        // at previous for a short option inside a group.
        const char* word = optind - 1 >= previous && optind - 1 < argc ? argv[optind - 1] : argv[previous];
        if (optopt != 0 && optopt < 256 && std::string(word).rfind("--", 0) != 0) {
          UsageError(std::string("unknown option -") + static_cast<char>(optopt));
        }
        UsageError("unknown option " + OptionWord(word));
      }
    }
  }
  const int i = optind;
  if (i >= argc) UsageError("no command given");
  const std::string mode = argv[i];
  if (mode == "help" && i + 1 >= argc) {
    // With --json standard output holds results only.
    PrintUsage(runOptions.json ? stderr : stdout);
    Finish(0);
  }
  if (mode == "run" && i + 2 != argc) UsageError(i + 1 >= argc ? "run needs a script file" : "run takes one script file");
  if (mode == "shell" && i + 1 != argc) UsageError("shell takes no arguments");

  std::FILE* script = nullptr;
  if (mode == "run") {
    const std::string path = argv[i + 1];
    script = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (script == nullptr) UsageError(path + ": " + std::strerror(errno));
  }

  // The library's trace tells where a failed request went: sga reads it
  // where the runtime lets standard error be diverted, and shows it only
  // when asked for.
  const char* traceSetting = std::getenv("SGA_HTTP_TRACE");
  const bool showTrace = envOptions.trace || (traceSetting != nullptr && std::strcmp(traceSetting, "1") == 0);
  // Lives as long as the process: library threads write until the end.
  auto* watch = new sgacli::TraceWatch(stderr, showTrace);
  std::FILE* messages = sgacli::sys::DivertStandardError(
      [](void* context, const char* data, std::size_t size) {
        static_cast<sgacli::TraceWatch*>(context)->Feed(data, size);
      },
      watch);
  if (messages != nullptr) {
    envOptions.trace = true;
    runOptions.trace = watch;
  } else {
    messages = stderr;
  }
  runOptions.messages = messages;

  sgacli::Environment environment;
  std::string error;
  if (!environment.Prepare(envOptions, &error)) UsageError(error);
  // The first exported call constructs the library's manager, which reads
  // the environment prepared above.
  SGA_setDownCallBack(&sgacli::Mailbox::OnProgress);
  environment.LibraryStarted();
  InstallInterruptHandler();

  sgacli::Runner runner(runOptions);
  int status = sgacli::kExitFailed;
  if (mode == "run") {
    status = runner.RunScript(script, argv[i + 1]);
  } else if (mode == "shell") {
    status = runner.RunShell();
  } else {
    status = runner.RunOne(std::vector<std::string>(argv + i, argv + argc));
  }
  Finish(status);
}
