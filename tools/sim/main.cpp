// sga-sim: a local stand-in for the platform's servers.
//
//   sga-sim [--host ADDR] [--port N] [--seed FILE] [--quiet]
//           [--tls CERT KEY | --tls-self-signed [--cert-out FILE]]
//           [--fault PATH=KIND[,KIND...]]...
//
// Prints its base URL on the first line of standard output (and, for a
// self-signed certificate without --cert-out, "ca-file PATH" on the
// second), logs one line per request to standard error unless --quiet, and
// stops on SIGINT or SIGTERM.
#include <fcntl.h>
#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "sim_server.h"

#ifndef SGA_SIM_VERSION
#define SGA_SIM_VERSION "0"
#endif

namespace {

const char kUsage[] =
    "usage: sga-sim [OPTIONS]\n"
    "  --host ADDR            listen on ADDR (default 127.0.0.1; ::1, 0.0.0.0 ...)\n"
    "  --port N               listen on port N (default: a free port)\n"
    "  --seed FILE            accounts, organisations and projects (JSON; default: built in)\n"
    "  --quiet                do not log requests to standard error\n"
    "  --tls CERT KEY         serve HTTPS with the PEM certificate CERT and its key KEY\n"
    "  --tls-self-signed      serve HTTPS with a certificate made at start (key in memory)\n"
    "  --cert-out FILE        write that certificate (PEM) to FILE for clients to trust;\n"
    "                         without it, it goes to a private folder and its path is the\n"
    "                         second line of standard output: \"ca-file PATH\"\n"
    "  --fault PATH=KIND[,KIND...]\n"
    "                         fail requests to PATH (a path, a prefix ending in *, or *)\n"
    "                         on purpose; KIND: status:N, delay:MS, drop, drip:BYTES_PER_S,\n"
    "                         errcode:N, once, always (default); may be given more than once;\n"
    "                         POST /sim/faults {\"path\":P,\"fault\":\"KINDS\"} sets them later\n"
    "  --version              print the version, and exit\n"
    "  --help, -h             print this help, and exit\n"
    "GET /sim/counts answers the requests and records per path (tools/sim/README.md);\n"
    "POST /sim/counts {\"clear\":true} clears them.\n";

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "sga-sim: %s (sga-sim --help lists the options)\n", message.c_str());
  std::exit(2);
}

bool ParsePort(const char* text, int* port) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return false;
  *port = static_cast<int>(value);
  return true;
}

bool WriteFile(const std::string& path, const std::string& text, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) *error = "cannot write " + path;
  return written;
}

enum OptionId { kHost = 256, kPort, kSeed, kQuiet, kTls, kSelfSigned, kCertOut, kFault, kVersion };

