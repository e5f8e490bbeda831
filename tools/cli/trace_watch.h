// Where requests went, as the library's HTTP trace tells it. sga reads the
// trace as the library writes it to standard error and keeps, in order,
// every host, proxy and HTTP status it names, so that a failed request can
// be reported with the host it failed at. The trace itself reaches the
// user's standard error only when asked for (--trace); the library's other
// lines there always do.
#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sgacli {

struct HostNote {
  enum Kind {
    Target,       // the host of the URL (its Host header, a name that did not resolve)
    Peer,         // the host a connection was made to, or failed to be made to
    PeerAddress,  // only the address a connection was tried with
    Proxy,        // a proxy the request went through
    Proxied,      // the request went through a proxy (text empty)
    Status,       // an HTTP status the answer had
    ProxyStatus,  // the status with which a proxy refused a tunnel
  };
  Kind kind;
  std::string text;
};

// What the notes of one request's time say about where it failed.
struct FailurePlace {
  std::string host;    // host or host:port of the URL; empty when unknown
  std::string proxy;   // the proxy it went through, when one did
  std::string status;  // the last HTTP status, when one came
  bool statusFromProxy = false;
  // Other requests were running meanwhile and the trace named several
  // hosts: each may be the one (host is then empty).
  std::vector<std::string> candidates;
};

// othersRunning: requests other than the failed one may have written notes.
FailurePlace PlaceOf(const std::vector<HostNote>& notes, bool othersRunning);

// "host H", "host H through the proxy P", "the proxy P", with ", HTTP
// status S" when withStatus; empty when nothing is known.
std::string DescribePlace(const FailurePlace& place, bool withStatus);

// The host (and port) of a URL; empty when it names none.
std::string HostOfUrl(const std::string& url);

class TraceWatch {
 public:
  // out: where the library's lines go on (the process's standard error
  // before it was diverted); showTrace: the trace goes there too.
  TraceWatch(std::FILE* out, bool showTrace);

  // Bytes the library wrote to standard error, from any thread.
  void Feed(const char* data, std::size_t size);

  // The position of the next note: notes since a mark are those of the
  // requests running after it was taken.
  std::size_t Mark() const;
  std::vector<HostNote> Since(std::size_t mark) const;

 private:
  // One whole line; returns whether it is part of the trace.
  bool Take(const std::string& line);

  std::FILE* out_;
  bool showTrace_;
  mutable std::mutex mutex_;  // everything below
  std::string partial_;       // a line not ended yet
  bool inRequestHead_ = false;  // the lines of a request's head follow
  std::deque<HostNote> notes_;
  std::size_t dropped_ = 0;  // notes let go from the front
};

}  // namespace sgacli
