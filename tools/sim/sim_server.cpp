// The simulator's HTTP server: libmicrohttpd with a few threads, each
// waiting on its own epoll set, so that a kept connection with nothing to
// say holds no thread. A delayed or slowly sent answer suspends its
// connection and waits on the scheduler's thread instead of a server thread.
#include "sim_server.h"

#include <microhttpd.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "sim_exchange.h"
#include "sim_scheduler.h"
#include "sim_tls.h"
#include "sim_util.h"

namespace sgasim {

namespace {

using Clock = Scheduler::Clock;

const char kCookieName[] = "sgasim";
const char kJsonType[] = "application/json; charset=utf-8";

// Idle kept connections are closed after this long: longer than clients
// and gateways keep theirs, so that they, not the simulator, end them.
constexpr unsigned kIdleSeconds = 300;

// Binds host:port (0: a free port) and listens with a queue long enough
// for many clients connecting at once. The socket, or -1 with the reason.
int Listen(const std::string& host, int port, int* boundPort, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string where = port == 0 ? host + " on a free port" : host + ":" + std::to_string(port);
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    *error = "cannot bind " + where + ": unknown address";
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    *error = "cannot bind " + where;
    return -1;
  }
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *boundPort = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                             : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return fd;
}

// As many connections as the process may open descriptors, less a margin
// for everything else it has open.
unsigned ConnectionLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 60000;
  return static_cast<unsigned>(std::max<rlim_t>(64, std::min<rlim_t>(limit.rlim_cur, 1000000) - 64));
}

// A few server threads are enough: none waits on a client.
unsigned ServerThreads() {
  return std::min(4u, std::max(2u, std::thread::hardware_concurrency()));
}

// An answer sent at a fault's rate, ten pieces a second: after each piece
// the connection waits, suspended, for the next one's time.
struct Drip {
  std::string body;
  long bytesPerSecond = 1;
  MHD_Connection* connection = nullptr;
  Scheduler* scheduler = nullptr;
  const std::atomic<bool>* stopping = nullptr;
  Clock::time_point next = Clock::now();
};

ssize_t ReadDrip(void* cls, uint64_t position, char* buffer, std::size_t room) {
  Drip& drip = *static_cast<Drip*>(cls);
  if (*drip.stopping) return MHD_CONTENT_READER_END_WITH_ERROR;
  if (position >= drip.body.size()) return MHD_CONTENT_READER_END_OF_STREAM;
  const Clock::time_point now = Clock::now();
  if (now < drip.next) {
    MHD_Connection* connection = drip.connection;
    MHD_suspend_connection(connection);
    drip.scheduler->At(drip.next, [connection] { MHD_resume_connection(connection); });
    return 0;
  }
  const std::size_t piece = std::min({room, drip.body.size() - static_cast<std::size_t>(position),
                                      static_cast<std::size_t>(std::max<long>(1, drip.bytesPerSecond / 10))});
  std::memcpy(buffer, drip.body.data() + position, piece);
  drip.next = now + std::chrono::milliseconds(static_cast<long>(piece) * 1000 / drip.bytesPerSecond);
  return static_cast<ssize_t>(piece);
}

void FreeDrip(void* cls) { delete static_cast<Drip*>(cls); }

void FreeText(void* cls) { delete static_cast<std::string*>(cls); }

}  // namespace

struct Simulator::Impl {
  explicit Impl(Seed seed) : platform(std::move(seed)) {}

  Platform platform;
  FaultTable faults;
  ServerOptions options;
  int port = 0;
  int listenSocket = -1;
  std::string certificatePem;
  std::string keyPem;
  MHD_Daemon* daemon = nullptr;
  std::unique_ptr<Scheduler> scheduler;
  std::atomic<bool> running{false};
  std::atomic<bool> stopping{false};

  std::mutex logMutex;
  std::function<void(const std::string&)> logSink;

  std::mutex cookieMutex;
  std::set<std::string> issuedCookies;

