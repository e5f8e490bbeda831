#include "support/loopback_server.h"

#include <httplib.h>

#include "support/sockets.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace sgatest {

namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

std::string Trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string FormDecode(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string FirstValue(const HeaderList& list, const std::string& name) {
  for (const auto& kv : list)
    if (kv.first == name) return kv.second;
  return std::string();
}

// Parameters of a header value such as `form-data; name="a"; filename="b"`.
// Quoted values are taken byte for byte up to the closing quote: form
// encoders percent-encode quotes and line breaks in names and file names and
// escape nothing else, so a backslash is an ordinary byte.
std::map<std::string, std::string> HeaderParams(const std::string& value) {
  std::map<std::string, std::string> params;
  std::size_t i = value.find(';');
  while (i != std::string::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    std::size_t eq = i;
    while (eq < value.size() && value[eq] != '=' && value[eq] != ';') ++eq;
    std::string key = Trim(value.substr(i, eq - i));
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string val;
    if (eq < value.size() && value[eq] == '=') {
      std::size_t v = eq + 1;
      if (v < value.size() && value[v] == '"') {
        std::size_t close = value.find('"', v + 1);
        if (close == std::string::npos) close = value.size();
        val = value.substr(v + 1, close - v - 1);
        i = value.find(';', close);
      } else {
        std::size_t end = value.find(';', v);
        val = Trim(value.substr(v, end == std::string::npos ? std::string::npos : end - v));
        i = end;
      }
    } else {
      i = eq < value.size() ? eq : std::string::npos;
    }
    if (!key.empty() && params.count(key) == 0) params[key] = val;
  }
  return params;
}

}  // namespace

// ---------------------------------------------------------------------------
// RecordedRequest

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& kv : headers)
    if (EqualsNoCase(kv.first, name)) return kv.second;
  return std::string();
}

bool RecordedRequest::HasHeader(const std::string& name) const { return HeaderCount(name) > 0; }

std::size_t RecordedRequest::HeaderCount(const std::string& name) const {
  std::size_t n = 0;
  for (const auto& kv : headers)
    if (EqualsNoCase(kv.first, name)) ++n;
  return n;
}

const MultipartPart* RecordedRequest::Part(const std::string& name) const {
  for (const auto& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

std::string RecordedRequest::FormValue(const std::string& name) const {
  return FirstValue(DecodeForm(body), name);
}

std::string RecordedRequest::QueryValue(const std::string& name) const {
  return FirstValue(DecodeForm(query), name);
}

// ---------------------------------------------------------------------------
// Free helpers

std::string PatternBytes(std::uint64_t offset, std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = PatternByte(offset + i);
  return out;
}

bool MatchesPattern(const std::string& data) {
  for (std::size_t i = 0; i < data.size(); ++i)
    if (data[i] != PatternByte(i)) return false;
  return true;
}

void Answer::FillBody(std::size_t offset, char* out, std::size_t n) const {
  if (!body.empty()) {
    std::memcpy(out, body.data() + offset, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = PatternByte(offset + i);
  }
}

HeaderList DecodeForm(const std::string& text) {
  HeaderList out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    std::string field = text.substr(start, end - start);
    if (!field.empty()) {
      std::size_t eq = field.find('=');
      if (eq == std::string::npos)
        out.emplace_back(FormDecode(field), std::string());
      else
        out.emplace_back(FormDecode(field.substr(0, eq)), FormDecode(field.substr(eq + 1)));
    }
    start = end + 1;
  }
  return out;
}

bool ParseMultipart(const std::string& contentType, const std::string& body,
                    std::vector<MultipartPart>& parts) {
  parts.clear();
  auto params = HeaderParams(contentType);
  auto b = params.find("boundary");
  if (b == params.end() || b->second.empty()) return false;
  const std::string delim = "--" + b->second;
  const std::string inner = "\r\n" + delim;

  // The first delimiter opens the body, or follows a preamble line.
  std::size_t pos;
  if (body.compare(0, delim.size(), delim) == 0) {
    pos = delim.size();
  } else {
    pos = body.find(inner);
    if (pos == std::string::npos) return false;
    pos += inner.size();
  }
  for (;;) {
    if (body.compare(pos, 2, "--") == 0) return true;  // closing delimiter
    // Blanks may follow a delimiter before its line break.
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.compare(pos, 2, "\r\n") != 0) return false;
    pos += 2;
    MultipartPart part;
    std::size_t head_end = body.find("\r\n\r\n", pos);
    if (body.compare(pos, 2, "\r\n") == 0) {
      head_end = pos;  // a part without header lines
    } else if (head_end == std::string::npos) {
      return false;
    }
    std::size_t line = pos;
    while (line < head_end) {
      std::size_t eol = body.find("\r\n", line);
      if (eol == std::string::npos || eol > head_end) eol = head_end;
      std::string text = body.substr(line, eol - line);
      std::size_t colon = text.find(':');
      if (colon == std::string::npos) return false;
      part.headers.emplace_back(Trim(text.substr(0, colon)), Trim(text.substr(colon + 1)));
      line = eol + 2;
    }
    for (const auto& h : part.headers) {
      if (EqualsNoCase(h.first, "Content-Disposition")) {
        auto p = HeaderParams(h.second);
        if (p.count("name")) part.name = p["name"];
        if (p.count("filename")) {
          part.filename = p["filename"];
          part.hasFilename = true;
        }
      } else if (EqualsNoCase(h.first, "Content-Type") && part.contentType.empty()) {
        part.contentType = h.second;
      }
    }
    std::size_t content_start = head_end + 4;
    if (head_end == pos) content_start = pos + 2;
    std::size_t content_end = body.find(inner, content_start);
    if (content_end == std::string::npos) return false;
    part.content = body.substr(content_start, content_end - content_start);
    parts.push_back(std::move(part));
    pos = content_end + inner.size();
  }
}

int RefusedPort() {
  int fd = net::OpenTcp(false);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    net::Close(fd);
    throw std::runtime_error("bind failed");
  }
  net::Close(fd);
  return ntohs(addr.sin_port);
}

