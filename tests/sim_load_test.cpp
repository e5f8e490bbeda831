// The simulator under concurrent load: kept connections with nothing to
// say and answers waiting for a delay hold no server thread, and requests
// made at the same time leave every record whole and counted.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/value.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim_server.h"
#include "sim_util.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;
using sgasim::Md5Hex;

// Drives a simulator running in this process over real loopback sockets and checks its answers,
// its counters and the documents it serves. The fixture starts the simulator and an httplib client
// for each test. Two tests open many hand-written sockets from a single thread, while the third
// runs signer threads against one document and a reader thread beside them. The per-path counters
// tell the tests what the server has taken in and recorded. The signing test also parses the
// downloaded document, so a lost, torn or doubled signature shows in the bytes as well as in the
// counts.
const char kEquipId[] = "0123456789abcdef0123456789abcdef";

// A kept connection written by hand, so that a test holds many at once
// without a thread for each.
class RawConnection {
 public:
  // A failed connect leaves fd_ at -1 instead of throwing. Send and StillOpen then return false,
  // and the destructor has nothing to close.
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The object owns its descriptor, so a copy would close the same number twice, perhaps after
  // another socket had received it.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // The body is appended for any method, but its length is announced for POST alone; with GET,
  // leave the body empty, or its bytes would be taken for the start of the next request.
  bool Send(const std::string& method, const std::string& path, const std::string& body = std::string()) {
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (method == "POST") {
      request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n" + body;
    // MSG_NOSIGNAL turns a connection closed by the server into a failed send; without it, SIGPIPE
    // could end the test process. A partial send counts as failure and is not resumed.
    return fd_ >= 0 && ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                           static_cast<ssize_t>(request.size());
  }

  // One whole answer (its Content-Length), before the deadline; false when
  // the connection ends or the deadline passes first.
  bool Read(std::string* answer, std::chrono::milliseconds limit) {
    // Bytes read past the end of one answer stay in this string and are lost to the next Read, so
    // read the answer to one request before sending another on the same connection.
    answer->clear();
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::size_t head = answer->find("\r\n\r\n");
      if (head != std::string::npos) {
        // The search is case-sensitive and accepts a match only before the blank line, so the same
        // text inside a body is ignored. An answer without this header is not recognised as
        // complete, and Read goes on until the connection ends or time runs out.
        const std::size_t length = answer->find("Content-Length: ");
        // The 4 skips the blank line and the 16 skips "Content-Length: " itself. For "HTTP/1.1 200
        // OK", "Content-Length: 2" and the body "{}", head is 34, so the answer is whole at 34 + 4
        // + 2 = 40 bytes.
        if (length != std::string::npos && length < head &&
            answer->size() >= head + 4 + std::strtoul(answer->c_str() + length + 16, nullptr, 10)) {
          return true;
        }
      }
      // The time left is worked out again on each pass, so an answer arriving in small pieces
      // cannot stretch the limit. Less than a millisecond rounds down to 0 and counts as expired.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd wait{fd_, POLLIN, 0};
      // A timeout or an interrupted poll goes back to the top, where the clock decides whether to
      // give up.
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      // Zero means the server ended the connection and a negative value is an error. The bytes
      // received so far remain in answer, for use in a failure message.
      if (got <= 0) return false;
      answer->append(buffer, static_cast<std::size_t>(got));
    }
  }