  // Classifies the request's cookie, and hands out a new one when it does
  // not carry one of ours: "ok" (ours came back), "missing" (none) or
  // "unknown" (a value this simulator never set, e.g. from an earlier run).
  void CheckCookie(MHD_Connection* connection, Exchange* exchange) {
    const std::string value = RequestCookie(connection, kCookieName);
    std::lock_guard<std::mutex> lock(cookieMutex);
    if (!value.empty() && issuedCookies.count(value) != 0) {
      exchange->cookie = "ok";
      return;
    }
    exchange->newCookie = RandomHex(16);
    issuedCookies.insert(exchange->newCookie);
    exchange->cookie = value.empty() ? "missing" : "unknown";
  }

  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                              const char*, const char* upload, std::size_t* uploadSize, void** slot) {
    try {
      return static_cast<Impl*>(cls)->Handle(connection, url, method, upload, uploadSize, slot);
    } catch (const std::exception&) {
      return MHD_NO;  // out of memory: the connection is closed
    }
  }

  static void OnCompleted(void* cls, MHD_Connection*, void** slot, MHD_RequestTerminationCode) {
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(*slot));
    *slot = nullptr;
    if (exchange) static_cast<Impl*>(cls)->Log(*exchange);
  }

  // MHD calls it once for the request's header, once for each piece of its
  // body, then (again after a suspension) until an answer is queued.
  MHD_Result Handle(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                    std::size_t* uploadSize, void** slot) {
    auto* exchange = static_cast<Exchange*>(*slot);
    if (exchange == nullptr) {
      exchange = new Exchange;
      *slot = exchange;
      return Begin(connection, url, method, exchange);
    }
    if (*uploadSize != 0) {
      ReadBody(exchange, upload, *uploadSize);
      *uploadSize = 0;
      return MHD_YES;
    }
    Exchange::Stage stage;
    {
      std::lock_guard<std::mutex> lock(exchange->mutex);
      stage = exchange->stage;
    }
    if (stage == Exchange::Stage::kReading) return Complete(connection, exchange);
    if (stage == Exchange::Stage::kReady) return Send(connection, exchange);
    return MHD_YES;
  }

  // The header has come: counted, and answered at once when the body does
  // not matter.
  MHD_Result Begin(MHD_Connection* connection, const char* url, const char* method, Exchange* exchange) {
    exchange->method = method;
    exchange->path = url;
    CheckCookie(connection, exchange);
    if (!IsSimulatorPath(exchange->path)) platform.counts().Arrived(exchange->path);
    exchange->fault = faults.Take(exchange->path);
    const bool post = exchange->method == MHD_HTTP_METHOD_POST;
    if (!post && exchange->method != MHD_HTTP_METHOD_GET && exchange->method != MHD_HTTP_METHOD_HEAD) {
      return AnswerNow(connection, exchange,
                       platform.ErrorAnswer(kWrongMethod, "method " + exchange->method + " is not served",
                                            exchange->cookie));
    }
    // An unknown path is answered before its body, which may not even be
    // announced, is read.
    if (post && !IsSimulatorPath(exchange->path) && !platform.KnowsPost(exchange->path)) {
      return AnswerNow(connection, exchange,
                       platform.ErrorAnswer(kUnknownPath, "no such path: " + exchange->path, exchange->cookie));
    }
    if (post) BeginBody(connection, exchange);
    return MHD_YES;
  }

  MHD_Result AnswerNow(MHD_Connection* connection, Exchange* exchange, Answer answer) {
    exchange->fault.reset();
    {
      std::lock_guard<std::mutex> lock(exchange->mutex);
      exchange->answer = std::move(answer);
      exchange->stage = Exchange::Stage::kReady;
    }
    return Send(connection, exchange);
  }

  // The whole request is in: the simulator's own paths are answered, the
  // others wait for their fault's delay, if any, on the scheduler.
  MHD_Result Complete(MHD_Connection* connection, Exchange* exchange) {
    EndBody(exchange);
    if (IsSimulatorPath(exchange->path) && SimulatorPath(exchange)) return Send(connection, exchange);
    if (exchange->fault && exchange->fault->delayMs > 0) {
      if (stopping) return MHD_NO;
      {
        std::lock_guard<std::mutex> lock(exchange->mutex);
        exchange->stage = Exchange::Stage::kWaiting;
      }
      MHD_suspend_connection(connection);
      // The platform does the request's work when its time comes, even if
      // the client has given up meanwhile, as a real platform would.
      scheduler->At(Clock::now() + std::chrono::milliseconds(exchange->fault->delayMs),
                    [this, connection, exchange] {
                      if (!stopping) {
                        Decide(exchange);
                      } else {
                        std::lock_guard<std::mutex> lock(exchange->mutex);
                        exchange->drop = true;
                        exchange->stage = Exchange::Stage::kReady;
                      }
                      // The exchange is the connection's again from here on.
                      MHD_resume_connection(connection);
                    });
      return MHD_YES;
    }
    Decide(exchange);
    return Send(connection, exchange);
  }

  // /sim/faults and /sim/counts; false for the other paths under /sim/,
  // which the platform serves.
  bool SimulatorPath(Exchange* exchange) {
    const bool post = exchange->method == MHD_HTTP_METHOD_POST;
    Answer answer;
    answer.contentType = kJsonType;
    if (exchange->path == "/sim/faults") {
      if (post) {
        answer.body = HandleFaultControl(faults, exchange->input.body, &answer.status);
      } else {
        Json::Value out(Json::objectValue);
        out["errCode"] = 0;
        out["msg"] = "ok";
        out["faults"] = faults.List();
        answer.body = WriteJson(out);
      }
    } else if (exchange->path == "/sim/counts") {
      answer.body = post ? HandleCountsControl(platform.counts(), exchange->input.body, &answer.status)
                         : CountsAnswer(platform.counts());
    } else {
      return false;
    }
    answer.errCode = answer.status == 200 ? 0 : 400;
    std::lock_guard<std::mutex> lock(exchange->mutex);
    exchange->answer = std::move(answer);
    exchange->stage = Exchange::Stage::kReady;
    return true;
  }

  // What the request gets: what its fault says, or the platform's answer.
  void Decide(Exchange* exchange) {
    Answer answer;
    bool drop = false;
    const std::optional<Fault>& fault = exchange->fault;
    if (fault && fault->drop) {
      drop = true;
    } else if (fault && fault->status != 0) {
      answer = platform.ErrorAnswer(fault->status, "fault injected: status " + std::to_string(fault->status),
                                    exchange->cookie);
    } else if (fault && fault->hasErrCode) {
      answer = platform.ErrorAnswer(200, "fault injected: errCode " + std::to_string(fault->errCode),
                                    exchange->cookie);
      Json::Value body;
      ParseJson(answer.body, &body);
      body["errCode"] = fault->errCode;
      answer.body = WriteJson(body);
      answer.errCode = fault->errCode;
    } else {
      try {
        if (exchange->method == MHD_HTTP_METHOD_POST) {
          exchange->input.cookie = exchange->cookie;
          answer = platform.Post(exchange->path, exchange->input);
        } else {
          answer = platform.Get(exchange->path, exchange->cookie);
        }
      } catch (const std::exception&) {
        answer = platform.ErrorAnswer(500, "internal error", exchange->cookie);
      }
    }
    std::lock_guard<std::mutex> lock(exchange->mutex);
    exchange->answer = std::move(answer);
    exchange->drop = drop;
    exchange->stage = Exchange::Stage::kReady;
  }

  // Queues the answer (a "drip" fault sends the real one slowly), or
  // closes the connection without one.
  MHD_Result Send(MHD_Connection* connection, Exchange* exchange) {
    std::lock_guard<std::mutex> lock(exchange->mutex);
    if (exchange->drop) return MHD_NO;
    Answer& answer = exchange->answer;
    MHD_Response* response = nullptr;
    const long rate = exchange->fault ? exchange->fault->dripBytesPerSecond : 0;
    if (rate > 0 && !answer.body.empty()) {
      auto* drip = new Drip;
      drip->body = answer.body;
      drip->bytesPerSecond = rate;
      drip->connection = connection;
      drip->scheduler = scheduler.get();
      drip->stopping = &stopping;
      response = MHD_create_response_from_callback(drip->body.size(), 4096, &ReadDrip, drip, &FreeDrip);
      if (response == nullptr) delete drip;
    } else {
      auto* body = new std::string(answer.body);
      response = MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), &FreeText, body);
      if (response == nullptr) delete body;
    }
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    if (!exchange->newCookie.empty()) {
      const std::string cookie = std::string(kCookieName) + "=" + exchange->newCookie + "; Path=/";
      MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, cookie.c_str());
    }
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return queued;
  }

  // "METHOD PATH ERRCODE (STATUS, cookie STATE)" for each request that
  // was answered or dropped.
  void Log(Exchange& exchange) {
    std::string outcome;
    {
      std::lock_guard<std::mutex> lock(exchange.mutex);
      if (exchange.stage != Exchange::Stage::kReady) return;
      outcome = exchange.drop ? "drop (no answer"
                              : (exchange.answer.isJson ? std::to_string(exchange.answer.errCode) : "-") + " (" +
                                    std::to_string(exchange.answer.status);
    }
    std::lock_guard<std::mutex> lock(logMutex);
    if (!logSink) return;
    logSink(exchange.method + " " + exchange.path + " " + outcome + ", cookie " + exchange.cookie + ")");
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
  if (m.daemon != nullptr) {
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
    m.certificatePem = identity.certificatePem;
    m.keyPem = identity.keyPem;
  }
  const int fd = Listen(options.host, options.port, &m.port, error);
  if (fd < 0) return false;
  m.listenSocket = fd;
  m.platform.SetBaseUrl(BaseUrl(), options.host, m.port);
  m.stopping = false;
  m.scheduler = std::make_unique<Scheduler>();

  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
  if (tls) flags |= MHD_USE_TLS;
  MHD_OptionItem tlsOptions[] = {
      {tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0, const_cast<char*>(m.certificatePem.c_str())},
      {tls ? MHD_OPTION_HTTPS_MEM_KEY : MHD_OPTION_END, 0, const_cast<char*>(m.keyPem.c_str())},
      {MHD_OPTION_END, 0, nullptr},
  };
  m.daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Impl::OnRequest, &m, MHD_OPTION_LISTEN_SOCKET, fd,
      MHD_OPTION_THREAD_POOL_SIZE, ServerThreads(), MHD_OPTION_CONNECTION_LIMIT, ConnectionLimit(),
      MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, &m,
      MHD_OPTION_ARRAY, tlsOptions, MHD_OPTION_END);
  if (m.daemon == nullptr) {
    *error = tls ? "the TLS certificate and key cannot be used" : "cannot start the HTTP server";
    m.scheduler->Stop();
    m.scheduler.reset();
    ::close(fd);
    m.listenSocket = -1;
    return false;
  }
  m.running = true;
  return true;
}

void Simulator::Stop() {
  Impl& m = *impl_;
  if (m.daemon == nullptr) return;
  // Waiting answers give up: the scheduler wakes every suspended
  // connection now, which the server then closes.
  m.stopping = true;
  // No new connections; the listening socket is handed back to be closed here.
  const int listening = MHD_quiesce_daemon(m.daemon);
  m.scheduler->Stop();
  MHD_stop_daemon(m.daemon);
  m.daemon = nullptr;
  m.scheduler.reset();
  if (listening >= 0) ::close(listening);
  m.listenSocket = -1;
  m.running = false;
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
