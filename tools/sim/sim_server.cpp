#include "sim_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "sim_tls.h"
#include "sim_util.h"

namespace sgasim {

namespace {

const char kCookieName[] = "sgasim";

// What the log line of the request being handled on this thread shows.
// cpp-httplib handles a request, its logger call included, on one thread.
struct RequestNote {
  std::string cookie = "missing";
  std::string errCode = "-";
  std::optional<Fault> fault;  // what this request meets on purpose
};
thread_local RequestNote tNote;

// The value of our cookie in the request's Cookie headers, empty if none.
std::string CookieValue(const httplib::Request& req) {
  const std::size_t count = req.get_header_value_count("Cookie");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string header = req.get_header_value("Cookie", i);
    std::size_t start = 0;
    while (start < header.size()) {
      std::size_t end = header.find(';', start);
      if (end == std::string::npos) end = header.size();
      std::string pair = header.substr(start, end - start);
      const std::size_t first = pair.find_first_not_of(' ');
      pair = first == std::string::npos ? std::string() : pair.substr(first);
      const std::size_t eq = pair.find('=');
      if (eq != std::string::npos && pair.substr(0, eq) == kCookieName) {
        std::string value = pair.substr(eq + 1);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        return value;
      }
      start = end + 1;
    }
  }
  return std::string();
}

void WriteAnswer(const Answer& answer, httplib::Response& res) {
  res.status = answer.status;
  res.set_content(answer.body, answer.contentType.c_str());
  tNote.errCode = answer.isJson ? std::to_string(answer.errCode) : "-";
}

// The address and port of a socket's end as text, as cpp-httplib writes
// them into a request.
bool EndOf(int fd, bool peer, std::string* address, int* port) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  sockaddr* end = reinterpret_cast<sockaddr*>(&storage);
  if ((peer ? ::getpeername(fd, end, &length) : ::getsockname(fd, end, &length)) != 0) return false;
  char text[INET6_ADDRSTRLEN] = "";
  if (storage.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    *port = ntohs(in->sin_port);
  } else if (storage.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<sockaddr_in6*>(&storage);
    ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    *port = ntohs(in->sin6_port);
  } else {
    return false;
  }
  *address = text;
  return true;
}

// Closes the request's connection without an answer (the fault "drop").
// cpp-httplib does not hand a handler its socket: over TLS it is the TLS
// session's, otherwise the one open socket whose two ends are the request's.
void DropConnection(const httplib::Request& req) {
  if (req.ssl != nullptr) {
    const int fd = SSL_get_fd(req.ssl);
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    return;
  }
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return;
  while (const dirent* entry = ::readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2) continue;
    std::string local, remote;
    int localPort = 0, remotePort = 0;
    if (EndOf(fd, false, &local, &localPort) && EndOf(fd, true, &remote, &remotePort) &&
        localPort == req.local_port && remotePort == req.remote_port && local == req.local_addr &&
        remote == req.remote_addr) {
      ::shutdown(fd, SHUT_RDWR);
      break;
    }
  }
  ::closedir(folder);
}

}  // namespace

struct Simulator::Impl {
  explicit Impl(Seed seed) : platform(std::move(seed)) {}

  Platform platform;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<bool> stopping{false};
  ServerOptions options;
  int port = 0;
  int listenSocket = -1;
  std::string certificatePem;
  FaultTable faults;

