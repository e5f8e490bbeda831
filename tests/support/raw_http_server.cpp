/*
 * Runs a small HTTP server on a loopback socket, with one accept thread and one thread per
 * connection. A connection thread reads a request into a buffer, parses it, hands it to Take to be
 * recorded and matched with a scripted answer, writes that answer, and loops while the connection
 * is kept alive. The maps of threads and open sockets, the list of finished threads, and the stop
 * and late-bytes flags are shared under threads_mutex_. Blocking waits go through WaitForWake or
 * late_cv_, so Stop can end them and then join the threads.
 */
#include "support/raw_http_server.h"

#include "support/sockets.h"

#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <string>

namespace sgatest {

namespace {

// Large enough for any URL or header the library can build from
// application text; a head beyond it is refused.
constexpr std::size_t kMaxHead = 16 * 1024 * 1024;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips blanks and tabs at both ends only; a value made of nothing else becomes empty.
std::string TrimBlanks(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

const char* Reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Parses the request line and header lines of head (which ends in CRLF CRLF).
bool ParseHead(const std::string& head, RecordedRequest& r) {
  // Splits at the first and the last blank, so "GET /a?b=1 HTTP/1.1" gives GET, /a?b=1 and
  // HTTP/1.1, and blanks inside a target stay in it. A line with fewer than two blanks is refused.
  std::size_t eol = head.find("\r\n");
  std::string line = head.substr(0, eol);
  std::size_t sp1 = line.find(' ');
  std::size_t sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return false;
  r.method = line.substr(0, sp1);
  r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  r.version = line.substr(sp2 + 1);
  if (r.method.empty() || r.target.empty() || r.version.rfind("HTTP/", 0) != 0) return false;
  std::size_t q = r.target.find('?');
  // Without a "?" q is npos, and substr then takes the whole target as the path.
  r.path = r.target.substr(0, q);
  if (q != std::string::npos) r.query = r.target.substr(q + 1);
  std::size_t pos = eol + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string::npos || end == pos) break;
    std::string h = head.substr(pos, end - pos);
    std::size_t colon = h.find(':');
    // A line without a colon, or with an empty name, fails the whole head. Repeated names are kept
    // as separate entries.
    if (colon == std::string::npos || colon == 0) return false;
    r.headers.emplace_back(h.substr(0, colon), TrimBlanks(h.substr(colon + 1)));
    pos = end + 2;
  }
  return true;
}

// Accepts decimal digits only, so signs and blanks fail. The limit of 18 digits keeps the sum
// below 10^18, which cannot overflow a 64-bit size_t.
bool ParseLength(const std::string& text, std::size_t& out) {
  if (text.empty() || text.size() > 18) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

}  // namespace

RawHttpServer::RawHttpServer() {
  listen_fd_ = net::OpenTcp(true);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(listen_fd_, 1024) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // The destructor does not run when a constructor throws, so the socket has to be closed here.
    net::Close(listen_fd_);
    throw std::runtime_error("cannot bind the raw loopback server");
  }
  port_ = ntohs(addr.sin_port);
  // Started last, because AcceptLoop uses listen_fd_ at once and a throw above must not leave a
  // joinable thread behind.
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

RawHttpServer::~RawHttpServer() { Stop(); }

// A second call returns at once, which lets the destructor follow an explicit Stop. The accept
// thread is joined before the map is emptied, so no connection can be added afterwards.
void RawHttpServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(threads_mutex_);
    if (stopped_) return;
    stopped_ = true;
    late_cv_.notify_all();
  }
  MarkStopping();
  accept_thread_.join();
  std::map<std::uint64_t, std::thread> threads;
  {
    // The threads are moved out and joined without the lock, since each of them needs it to report
    // its end; joining under it would deadlock.
    std::lock_guard<std::mutex> lock(threads_mutex_);
    threads.swap(connections_);
    finished_.clear();
  }
  for (auto& t : threads) t.second.join();
  net::Close(listen_fd_);
}

// Only shuts the sockets down. Their threads then see the end of the connection and close the
// descriptors themselves.
void RawHttpServer::CloseConnections() {
  std::lock_guard<std::mutex> lock(threads_mutex_);
  for (const auto& open : open_fds_) net::ShutdownBoth(open.second);
}