// ---------------------------------------------------------------------------
// ScriptedServer

ScriptedServer::ScriptedServer() {
  if (!net::MakeWakePair(wake_pipe_)) throw std::runtime_error("no wake pipe");
}

ScriptedServer::~ScriptedServer() {
  net::Close(wake_pipe_[0]);
  net::Close(wake_pipe_[1]);
}

std::string ScriptedServer::Url(const std::string& path_and_query) const {
  std::string url = "http://127.0.0.1:" + std::to_string(port_);
  if (path_and_query.empty() || path_and_query[0] != '/') url += '/';
  return url + path_and_query;
}

void ScriptedServer::SetDefaultAnswer(Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_answer_ = std::move(answer);
}

void ScriptedServer::Enqueue(Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(answer));
}

void ScriptedServer::Enqueue(const std::string& path, Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_queues_[path].push_back(std::move(answer));
}

void ScriptedServer::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

void ScriptedServer::ResetAnswers() {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
  path_queues_.clear();
  handler_ = nullptr;
  default_answer_ = Answer::Ok("{}");
}

std::vector<RecordedRequest> ScriptedServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::size_t ScriptedServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

bool ScriptedServer::WaitForRequests(std::size_t n, std::chrono::milliseconds deadline) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return recorded_cv_.wait_for(lock, deadline, [&] { return requests_.size() >= n; });
}

void ScriptedServer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

Answer ScriptedServer::Take(RecordedRequest request) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Waiters re-check only once this lock is released, after the push below.
    recorded_cv_.notify_all();
    auto pq = path_queues_.find(request.path);
    if (pq != path_queues_.end() && !pq->second.empty()) {
      Answer a = std::move(pq->second.front());
      pq->second.pop_front();
      requests_.push_back(std::move(request));
      return a;
    }
    if (!queue_.empty()) {
      Answer a = std::move(queue_.front());
      queue_.pop_front();
      requests_.push_back(std::move(request));
      return a;
    }
    if (!handler_) {
      requests_.push_back(std::move(request));
      return default_answer_;
    }
    handler = handler_;
    // The hook gets its own copy: the recorded list may grow meanwhile.
    requests_.push_back(request);
  }
  // The hook runs unlocked: it may take its time or use the server itself.
  return handler(request);
}