const option kOptions[] = {
    {"host", required_argument, nullptr, kHost},
    {"port", required_argument, nullptr, kPort},
    {"seed", required_argument, nullptr, kSeed},
    {"quiet", no_argument, nullptr, kQuiet},
    {"tls", required_argument, nullptr, kTls},
    {"tls-self-signed", no_argument, nullptr, kSelfSigned},
    {"cert-out", required_argument, nullptr, kCertOut},
    {"fault", required_argument, nullptr, kFault},
    {"version", no_argument, nullptr, kVersion},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv) {
  sgasim::ServerOptions options;
  std::string seedPath;
  std::string certOut;
  bool quiet = false;
  std::vector<std::pair<std::string, sgasim::Fault>> faults;
  opterr = 0;
  for (;;) {
    const int previous = optind;
    const int id = getopt_long(argc, argv, ":h", kOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kHost: options.host = optarg; break;
      case kPort:
        if (!ParsePort(optarg, &options.port)) UsageError(std::string("not a port number: ") + optarg);
        break;
      case kSeed: seedPath = optarg; break;
      case kQuiet: quiet = true; break;
      case kTls:
        // The certificate, then the key as the next word.
        if (optind >= argc) UsageError("--tls needs CERT and KEY");
        options.certFile = optarg;
        options.keyFile = argv[optind++];
        break;
      case kSelfSigned: options.selfSigned = true; break;
      case kCertOut: certOut = optarg; break;
      case kFault: {
        std::string path, error;
        sgasim::Fault fault;
        if (!sgasim::ParseFaultOption(optarg, &path, &fault, &error)) UsageError(error);
        faults.emplace_back(path, fault);
        break;
      }
      case kVersion:
        std::printf("sga-sim %s\n", SGA_SIM_VERSION);
        return 0;
      case 'h':
        std::fputs(kUsage, stdout);
        return 0;
      case ':': {
        std::string word = argv[previous];
        UsageError(word.substr(0, word.find('=')) + " needs a value");
      }
      default: {
        std::string word = optind - 1 >= previous && optind - 1 < argc ? argv[optind - 1] : argv[previous];
        UsageError("unknown option " + word.substr(0, word.find('=')));
      }
    }
  }
  if (optind < argc) UsageError(std::string("unexpected argument: ") + argv[optind]);
  if (options.selfSigned && !options.certFile.empty()) UsageError("--tls and --tls-self-signed exclude each other");
  if (!certOut.empty() && !options.selfSigned) UsageError("--cert-out goes with --tls-self-signed");

  sgasim::Seed seed = sgasim::DefaultSeed();
  if (!seedPath.empty()) {
    std::string error;
    if (!sgasim::LoadSeed(seedPath, &seed, &error)) {
      std::fprintf(stderr, "sga-sim: %s\n", error.c_str());
      return 1;
    }
  }

  // The signals are taken by sigtimedwait below; every thread started from
  // here on inherits the mask, so none of them is interrupted by them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Every kept connection is a descriptor: take as many as the system allows.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  sgasim::Simulator sim(std::move(seed));
  for (const auto& fault : faults) sim.faults().Set(fault.first, fault.second);
  // Clients hash account passwords in their ANSI code page; the same
  // setting as the library's names it.
  const char* codePage = std::getenv("SGA_ANSI_CODEPAGE");
  if (codePage != nullptr && *codePage != '\0') sim.platform().SetClientCodePage(codePage);
  if (!quiet) {
    sim.SetLogSink([](const std::string& line) {
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    });
  }
  std::string error;
  if (!sim.Start(options, &error)) {
    std::fprintf(stderr, "sga-sim: %s\n", error.c_str());
    return 1;
  }
  std::string privateFolder;
  std::string caFile = certOut;
  if (options.selfSigned) {
    if (caFile.empty()) {
      const char* base = std::getenv("TMPDIR");
      std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/sga-sim-XXXXXX";
      std::vector<char> folder(pattern.begin(), pattern.end());
      folder.push_back('\0');
      if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "sga-sim: cannot create %s: %s\n", pattern.c_str(), std::strerror(errno));
        return 1;
      }
      privateFolder = folder.data();
      caFile = privateFolder + "/ca.pem";
    }
    if (!WriteFile(caFile, sim.CertificatePem(), &error)) {
      std::fprintf(stderr, "sga-sim: %s\n", error.c_str());
      return 1;
    }
  }
  std::printf("%s\n", sim.BaseUrl().c_str());
  if (!privateFolder.empty()) std::printf("ca-file %s\n", caFile.c_str());
  std::fflush(stdout);

  int stoppedBy = 0;
  while (sim.Running()) {
    const timespec wait = {0, 200 * 1000 * 1000};
    const int sig = sigtimedwait(&stopSignals, nullptr, &wait);
    if (sig == SIGINT || sig == SIGTERM) {
      stoppedBy = sig;
      break;
    }
  }
  sim.Stop();
  if (!privateFolder.empty()) {
    ::unlink(caFile.c_str());
    ::rmdir(privateFolder.c_str());
  }
  if (stoppedBy == 0) {
    std::fprintf(stderr, "sga-sim: the server stopped unexpectedly\n");
    return 1;
  }
  if (!quiet) std::fprintf(stderr, "sga-sim: stopped\n");
  return 0;
}