// The flag stays set, so late bytes of later answers go out without waiting.
void RawHttpServer::ReleaseLateBytes() {
  std::lock_guard<std::mutex> lock(threads_mutex_);
  late_released_ = true;
  late_cv_.notify_all();
}

// Joins threads that have reported their end, so a long run does not pile them up. The joins
// happen outside the lock.
void RawHttpServer::ReapFinished() {
  std::vector<std::thread> done;
  {
    std::lock_guard<std::mutex> lock(threads_mutex_);
    for (auto id : finished_) {
      auto it = connections_.find(id);
      if (it == connections_.end()) continue;
      done.push_back(std::move(it->second));
      connections_.erase(it);
    }
    finished_.clear();
  }
  for (auto& t : done) t.join();
}

void RawHttpServer::AcceptLoop() {
  for (;;) {
    // False means either stop or timeout, hence the check of Stopping. The 200 ms limit lets
    // finished threads be joined even when no new client comes.
    if (!WaitForWake(listen_fd_, POLLIN, 200)) {
      if (Stopping()) return;
      ReapFinished();
      continue;
    }
    int fd = net::Accept(listen_fd_);
    if (fd < 0) continue;  // EAGAIN, or a client that left before we took it
    // Head and body go out in separate sends; without this, Nagle's algorithm could hold back the
    // later one.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
    {
      std::lock_guard<std::mutex> lock(threads_mutex_);
      std::uint64_t id = next_id_++;
      open_fds_.emplace(id, fd);
      // The thread reports its end under the same lock, so it is in the map first.
      connections_.emplace(id, std::thread([this, fd, id] {
                             ServeConnection(fd);
                             // Erasing and closing under one lock keeps CloseConnections from
                             // shutting down a descriptor number that has already been reused.
                             std::lock_guard<std::mutex> l(threads_mutex_);
                             open_fds_.erase(id);
                             net::Close(fd);
                             finished_.push_back(id);
                           }));
    }
    ReapFinished();
  }
}

