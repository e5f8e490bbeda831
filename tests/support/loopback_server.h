// Loopback HTTP servers for the test suite.
//
// The library under test sends its requests to one of these servers on
// 127.0.0.1; a test then checks what arrived and scripts what is answered.
//
//   sgatest::LoopbackServer server;            // cpp-httplib based
//   server.Enqueue(sgatest::Answer::Status(500, "{\"e\":1}"));
//   ... make the library post to server.Url("/api/x") ...
//   ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
//   auto reqs = server.Requests();
//
// Two servers share the scripting and recording interface (ScriptedServer):
// - LoopbackServer: cpp-httplib, many concurrent connections. Its header list
//   is sorted by name (the library keeps headers in a map), not in wire order.
// - RawHttpServer (raw_http_server.h): a small socket server that keeps the
//   request head byte for byte and the headers in wire order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <atomic>
#include <vector>

namespace httplib {
struct Response;
}

namespace sgatest {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body, in the order of the body.
struct MultipartPart {
  std::string name;
  std::string filename;     // empty when the part has no filename parameter
  bool hasFilename = false;  // a file part, even when its file name is empty
  std::string contentType;  // the part's Content-Type, empty when it has none
  HeaderList headers;       // the part's header lines, in order
  std::string content;      // the part's bytes
};

struct RecordedRequest {
  std::string method;
  std::string target;  // request target as sent: path and query, not decoded
  std::string path;    // target up to "?", not decoded
  std::string query;   // target after "?", not decoded; empty when none
  std::string version;  // e.g. "HTTP/1.1"
  // Header lines as (name, value). RawHttpServer: wire order, with the
  // request head in rawHead. LoopbackServer: sorted by name, rawHead empty.
  HeaderList headers;
  std::string rawHead;
  std::string body;  // the request body, de-chunked
  // The client's port: requests that came on one kept-alive connection share it.
  int peerPort = 0;
  // For multipart/form-data requests whose body parses: the parts in order.
  bool isMultipart = false;
  bool multipartParsed = false;
  std::vector<MultipartPart> parts;

  // First value of the header, compared without regard to case; "" if absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  std::size_t HeaderCount(const std::string& name) const;
  // First part of that name, or null.
  const MultipartPart* Part(const std::string& name) const;
  // The body read as application/x-www-form-urlencoded: first value of the
  // field, decoded; "" when absent.
  std::string FormValue(const std::string& name) const;
  // The query read the same way.
  std::string QueryValue(const std::string& name) const;
};

// The byte at offset i of a generated answer body (Answer::bodySize). The
// pattern does not repeat at any power-of-two period, so a shifted or
// dropped block shows.
inline char PatternByte(std::uint64_t i) {
  return static_cast<char>((i * 7 + (i >> 8) * 13 + (i >> 16)) & 0xFF);
}
// The bytes [offset, offset + size) of the pattern.
std::string PatternBytes(std::uint64_t offset, std::size_t size);
// True when data equals the pattern from offset 0.
bool MatchesPattern(const std::string& data);

// What the server does with one request.
struct Answer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
  HeaderList headers;  // extra header lines, e.g. {"Set-Cookie", "a=b; Path=/"}
  // Wait before answering; ends early, with the connection closed and no
  // answer, when the server stops or the client goes away.
  int delayMs = 0;
  // Close the connection without sending a single byte of an answer.
  bool closeWithoutAnswer = false;
  // Announce the whole Content-Length, send half of the body, close.
  bool stopHalfway = false;
  // With stallMs > 0: send stallAfterBytes bytes of the body, pause stallMs
  // (ends early when the server stops or the client goes away), send the rest.
  std::size_t stallAfterBytes = 0;
  int stallMs = 0;
  // When not 0 and body is empty: a body of this many PatternByte bytes,
  // generated while it is sent.
  std::size_t bodySize = 0;
  // RawHttpServer only. rawAnswer: sent as it stands instead of an answer
  // made from the fields above. lateBytes: sent on the same connection once
  // the test calls ReleaseLateBytes, as a server that misbehaves would
  // (a second, unsolicited answer; a 408 before it closes); then, with
  // closeAfterLateBytes, the server closes the connection.
  std::string rawAnswer;
  std::string lateBytes;
  bool closeAfterLateBytes = false;