  // Sleeps, a slice at a time, so that Stop is never held up by a fault.
  bool Pause(long milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!stopping) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= end) return true;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(50)));
    }
    return false;
  }

  // Before the request is handled: the fault's delay, and the answers that
  // replace handling. True when the fault answered (or dropped) already.
  bool FaultAnswers(const httplib::Request& req, httplib::Response& res) {
    if (!tNote.fault) return false;
    const Fault& fault = *tNote.fault;
    if (fault.delayMs > 0) Pause(fault.delayMs);
    if (fault.drop) {
      DropConnection(req);
      tNote.errCode = "drop";
      res.status = 500;
      return true;
    }
    if (fault.status != 0) {
      WriteAnswer(platform.ErrorAnswer(fault.status, "fault injected: status " + std::to_string(fault.status),
                                       tNote.cookie),
                  res);
      return true;
    }
    if (fault.hasErrCode) {
      Answer answer = platform.ErrorAnswer(200, "fault injected: errCode " + std::to_string(fault.errCode),
                                           tNote.cookie);
      Json::Value body;
      ParseJson(answer.body, &body);
      body["errCode"] = fault.errCode;
      answer.body = WriteJson(body);
      answer.errCode = fault.errCode;
      WriteAnswer(answer, res);
      return true;
    }
    return false;
  }

  // After the answer is made: "drip" sends it at the fault's rate.
  void FaultSends(httplib::Response& res) {
    if (!tNote.fault || tNote.fault->dripBytesPerSecond <= 0 || res.body.empty()) return;
    const long rate = tNote.fault->dripBytesPerSecond;
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    res.set_content_provider(body->size(), type.c_str(),
                             [this, body, rate](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               // Ten pieces a second, at least one byte each.
                               const std::size_t piece = std::min<std::size_t>(
                                   length, std::max<long>(1, rate / 10));
                               if (!sink.write(body->data() + offset, piece)) return false;
                               return Pause(static_cast<long>(piece) * 1000 / rate);
                             });
  }

  std::mutex logMutex;
  std::function<void(const std::string&)> logSink;

  std::mutex cookieMutex;
  std::set<std::string> issuedCookies;

  // Classifies the request's cookie and hands out a new one when it does
  // not carry one of ours: "ok" (ours came back), "missing" (none) or
  // "unknown" (a value this simulator never set, e.g. from an earlier run).
  std::string CheckCookie(const httplib::Request& req, httplib::Response& res) {
    const std::string value = CookieValue(req);
    std::lock_guard<std::mutex> lock(cookieMutex);
    if (!value.empty() && issuedCookies.count(value) != 0) return "ok";
    const std::string fresh = RandomHex(16);
    issuedCookies.insert(fresh);
    res.set_header("Set-Cookie", std::string(kCookieName) + "=" + fresh + "; Path=/");
    return value.empty() ? "missing" : "unknown";
  }

  void HandlePost(const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader) {
    if (req.path == "/sim/faults") {
      std::string body;
      reader([&](const char* data, std::size_t length) {
        body.append(data, length);
        return true;
      });
      int status = 200;
      res.set_content(HandleFaultControl(faults, body, &status), "application/json; charset=utf-8");
      res.status = status;
      tNote.errCode = status == 200 ? "0" : "400";
      return;
    }
    // An unknown path is answered before its body, which may not even be
    // announced, is read.
    if (!platform.KnowsPost(req.path)) {
      WriteAnswer(platform.ErrorAnswer(kUnknownPath, "no such path: " + req.path, tNote.cookie), res);
      return;
    }
    Input input;
    input.cookie = tNote.cookie;
    const std::string type = req.get_header_value("Content-Type");
    bool read = true;
    if (req.is_multipart_form_data()) {
      input.kind = BodyKind::kMultipart;
      read = reader(
          [&](const httplib::MultipartFormData& file) {
            UploadedPart part;
            part.name = file.name;
            part.filename = file.filename;
            part.contentType = file.content_type;
            // curl gives every file part a file name and a content type,
            // and text parts neither.
            part.isFile = !file.filename.empty() || !file.content_type.empty();
            input.parts.push_back(std::move(part));
            return true;
          },
          [&](const char* data, std::size_t length) {
            if (!input.parts.empty()) input.parts.back().content.append(data, length);
            return true;
          });
      input.multipartBroken = !read;
    } else {
      if (type.compare(0, 33, "application/x-www-form-urlencoded") == 0) {
        input.kind = BodyKind::kForm;
      } else if (type.find("json") != std::string::npos) {
        input.kind = BodyKind::kJson;
      }
      // Read here rather than by the server, which refuses form bodies
      // beyond 8 KiB; a certificate login can be longer.
      read = reader([&](const char* data, std::size_t length) {
        input.body.append(data, length);
        return true;
      });
    }
    if (!read && input.kind != BodyKind::kMultipart) {
      WriteAnswer(platform.ErrorAnswer(400, "the request body could not be read", input.cookie),
                  res);
      return;
    }
    if (FaultAnswers(req, res)) return;
    WriteAnswer(platform.Post(req.path, input), res);
    FaultSends(res);
  }

  void HandleGet(const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/sim/faults") {
      Json::Value out(Json::objectValue);
      out["errCode"] = 0;
      out["msg"] = "ok";
      out["faults"] = faults.List();
      res.set_content(WriteJson(out), "application/json; charset=utf-8");
      tNote.errCode = "0";
      return;
    }
    if (FaultAnswers(req, res)) return;
    WriteAnswer(platform.Get(req.path, tNote.cookie), res);
    FaultSends(res);
  }

  void Log(const httplib::Request& req, const httplib::Response& res) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (!logSink) return;
    logSink(req.method + " " + req.path + " " + tNote.errCode + " (" + std::to_string(res.status) +
            ", cookie " + tNote.cookie + ")");
  }
};