// Appends whatever one receive delivers, up to 64 KiB. False means that the peer closed, the
// socket failed or the server is stopping.
bool RawHttpServer::ReadMore(int fd, std::string& buf) {
  char chunk[64 * 1024];
  for (;;) {
    long n = net::Receive(fd, chunk, sizeof(chunk));
    if (n > 0) {
      buf.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (net::LastInterrupted()) continue;
    if (!net::LastWouldBlock()) return false;
    if (!WaitForWake(fd, POLLIN, -1)) return false;
  }
}

bool RawHttpServer::ReadAtLeast(int fd, std::string& buf, std::size_t n) {
  while (buf.size() < n)
    if (!ReadMore(fd, buf)) return false;
  return true;
}

// A send may take only part of the data, so the pointer moves on by w and the rest is tried again.
bool RawHttpServer::SendAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    long w = net::Send(fd, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && net::LastInterrupted()) continue;
    if (w < 0 && net::LastWouldBlock()) {
      if (!WaitForWake(fd, POLLOUT, -1)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Each return ends the connection, as the calling thread then closes fd. Bytes read beyond one
// request stay in buf and start the next.
void RawHttpServer::ServeConnection(int fd) {
  std::string buf;
  sockaddr_in peer{};
  socklen_t peer_len = sizeof(peer);
  const int peer_port =
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) == 0 ? ntohs(peer.sin_port) : 0;
  for (;;) {
    // Request head.
    std::size_t head_end;
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
      if (buf.size() > kMaxHead || !ReadMore(fd, buf)) return;
    }
    RecordedRequest r;
    r.peerPort = peer_port;
    r.rawHead = buf.substr(0, head_end + 4);
    buf.erase(0, head_end + 4);
    if (!ParseHead(r.rawHead, r)) {
      const char bad[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      SendAll(fd, bad, sizeof(bad) - 1);
      return;
    }
    // A client that sends this header may hold its body back until the interim answer arrives, so
    // it must go out before the body is read.
    if (Lower(r.Header("Expect")) == "100-continue") {
      const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
      if (!SendAll(fd, cont, sizeof(cont) - 1)) return;
    }

    // Request body.
    if (Lower(r.Header("Transfer-Encoding")).find("chunked") != std::string::npos) {
      for (;;) {
        std::size_t eol;
        while ((eol = buf.find("\r\n")) == std::string::npos)
          if (!ReadMore(fd, buf)) return;
        // Cuts off a chunk extension: "1a;x=1" leaves "1a", read as hexadecimal 26.
        std::string size_text = buf.substr(0, buf.find_first_of(";\r"));
        buf.erase(0, eol + 2);
        std::size_t size = 0;
        try {
          size = std::stoul(size_text, nullptr, 16);
        } catch (...) {
          return;
        }
        if (size == 0) {
          // Trailer lines up to the empty line.
          for (;;) {
            while ((eol = buf.find("\r\n")) == std::string::npos)
              if (!ReadMore(fd, buf)) return;
            buf.erase(0, eol + 2);
            if (eol == 0) break;
          }
          break;
        }
        // The two extra bytes are the CRLF that closes each chunk; they are awaited and dropped
        // but not added to the body.
        if (!ReadAtLeast(fd, buf, size + 2)) return;
        r.body.append(buf, 0, size);
        buf.erase(0, size + 2);
      }
    } else if (r.HasHeader("Content-Length")) {
      std::size_t length = 0;
      if (!ParseLength(r.Header("Content-Length"), length)) return;
      if (!ReadAtLeast(fd, buf, length)) return;
      r.body = buf.substr(0, length);
      buf.erase(0, length);
    }
    std::string content_type = r.Header("Content-Type");
    if (Lower(content_type).rfind("multipart/form-data", 0) == 0) {
      r.isMultipart = true;
      r.multipartParsed = ParseMultipart(content_type, r.body, r.parts);
    }
    // These are worked out now because r is moved into Take below.
    const bool head_only = r.method == "HEAD";
    const std::string connection = Lower(r.Header("Connection"));
    const bool keep_alive = r.version == "HTTP/1.0" ? connection == "keep-alive"
                                                    : connection != "close";

    // Answer.
    Answer answer = Take(std::move(r));
    if (answer.delayMs > 0 && !PauseUnlessStopping(answer.delayMs, fd)) return;
    if (answer.closeWithoutAnswer) {
      net::ShutdownBoth(fd);
      return;
    }
    // This path skips the configured headers and content type, and leaves the connection open
    // unless closeAfterLateBytes is set.
    if (!answer.rawAnswer.empty() || !answer.lateBytes.empty()) {
      if (!answer.rawAnswer.empty() && !SendAll(fd, answer.rawAnswer.data(), answer.rawAnswer.size())) return;
      if (answer.rawAnswer.empty()) {
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                           "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n" + answer.body;
        if (!SendAll(fd, head.data(), head.size())) return;
      }
      if (answer.lateBytes.empty()) continue;
      {
        std::unique_lock<std::mutex> lock(threads_mutex_);
        // The wait gives up the mutex, which ReleaseLateBytes and Stop need. The scope ends before
        // the send, so a slow client does not block other threads.
        late_cv_.wait(lock, [&] { return late_released_ || stopped_; });
        if (stopped_) return;
      }
      if (!SendAll(fd, answer.lateBytes.data(), answer.lateBytes.size())) return;
      if (answer.closeAfterLateBytes) {
        // Closing only the write side ends the stream after the bytes already sent.
        net::ShutdownWrite(fd);
        return;
      }
      continue;
    }
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                      "\r\n";
    if (!answer.contentType.empty()) out += "Content-Type: " + answer.contentType + "\r\n";
    // Announces the full length even for stopHalfway, which is how the client can tell that the
    // body was cut short. A HEAD request gets the same length without a body.
    out += "Content-Length: " + std::to_string(answer.BodyLength()) + "\r\n";
    for (const auto& h : answer.headers) out += h.first + ": " + h.second + "\r\n";
    if (!keep_alive) out += "Connection: close\r\n";
    out += "\r\n";
    if (!SendAll(fd, out.data(), out.size())) return;
    if (!head_only) {
      bool complete = SendBody(answer, fd, [&](const char* d, std::size_t n) {
        return SendAll(fd, d, n);
      });
      // The announced length was not reached, so the connection cannot carry another answer.
      if (!complete) {
        net::ShutdownBoth(fd);
        return;
      }
    }
    if (!keep_alive) {
      net::ShutdownWrite(fd);
      return;
    }
  }
}

}  // namespace sgatest