bool ScriptedServer::PauseUnlessStopping(int ms, int connection_fd) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Rounded up, so that the pause never ends short of ms.
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return true;
    pollfd fds[2] = {{static_cast<decltype(pollfd::fd)>(wake_pipe_[0]), POLLIN, 0},
                     {static_cast<decltype(pollfd::fd)>(connection_fd), net::PeerGoneEvents(), 0}};
    int r = net::Poll(fds, connection_fd >= 0 ? 2 : 1, static_cast<int>(left));
    if (r < 0 && net::LastInterrupted()) continue;
    if (r < 0) return false;
    if (r == 0) continue;  // time is up; the loop checks the clock
    // Woken: the server stops, or the client has gone and nobody waits.
    return false;
  }
}

bool ScriptedServer::WaitForWake(int fd, short events, int timeout_ms) const {
  for (;;) {
    pollfd fds[2] = {{static_cast<decltype(pollfd::fd)>(wake_pipe_[0]), POLLIN, 0},
                     {static_cast<decltype(pollfd::fd)>(fd), events, 0}};
    int r = net::Poll(fds, 2, timeout_ms);
    if (r < 0 && net::LastInterrupted()) continue;
    if (r <= 0) return false;
    if (fds[0].revents != 0) return false;
    return true;
  }
}

void ScriptedServer::MarkStopping() {
  stopping_.store(true);
  // The pipe stays readable from now on, so every later poll wakes at once.
  net::Wake(wake_pipe_[1]);
}

bool ScriptedServer::Stopping() const { return stopping_.load(); }

bool ScriptedServer::SendBody(const Answer& answer, int connection_fd,
                              const std::function<bool(const char*, std::size_t)>& write) const {
  const std::size_t total = answer.BodyLength();
  const std::size_t limit = answer.stopHalfway ? total / 2 : total;
  const bool stall = answer.stallMs > 0 && answer.stallAfterBytes < limit;
  std::vector<char> chunk(64 * 1024);
  std::size_t offset = 0;
  while (offset < limit) {
    if (stall && offset == answer.stallAfterBytes) {
      if (!PauseUnlessStopping(answer.stallMs, connection_fd)) return false;
    }
    std::size_t end = std::min(limit, offset + chunk.size());
    if (stall && offset < answer.stallAfterBytes) end = std::min(end, answer.stallAfterBytes);
    answer.FillBody(offset, chunk.data(), end - offset);
    if (!write(chunk.data(), end - offset)) return false;
    offset = end;
  }
  return limit == total;
}

// ---------------------------------------------------------------------------
// LoopbackServer

namespace {

// Worker threads of the httplib server: one per open connection, created as
// needed, so that hundreds of concurrent requests never wait for a free
// worker. Workers block SIGPIPE: a client that goes away mid-answer must not
// kill the test process.
class GrowingThreadPool : public httplib::TaskQueue {
 public:
  explicit GrowingThreadPool(std::size_t max_threads) : max_threads_(max_threads) {}
  ~GrowingThreadPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(fn));
      if (jobs_.size() > idle_ && threads_.size() < max_threads_)
        threads_.emplace_back([this] { Work(); });
    }
    cv_.notify_one();
  }

  void shutdown() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shutdown_ = true;
      threads.swap(threads_);
    }
    cv_.notify_all();
    for (auto& t : threads) t.join();
  }

 private:
  void Work() {
    net::BlockBrokenPipeSignal();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      cv_.wait(lock, [&] { return shutdown_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;  // shutting down and nothing left
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool shutdown_ = false;
};

// httplib does not hand its sockets to handlers, so they are found by port:
// calls fn(fd, peer_port) for every connected IPv4 socket of this process
// whose own port is local_port, until fn returns false. A client in this
// process has the server's port as its peer port, never as its own.
template <class F>
void ForEachConnection(int local_port, F fn) {
  net::ForEachSocket([&](int fd) {
    sockaddr_in self{};
    sockaddr_in peer{};
    socklen_t self_len = sizeof(self);
    socklen_t peer_len = sizeof(peer);
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&self), &self_len) != 0 ||
        self.sin_family != AF_INET || ntohs(self.sin_port) != local_port)
      return true;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0 ||
        peer.sin_family != AF_INET)
      return true;
    return static_cast<bool>(fn(fd, static_cast<int>(ntohs(peer.sin_port))));
  });
}