  // Nothing to read and not ended by the server.
  bool StillOpen() {
    char byte;
    // An open, silent connection makes the non-blocking recv fail with EAGAIN. An ended one
    // returns 0, and unread data returns 1 and loses that byte, so call this after the previous
    // answer has been read whole.
    return fd_ >= 0 && ::recv(fd_, &byte, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

 private:
  int fd_ = -1;
};

Json::Value Body(const std::string& answer) {
  Json::Value v;
  const std::size_t head = answer.find("\r\n\r\n");
  if (head != std::string::npos) sgasim::ParseJson(answer.substr(head + 4), &v);
  return v;
}

// Returns an object keyed by request path, whose entries hold "requests" and "records". Without an
// answer the result is null, and a missing path or field reads as 0 through asInt, so a polling
// caller can just ask again.
Json::Value Counts(httplib::Client& client) {
  Json::Value v;
  auto res = client.Get("/sim/counts");
  if (res) sgasim::ParseJson(res->body, &v);
  return v["paths"];
}

class SimLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim_.Start(0, &error)) << error;
    // The port is known only after Start, which is why the client is built here and not with the
    // fixture's members.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", sim_.Port());
    client_->set_read_timeout(20, 0);
  }

  // Logs in with the same equipId that Signed later puts into request bodies. The token comes back
  // empty when there is no answer, so callers check it before signing anything.
  std::string LogIn(httplib::Client& client) {
    auto res = client.Post("/ksoauth2/authorize!login",
                           "project_id=demo&project_secret=s&equipId=" + std::string(kEquipId) +
                               "&username=alice&userpwd=secret&loginType=0",
                           "application/x-www-form-urlencoded");
    Json::Value v;
    if (res) sgasim::ParseJson(res->body, &v);
    return v["token"].asString();
  }

  // Takes the body by value, so the caller's object stays as it was. Fields named token, equipId
  // or md5 in it are overwritten, and the hash covers equipId followed directly by the token.
  static Json::Value Signed(const std::string& token, Json::Value body = Json::Value(Json::objectValue)) {
    body["token"] = token;
    body["equipId"] = kEquipId;
    body["md5"] = Md5Hex(kEquipId + token);
    return body;
  }

  // Declared before client_, so that the client is destroyed first, while the simulator still
  // exists.
  sgasim::Simulator sim_{sgasim::DefaultSeed()};
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(SimLoad, IdleKeptConnectionsHoldNoServerThread) {
  // Far more kept connections than a server of a thread per connection
  // has threads; each makes a request and then says nothing.
  const int kIdle = 200;
  std::vector<std::unique_ptr<RawConnection>> idle;
  // All the requests go out before any answer is read, which keeps the 200 connections open at the
  // same time.
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<RawConnection>(sim_.Port()));
    ASSERT_TRUE(idle.back()->Send("GET", "/sim/status")) << i;
  }
  std::string answer;
  for (int i = 0; i < kIdle; ++i) {
    ASSERT_TRUE(idle[i]->Read(&answer, 20s)) << "connection " << i << " got no answer";
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  }

  // A new client is served while all of them stay open and usable.
  auto res = client_->Get("/sim/status");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  // This relies on the loop above having read each answer to its end, since leftover bytes would
  // make StillOpen return false.
  for (int i = 0; i < kIdle; ++i) EXPECT_TRUE(idle[i]->StillOpen()) << "connection " << i << " was closed";
  // Samples connections 0, 20, up to 180, ten in all, to show that a connection left idle still
  // takes a second request.
  for (int i = 0; i < kIdle; i += 20) {
    ASSERT_TRUE(idle[i]->Send("GET", "/sim/counts"));
    ASSERT_TRUE(idle[i]->Read(&answer, 20s)) << "connection " << i;
    EXPECT_EQ(Body(answer)["errCode"].asInt(), 0) << answer;
  }
}

TEST_F(SimLoad, DelayedAnswersHoldNoServerThread) {
  const std::string path = "/openapi/rest/mobile/random";
  sgasim::Fault fault;
  std::string error;
  ASSERT_TRUE(sgasim::ParseFault("delay:600000", &fault, &error)) << error;
  // The fault is set for this one path, so the /sim/status and /sim/counts requests below are not
  // delayed by it.
  sim_.faults().Set(path, fault);
  Json::Value ask(Json::objectValue);
  ask["equipId"] = kEquipId;
  ask["token"] = "";
  ask["md5"] = Md5Hex(kEquipId);
  ask["mobile"] = "13800000000";
  const int kWaiting = 50;
  std::vector<std::unique_ptr<RawConnection>> waiting;
  for (int i = 0; i < kWaiting; ++i) {
    waiting.push_back(std::make_unique<RawConnection>(sim_.Port()));
    ASSERT_TRUE(waiting.back()->Send("POST", path, sgasim::WriteJson(ask)));
  }
  // A successful Send shows only that the bytes left this side. Waiting for the count to reach 50
  // makes sure the server has taken in all the requests before the checks below run.
  ASSERT_TRUE(sgatest::WaitUntil([&] { return Counts(*client_)[path]["requests"].asInt() == kWaiting; }, 20000ms))
      << sgasim::WriteJson(Counts(*client_));

  // Every one of them waits, and the platform still answers others.
  auto res = client_->Get("/sim/status");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  // Has to be read before Stop, because afterwards there is no server to ask for the counts.
  EXPECT_EQ(Counts(*client_)[path]["records"].asInt(), 0);

  // Stopping gives the waiting ones up at once: their connections end
  // without an answer, and nothing was done for them.
  sim_.Stop();
  std::string answer;
  for (int i = 0; i < kWaiting; ++i) EXPECT_FALSE(waiting[i]->Read(&answer, 20s)) << answer;
}

