// sga-sim: a local stand-in for the platform's servers.
//
//   sga-sim [--port N] [--seed FILE] [--quiet]
//
// Prints its base URL on the first line of standard output, logs one line
// per request to standard error unless --quiet, and stops on SIGINT or
// SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>

#include "sim_server.h"

namespace {

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: sga-sim [--port N] [--seed FILE] [--quiet]\n"
               "  --port N     listen on 127.0.0.1:N (default: a free port)\n"
               "  --seed FILE  accounts, organisations and projects (JSON; default: built in)\n"
               "  --quiet      do not log requests to standard error\n");
}

bool ParsePort(const char* text, int* port) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return false;
  *port = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string seedPath;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      if (!ParsePort(argv[++i], &port)) {
        std::fprintf(stderr, "sga-sim: not a port number: %s\n", argv[i]);
        return 2;
      }
    } else if (arg == "--seed" && i + 1 < argc) {
      seedPath = argv[++i];
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "sga-sim: unknown argument: %s\n", arg.c_str());
      Usage(stderr);
      return 2;
    }
  }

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

  sgasim::Simulator sim(std::move(seed));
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
  if (!sim.Start(port, &error)) {
    std::fprintf(stderr, "sga-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", sim.BaseUrl().c_str());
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
  if (stoppedBy == 0) {
    std::fprintf(stderr, "sga-sim: the server stopped unexpectedly\n");
    return 1;
  }
  if (!quiet) std::fprintf(stderr, "sga-sim: stopped\n");
  return 0;
}