// The server-side socket of the connection between the two ports, or -1.
// It stays open while its request is handled, so the number is safe to use
// from the handler.
int FindConnectionSocket(int local_port, int remote_port) {
  int found = -1;
  ForEachConnection(local_port, [&](int fd, int peer_port) {
    if (peer_port != remote_port) return true;
    found = fd;
    return false;
  });
  return found;
}

// httplib reads a multipart body only through its own part parser, which
// loses the raw bytes; the pre-routing hook hides the content type from it
// and keeps the real one in a header of the request itself for the handler.
// (Not in a thread_local: one with a destructor frees memory twice when a
// thread ends under mingw-w64's emulated thread-local storage.)
const char kHiddenMultipartType[] = "application/x-sgatest-multipart";
const char kKeptMultipartHeader[] = "X-Sgatest-Multipart-Type";

// A connection made of bytes in memory, for running requests through the
// server without a socket.
class MemoryStream : public httplib::Stream {
 public:
  explicit MemoryStream(std::string input) : input_(std::move(input)) {}
  bool is_readable() const override { return pos_ < input_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, std::size_t size) override {
    std::size_t n = std::min(size, input_.size() - pos_);
    std::memcpy(ptr, input_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, std::size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  std::string input_;
  std::size_t pos_ = 0;
};

}  // namespace

class HttplibServerImpl : public httplib::Server {
 public:
  explicit HttplibServerImpl(LoopbackServer& owner) : owner_(owner) {
    set_tcp_nodelay(true);
    set_keep_alive_max_count(100);
    set_keep_alive_timeout(net::IdleConnectionSeconds());
    set_read_timeout(30, 0);
    set_write_timeout(30, 0);
    new_task_queue = [] { return new GrowingThreadPool(1024); };

    set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      auto it = req.headers.find("Content-Type");
      if (it != req.headers.end() && it->second.rfind("multipart/form-data", 0) == 0) {
        const std::string original = it->second;
        // The request object is the server's own non-const local, handed to
        // this hook by const reference; adjusting it before routing is sound.
        const_cast<httplib::Request&>(req).set_header("Content-Type", kHiddenMultipartType);
        auto& headers = const_cast<httplib::Headers&>(req.headers);
        for (auto h = headers.begin(); h != headers.end();) {
          if (EqualsNoCase(h->first, "Content-Type") && h->second != kHiddenMultipartType)
            h = headers.erase(h);
          else
            ++h;
        }
        headers.emplace(kKeptMultipartHeader, original);
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });

    const std::string any = "[\\s\\S]*";
    auto with_reader = [this](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) {
      std::string body;
      reader([&](const char* data, std::size_t n) {
        body.append(data, n);
        return true;
      });
      Serve(req, std::move(body), res);
    };
    auto plain = [this](const httplib::Request& req, httplib::Response& res) {
      Serve(req, req.body, res);
    };
    Get(any, plain);
    Options(any, plain);
    Post(any, with_reader);
    Put(any, with_reader);
    Patch(any, with_reader);
    Delete(any, with_reader);
  }

  // httplib keeps lazily built tables in function-local statics. The
  // library is not built for ThreadSanitizer, which then cannot see that
  // their first use on one worker is ordered before the reads of the next,
  // and reports a race. Running a few requests through on this thread,
  // before any worker exists, builds them where every worker sees them.
  void WarmUp() {
    warming_up_ = true;
    const char* requests[] = {
        "GET /warm?a=1 HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n\r\n",
        "POST /warm HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: 2\r\n\r\n{}",
        "POST /warm HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 3\r\n\r\na=1",
        "POST /warm HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
        "Content-Length: 56\r\n\r\n--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n\r\n--b--",
    };
    for (const char* text : requests) {
      MemoryStream stream(text);
      bool closed = false;
      process_request(stream, true, closed, nullptr);
    }
    warming_up_ = false;
  }

  // Binds 127.0.0.1 on a system port and raises the listen backlog: the
  // library's own backlog of 5 overflows when many clients connect at once.
  int Bind() {
    int port = bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("cannot bind the loopback server");
    if (::listen(svr_sock_, 1024) != 0) throw std::runtime_error("listen failed");
    listen_port_ = port;
    return port;
  }

  // Shuts every open connection of this server, idle ones included. Used
  // only while stopping, when no new connection can arrive: a number that a
  // worker closes meanwhile can only come back as another socket of ours.
  void CloseConnections() {
    ForEachConnection(listen_port_, [](int fd, int) {
      net::ShutdownBoth(fd);
      return true;
    });
  }