TEST_F(SimLoad, ConcurrentSigningsLeaveEveryRecordWholeAndCounted) {
  const std::string token = LogIn(*client_);
  ASSERT_FALSE(token.empty());
  const std::string pdf = "%PDF-1.4\n% a contract\n%%EOF\n";
  const httplib::MultipartFormDataItems items = {
      {"file", pdf, "contract.pdf", "application/pdf"},
      {"token", token, "", ""},
      {"md5", Md5Hex(kEquipId + token), "", ""},
      {"equipId", kEquipId, "", ""},
      {"docName", "contract", "", ""},
      {"docType", "1", "", ""},
      {"docComment", "", "", ""},
  };
  Json::Value added;
  auto res = client_->Post("/openapi/rest/doc/add", items);
  ASSERT_TRUE(res && sgasim::ParseJson(res->body, &added) && added["errCode"].asInt() == 0)
      << (res ? res->body : "no answer");
  const int docId = added["docId"].asInt();
  Json::Value where(Json::objectValue);
  where["docId"] = docId;
  where["email"] = "";
  Json::Value url;
  res = client_->Post("/openapi/rest/doc/downurl", sgasim::WriteJson(Signed(token, where)), "application/json");
  ASSERT_TRUE(res && sgasim::ParseJson(res->body, &url));
  // The answer holds a full URL, while httplib's Get wants a path, so the base URL is cut off the
  // front.
  const std::string download = url["url"].asString().substr(sim_.BaseUrl().size());
  // Clears what the login and the preparation added, so that the totals at the end cover the
  // concurrent part alone.
  ASSERT_TRUE(client_->Post("/sim/counts", "{\"clear\":true}", "application/json"));

  // Each signer signs its own page again and again, and names a receiver;
  // a reader downloads the document meanwhile.
  const int kSigners = 16;
  const int kSignings = 25;
  const int port = sim_.Port();
  // Each thread writes just its own element and the vector is not resized, so no lock is needed.
  // The values are read after the joins.
  std::vector<int> failures(kSigners, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kSigners; ++t) {
    // The signer number t is captured by value because the loop changes it while the threads run;
    // the other captures outlive the joins below.
    threads.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(20, 0);
      for (int i = 0; i < kSignings; ++i) {
        Json::Value sign(Json::objectValue);
        sign["docId"] = docId;
        sign["sealId"] = 0;
        sign["signType"] = 1;
        sign["signPwd"] = Md5Hex("");
        sign["posType"] = 1;
        // Page t and x i together give each of the 16 * 25 = 400 signings its own pair, which
        // checkContent uses to find doubled ones.
        sign["posPage"] = std::to_string(t);
        sign["posX"] = i;
        sign["posY"] = 0;
        auto signedDoc =
            client.Post("/openapi/rest/countersign/signPdf", sgasim::WriteJson(Signed(token, sign)), "application/json");
        Json::Value v;
        if (!signedDoc || !sgasim::ParseJson(signedDoc->body, &v) || v["errCode"].asInt() != 0) ++failures[t];
      }
      Json::Value receiver(Json::objectValue);
      receiver["docId"] = docId;
      // A different address per signer, so that the receiver count at the end must equal the
      // number of signers.
      receiver["email"] = "signer" + std::to_string(t) + "@example.com";
      receiver["type"] = 1;
      receiver["isSendMsg"] = 0;
      auto added = client.Post("/openapi/rest/doc/addReceiver", sgasim::WriteJson(Signed(token, receiver)),
                               "application/json");
      if (!added || added->body.find("\"errCode\":0") == std::string::npos) ++failures[t];
    });
  }
  // A signature line whole, with its number.
  const std::regex line(R"(\n%sga-sim signature (\d+) doc=\d+ seal=\d+ signer=alice page=(\d+) x=(\d+) y=0\n)");
  // Returns an empty string for good content and otherwise describes the first fault. A document
  // with no signatures yet is good too, as the reader may download before the first signing.
  const auto checkContent = [&](const std::string& content, std::set<std::pair<int, int>>* seen) {
    if (content.compare(0, pdf.size(), pdf) != 0) return std::string("the upload is not the start");
    int number = 0;
    auto it = std::sregex_iterator(content.begin() + static_cast<long>(pdf.size()), content.end(), line);
    std::size_t covered = pdf.size();
    for (; it != std::sregex_iterator(); ++it) {
      // The regex search skips text that does not match, so a torn line shows as a gap before the
      // next match. Positions count from the end of the 28-byte upload: the first signature must
      // be at 0, and 0 + 28 equals covered.
      if (static_cast<std::size_t>(it->position()) + pdf.size() != covered) return std::string("a torn line");
      covered += static_cast<std::size_t>(it->length());
      if (std::stoi((*it)[1]) != ++number) return "signature " + (*it)[1].str() + " where " + std::to_string(number) + " belongs";
      if (seen != nullptr && !seen->emplace(std::stoi((*it)[2]), std::stoi((*it)[3])).second) {
        return "page " + (*it)[2].str() + " x " + (*it)[3].str() + " signed twice";
      }
    }
    // A torn line at the very end has no later match to reveal it, so the covered length is
    // compared with the full size.
    return covered == content.size() ? std::string() : std::string("bytes after the last whole line");
  };
  std::string readerFault;
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", port);
    // Stops at the first fault, so that a later good download cannot overwrite it. Only this
    // thread touches readerFault until the join.
    for (int i = 0; i < 50 && readerFault.empty(); ++i) {
      auto got = client.Get(download.c_str());
      readerFault = got ? checkContent(got->body, nullptr) : "no download";
    }
  });
  for (std::thread& t : threads) t.join();
  reader.join();
  EXPECT_EQ(readerFault, "");
  for (int t = 0; t < kSigners; ++t) EXPECT_EQ(failures[t], 0) << "signer " << t;

  // Every signing is there once, numbered in order.
  auto got = client_->Get(download.c_str());
  ASSERT_TRUE(got);
  std::set<std::pair<int, int>> seen;
  EXPECT_EQ(checkContent(got->body, &seen), "");
  // 400 distinct pairs, with duplicates already ruled out by checkContent, mean that no signing
  // was lost.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kSigners * kSignings));
  Json::Value list(Json::objectValue);
  list["type"] = 0;
  list["pageSize"] = 10;
  list["startIndex"] = 0;
  list["docName"] = "";
  list["docId"] = docId;
  Json::Value docs;
  res = client_->Post("/openapi/rest/doc/find", sgasim::WriteJson(Signed(token, list)), "application/json");
  ASSERT_TRUE(res && sgasim::ParseJson(res->body, &docs));
  EXPECT_EQ(docs["docs"][0]["signCount"].asInt(), kSigners * kSignings) << res->body;
  EXPECT_EQ(docs["docs"][0]["receivers"].asInt(), kSigners) << res->body;

  const Json::Value counts = Counts(*client_);
  // Equal totals for requests and records show that no signing was counted without leaving its
  // record, or recorded twice.
  EXPECT_EQ(counts["/openapi/rest/countersign/signPdf"]["requests"].asInt(), kSigners * kSignings);
  EXPECT_EQ(counts["/openapi/rest/countersign/signPdf"]["records"].asInt(), kSigners * kSignings);
  EXPECT_EQ(counts["/openapi/rest/doc/addReceiver"]["records"].asInt(), kSigners);
}

}  // namespace
