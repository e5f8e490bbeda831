// The simulator's HTTP server: one listener (127.0.0.1 unless told
// otherwise, HTTP or HTTPS) that plays every platform server, with faults
// on purpose (see tools/sim/README.md).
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

#include "sim_faults.h"
#include "sim_platform.h"

namespace sgasim {

struct ServerOptions {
  std::string host = "127.0.0.1";  // the address to listen on
  int port = 0;                    // 0: a free port the system picks
  // HTTPS with the certificate and key of these PEM files, or with a
  // self-signed certificate made at start.
  std::string certFile;
  std::string keyFile;
  bool selfSigned = false;
};

class Simulator {
 public:
  explicit Simulator(Seed seed);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // One line per request ("POST /path errCode (status, cookie state)"),
  // from the server's threads, one call at a time. Set before Start.
  void SetLogSink(std::function<void(const std::string&)> sink);

  // Binds the address and port and serves on threads of its own. False,
  // with the reason, when the port cannot be bound or the TLS identity
  // cannot be used.
  bool Start(const ServerOptions& options, std::string* error);
  // HTTP on 127.0.0.1:port.
  bool Start(int port, std::string* error);
  // Stops accepting and waits for the server to finish. Safe to call twice.
  void Stop();
  // True from Start until the server has stopped (or failed on its own).
  bool Running() const;

  int Port() const;
  std::string BaseUrl() const;  // "http://127.0.0.1:PORT", "https://[::1]:PORT"
  // The PEM certificate a client trusts to verify the server (HTTPS only).
  std::string CertificatePem() const;
  Platform& platform();
  FaultTable& faults();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sgasim