 private:
  void Serve(const httplib::Request& req, std::string body, httplib::Response& res) {
    if (warming_up_) {
      res.set_content("{}", "application/json");
      return;
    }
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    std::size_t q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    r.version = req.version;
    for (const auto& h : req.headers) {
      // The server adds the peer's and its own address as pseudo headers.
      if (h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR" ||
          h.first == "LOCAL_PORT")
        continue;
      if (h.first == kKeptMultipartHeader) continue;
      if (h.first == "Content-Type" && h.second == kHiddenMultipartType &&
          req.has_header(kKeptMultipartHeader)) {
        r.headers.emplace_back(h.first, req.get_header_value(kKeptMultipartHeader));
        continue;
      }
      r.headers.emplace_back(h.first, h.second);
    }
    r.body = std::move(body);
    const std::string content_type = r.Header("Content-Type");
    if (StartsWithNoCase(content_type, "multipart/form-data")) {
      r.isMultipart = true;
      r.multipartParsed = ParseMultipart(content_type, r.body, r.parts);
    }
    owner_.Respond(std::move(r), req.local_port, req.remote_port, res);
  }

  LoopbackServer& owner_;
  int listen_port_ = 0;
  bool warming_up_ = false;  // set and cleared before any worker starts
};

LoopbackServer::LoopbackServer() : impl_(new HttplibServerImpl(*this)) {
  impl_->WarmUp();
  port_ = impl_->Bind();
  thread_ = std::thread([this] {
    impl_->listen_after_bind();
    ended_.store(true);
  });
  // Return only once it accepts, so that Stop always finds it running.
  while (!impl_->is_running() && !ended_.load()) std::this_thread::yield();
  if (ended_.load()) {
    thread_.join();
    throw std::runtime_error("the loopback server did not start");
  }
}

LoopbackServer::~LoopbackServer() { Stop(); }

void LoopbackServer::Stop() {
  if (!thread_.joinable()) return;
  MarkStopping();
  impl_->stop();
  // httplib waits for its connections before listen returns; close them,
  // idle kept-alive ones included, until it has.
  while (!ended_.load()) {
    impl_->CloseConnections();
    for (int i = 0; i < 25 && !ended_.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  thread_.join();
}

void LoopbackServer::Respond(RecordedRequest request, int local_port, int remote_port,
                             httplib::Response& res) {
  request.peerPort = remote_port;
  auto answer = std::make_shared<Answer>(Take(std::move(request)));
  const bool needs_socket = answer->delayMs > 0 || answer->closeWithoutAnswer ||
                            answer->stopHalfway || answer->stallMs > 0;
  const int connection_fd = needs_socket ? FindConnectionSocket(local_port, remote_port) : -1;
  if (needs_socket && connection_fd < 0)
    std::fprintf(stderr, "loopback server: connection socket not found; the answer's fault "
                         "cannot be produced\n");
  if (answer->delayMs > 0 && !PauseUnlessStopping(answer->delayMs, connection_fd)) {
    if (connection_fd >= 0) net::ShutdownBoth(connection_fd);
    return;
  }
  if (answer->closeWithoutAnswer) {
    // With the socket shut, the answer httplib then writes goes nowhere.
    if (connection_fd >= 0) net::ShutdownBoth(connection_fd);
    res.status = 500;
    return;
  }
  res.status = answer->status;
  for (const auto& h : answer->headers) res.headers.emplace(h.first, h.second);
  const std::size_t length = answer->BodyLength();
  if (length == 0) {
    res.set_content("", answer->contentType);
  } else {
    res.set_content_provider(
        length, answer->contentType,
        [this, answer, connection_fd](std::size_t offset, std::size_t,
                                      httplib::DataSink& sink) {
          // Everything goes out in this one call; httplib only calls again
          // when bytes are still missing, which a complete send rules out.
          if (offset != 0) return false;
          bool complete = SendBody(*answer, connection_fd, [&](const char* d, std::size_t n) {
            return sink.write(d, n);
          });
          if (!complete && connection_fd >= 0) net::ShutdownBoth(connection_fd);
          return complete;
        });
  }
  if (answer->contentType.empty()) res.headers.erase("Content-Type");
}

}  // namespace sgatest
