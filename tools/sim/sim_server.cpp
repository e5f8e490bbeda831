#include "sim_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "sim_util.h"

namespace sgasim {

namespace {

const char kCookieName[] = "sgasim";

// What the log line of the request being handled on this thread shows.
// cpp-httplib handles a request, its logger call included, on one thread.
struct RequestNote {
  std::string cookie = "missing";
  std::string errCode = "-";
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

}  // namespace

struct Simulator::Impl {
  explicit Impl(Seed seed) : platform(std::move(seed)) {}

  Platform platform;
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> running{false};
  int port = 0;
  int listenSocket = -1;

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
    WriteAnswer(platform.Post(req.path, input), res);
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
  Impl& m = *impl_;
  if (m.thread.joinable()) {
    *error = "already started";
    return false;
  }
  httplib::Server& svr = m.server;
  svr.set_tcp_nodelay(true);
  svr.set_socket_options([&m](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    m.listenSocket = sock;
  });
  svr.set_pre_routing_handler([&m](const httplib::Request& req, httplib::Response& res) {
    tNote = RequestNote();
    tNote.cookie = m.CheckCookie(req, res);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  svr.Post(".*", [&m](const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader) { m.HandlePost(req, res, reader); });
  svr.Get(".*", [&m](const httplib::Request& req, httplib::Response& res) {
    WriteAnswer(m.platform.Get(req.path, tNote.cookie), res);
  });
  svr.set_error_handler([&m](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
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

  const std::string host = "127.0.0.1";
  if (port == 0) {
    port = svr.bind_to_any_port(host);
    if (port < 0) {
      *error = "cannot bind 127.0.0.1 on a free port";
      return false;
    }
  } else if (!svr.bind_to_port(host, port)) {
    *error = "cannot bind 127.0.0.1:" + std::to_string(port);
    return false;
  }
  // The server listens with a backlog of 5, which overflows when many
  // clients connect at once; listen again with a longer queue.
  if (m.listenSocket >= 0) ::listen(m.listenSocket, 1024);
  m.port = port;
  m.platform.SetBaseUrl(BaseUrl(), port);
  m.running = true;
  m.thread = std::thread([&m] {
    m.server.listen_after_bind();
    m.running = false;
  });
  return true;
}

void Simulator::Stop() {
  Impl& m = *impl_;
  if (!m.thread.joinable()) return;
  // stop() does nothing until the listener has started running, so repeat
  // it until the listener thread has returned.
  while (m.running) {
    m.server.stop();
    if (!m.running) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  m.thread.join();
}

bool Simulator::Running() const { return impl_->running; }

int Simulator::Port() const { return impl_->port; }

std::string Simulator::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

Platform& Simulator::platform() { return impl_->platform; }

}  // namespace sgasim
