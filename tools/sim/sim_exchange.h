// One request on its way through the simulator's HTTP server: what it
// asked (method, path, cookie, body, the fault it meets) and what it is
// answered, from its header to its log line.
#pragma once

#include <microhttpd.h>

#include <mutex>
#include <optional>
#include <string>

#include "sim_faults.h"
#include "sim_platform.h"

namespace sgasim {

struct Exchange {
  std::string method;
  std::string path;
  std::string cookie = "missing";  // "ok" (ours came back), "missing" or "unknown"
  std::string newCookie;           // handed out with the answer when ours did not come back
  std::optional<Fault> fault;
  Input input;

  // Multipart bodies are read part by part as they arrive.
  MHD_PostProcessor* form = nullptr;
  bool partOpenedEmpty = false;  // the last part began with an empty piece

  // What the request is answered with. Set on a server thread, or, after a
  // delay, on the scheduler's while the connection is suspended.
  enum class Stage { kReading, kWaiting, kReady };
  std::mutex mutex;
  Stage stage = Stage::kReading;
  Answer answer;
  bool drop = false;  // close the connection without an answer

  ~Exchange();
};

// The value of the cookie `name` in the request's Cookie headers, empty if none.
std::string RequestCookie(MHD_Connection* connection, const std::string& name);

// Prepares reading the body by its Content-Type: a multipart form part by
// part, anything else as it comes.
void BeginBody(MHD_Connection* connection, Exchange* exchange);
void ReadBody(Exchange* exchange, const char* data, std::size_t size);
// The body is complete; a multipart form that did not parse is marked so.
void EndBody(Exchange* exchange);

}  // namespace sgasim