Simulator::Simulator(Seed seed) : impl_(new Impl(std::move(seed))) {}

Simulator::~Simulator() { Stop(); }

void Simulator::SetLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(impl_->logMutex);
  impl_->logSink = std::move(sink);
}

bool Simulator::Start(int port, std::string* error) {
  ServerOptions options;
  options.port = port;
  return Start(options, error);
}

bool Simulator::Start(const ServerOptions& options, std::string* error) {
  Impl& m = *impl_;
  if (m.thread.joinable()) {
    *error = "already started";
    return false;
  }
  m.options = options;
  const bool tls = options.selfSigned || !options.certFile.empty();
  if (tls) {
    TlsIdentity identity;
    const bool ready = options.selfSigned ? MakeSelfSignedIdentity(options.host, &identity, error)
                                          : LoadTlsIdentity(options.certFile, options.keyFile, &identity, error);
    if (!ready) return false;
    // The server takes its own references to certificate and key.
    auto server = std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get());
    if (!server->is_valid()) {
      *error = "the TLS certificate and key cannot be used";
      return false;
    }
    m.certificatePem = identity.certificatePem;
    m.server = std::move(server);
  } else {
    m.server = std::make_unique<httplib::Server>();
  }
  httplib::Server& svr = *m.server;
  svr.set_tcp_nodelay(true);
  svr.set_socket_options([&m](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    m.listenSocket = sock;
  });
  svr.set_pre_routing_handler([&m](const httplib::Request& req, httplib::Response& res) {
    tNote = RequestNote();
    tNote.cookie = m.CheckCookie(req, res);
    tNote.fault = m.faults.Take(req.path);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  svr.Post(".*", [&m](const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader) { m.HandlePost(req, res, reader); });
  svr.Get(".*", [&m](const httplib::Request& req, httplib::Response& res) { m.HandleGet(req, res); });
  svr.set_error_handler([&m](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty() || tNote.errCode == "drop") return;
    const std::string message = res.status == 404 ? "no such path: " + req.path
                                                  : "request refused with HTTP status " +
                                                        std::to_string(res.status);
    const int status = res.status;
    WriteAnswer(m.platform.ErrorAnswer(status, message, tNote.cookie), res);
  });
  svr.set_exception_handler(
      [&m](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        WriteAnswer(m.platform.ErrorAnswer(500, "internal error", tNote.cookie), res);
      });
  svr.set_logger([&m](const httplib::Request& req, const httplib::Response& res) { m.Log(req, res); });

  const std::string& host = options.host;
  if (options.port == 0) {
    const int bound = svr.bind_to_any_port(host);
    if (bound < 0) {
      *error = "cannot bind " + host + " on a free port";
      return false;
    }
    m.port = bound;
  } else if (!svr.bind_to_port(host, options.port)) {
    *error = "cannot bind " + host + ":" + std::to_string(options.port);
    return false;
  } else {
    m.port = options.port;
  }
  // The server listens with a backlog of 5, which overflows when many
  // clients connect at once; listen again with a longer queue.
  if (m.listenSocket >= 0) ::listen(m.listenSocket, 1024);
  m.platform.SetBaseUrl(BaseUrl(), host, m.port);
  m.running = true;
  m.stopping = false;
  m.thread = std::thread([&m] {
    m.server->listen_after_bind();
    m.running = false;
  });
  return true;
}

void Simulator::Stop() {
  Impl& m = *impl_;
  if (!m.thread.joinable()) return;
  m.stopping = true;  // faults that pause give up
  // stop() does nothing until the listener has started running, so repeat
  // it until the listener thread has returned.
  while (m.running) {
    m.server->stop();
    if (!m.running) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  m.thread.join();
}

bool Simulator::Running() const { return impl_->running; }

int Simulator::Port() const { return impl_->port; }

std::string Simulator::BaseUrl() const {
  const ServerOptions& o = impl_->options;
  const bool tls = o.selfSigned || !o.certFile.empty();
  const std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(impl_->port);
}

std::string Simulator::CertificatePem() const { return impl_->certificatePem; }

Platform& Simulator::platform() { return impl_->platform; }

FaultTable& Simulator::faults() { return impl_->faults; }

}  // namespace sgasim