  static Answer Ok(std::string body) {
    Answer a;
    a.body = std::move(body);
    return a;
  }
  static Answer Status(int status, std::string body = std::string()) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    return a;
  }
  static Answer Close() {
    Answer a;
    a.closeWithoutAnswer = true;
    return a;
  }

  std::size_t BodyLength() const { return body.empty() ? bodySize : body.size(); }
  // Copies the body bytes [offset, offset + n) into out.
  void FillBody(std::size_t offset, char* out, std::size_t n) const;
};

// Parses a multipart/form-data body; the boundary is taken from the
// Content-Type value. Returns false when the body is not well formed.
bool ParseMultipart(const std::string& contentType, const std::string& body,
                    std::vector<MultipartPart>& parts);

// application/x-www-form-urlencoded text as (name, value) pairs in order,
// "+" read as a blank and %XX decoded.
HeaderList DecodeForm(const std::string& text);

// A 127.0.0.1 port on which nothing listens: bound to port 0, read, closed.
int RefusedPort();

// The scripting and recording shared by both servers. Thread-safe.
class ScriptedServer {
 public:
  using Handler = std::function<Answer(const RecordedRequest&)>;

  ScriptedServer();
  virtual ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path_and_query.
  std::string Url(const std::string& path_and_query = "/") const;

  // Answer chosen for a request: the front of the queue of its path, else
  // the front of the general queue, else the handler when one is set, else
  // the default answer (200 with "{}" until changed). Paths are compared as
  // sent, without the query and not decoded.
  void SetDefaultAnswer(Answer answer);
  void Enqueue(Answer answer);
  void Enqueue(const std::string& path, Answer answer);
  void SetHandler(Handler handler);
  // Drops queued answers and the handler, and restores the default answer.
  void ResetAnswers();

  std::vector<RecordedRequest> Requests() const;
  std::size_t RequestCount() const;
  // True once at least n requests have been recorded.
  bool WaitForRequests(std::size_t n, std::chrono::milliseconds deadline) const;
  // Forgets the recorded requests.
  void Clear();

 protected:
  // Records the request (before any delay, so tests can see it at once) and
  // picks its answer.
  Answer Take(RecordedRequest request);
  // Waits up to ms. Returns false early when the server stops or, with
  // connection_fd >= 0, when the client closes that connection.
  bool PauseUnlessStopping(int ms, int connection_fd = -1) const;
  // Waits for events on fd; false when the server stops or on timeout.
  bool WaitForWake(int fd, short events, int timeout_ms) const;
  // Wakes every pause and wait, now and later.
  void MarkStopping();
  bool Stopping() const;
  // Sends the answer's body through write: up to half of it for
  // stopHalfway, pausing where a stall is asked for. True when the whole
  // body went out; false when it stopped short (the caller then closes).
  bool SendBody(const Answer& answer, int connection_fd,
                const std::function<bool(const char*, std::size_t)>& write) const;

  int port_ = 0;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_cv_;
  std::atomic<bool> stopping_{false};
  int wake_pipe_[2] = {-1, -1};
  std::vector<RecordedRequest> requests_;
  Answer default_answer_ = Answer::Ok("{}");
  std::deque<Answer> queue_;
  std::map<std::string, std::deque<Answer>> path_queues_;
  Handler handler_;
};

class HttplibServerImpl;

// cpp-httplib server on 127.0.0.1 and a port the system picks. Runs on a
// thread of its own from construction; the destructor stops it, ending
// delays and stalls early and closing open connections.
class LoopbackServer : public ScriptedServer {
 public:
  LoopbackServer();
  ~LoopbackServer() override;
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Stops accepting and ends every connection; called by the destructor.
  void Stop();

 private:
  friend class HttplibServerImpl;
  void Respond(RecordedRequest request, int local_port, int remote_port,
               httplib::Response& res);

  std::unique_ptr<HttplibServerImpl> impl_;
  std::thread thread_;
  std::atomic<bool> ended_{false};
};

}  // namespace sgatest
