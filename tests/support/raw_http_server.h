// A small HTTP/1.1 server on plain sockets, for checks that need the request
// exactly as it came: the request head byte for byte and the header lines in
// wire order. It answers from the same script as LoopbackServer.
//
// It reads a request head, then a Content-Length or chunked body, answers
// 100 Continue when asked, and keeps connections alive between requests.
// One thread accepts on 127.0.0.1 and a system port; each connection gets a
// thread of its own. The destructor stops it, ending waits at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "support/loopback_server.h"

namespace sgatest {

class RawHttpServer : public ScriptedServer {
 public:
  RawHttpServer();
  ~RawHttpServer() override;
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  void Stop();
  // Closes every open connection from the server's side, as a server does
  // with connections that stay idle too long.
  void CloseConnections();
  // Lets every answer's lateBytes go out.
  void ReleaseLateBytes();

 private:
  void AcceptLoop();
  void ServeConnection(int fd);
  // Reads more bytes into buf; false on end of stream, error or stop.
  bool ReadMore(int fd, std::string& buf);
  // Reads until buf holds at least n bytes.
  bool ReadAtLeast(int fd, std::string& buf, std::size_t n);
  // Sends all of data; false when the client is gone or the server stops.
  bool SendAll(int fd, const char* data, std::size_t n);
  void ReapFinished();

  int listen_fd_ = -1;
  std::thread accept_thread_;
  std::mutex threads_mutex_;
  std::map<std::uint64_t, std::thread> connections_;
  std::map<std::uint64_t, int> open_fds_;  // of the connections not yet closed
  std::vector<std::uint64_t> finished_;
  std::uint64_t next_id_ = 0;
  bool stopped_ = false;
  std::condition_variable late_cv_;
  bool late_released_ = false;
};

}  // namespace sgatest
