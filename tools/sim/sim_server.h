// The simulator's HTTP server: one listener on 127.0.0.1 that plays every
// platform server (see tools/sim/README.md).
//
//   sgasim::Simulator sim(sgasim::DefaultSeed());
//   std::string error;
//   if (!sim.Start(0, &error)) ...        // 0: the system picks the port
//   ... talk to sim.BaseUrl() ...
//   sim.Stop();                           // also done by the destructor
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sim_platform.h"

namespace sgasim {

class Simulator {
 public:
  explicit Simulator(Seed seed);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // One line per request ("POST /path errCode (status, cookie state)"),
  // from the server's threads, one call at a time. Set before Start.
  void SetLogSink(std::function<void(const std::string&)> sink);

  // Binds 127.0.0.1 on port (0: a free port the system chooses) and serves
  // on threads of its own. False, with the reason, when the port cannot be
  // bound.
  bool Start(int port, std::string* error);
  // Stops accepting and waits for the server to finish. Safe to call twice.
  void Stop();
  // True from Start until the server has stopped (or failed on its own).
  bool Running() const;

  int Port() const;
  std::string BaseUrl() const;  // "http://127.0.0.1:PORT"
  Platform& platform();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sgasim
