// Self-test of the loopback servers, driven by libcurl directly.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.h"
#include "support/raw_http_server.h"
#include "support/wait.h"

namespace sgatest {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

struct CurlResult {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::vector<std::string> cookies;  // the handle's cookie list afterwards
};

size_t AppendBody(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One transfer on `handle` (or a fresh one); setup adds the request options.
template <class Setup>
CurlResult Perform(const std::string& url, Setup setup, CURL* handle = nullptr) {
  CurlResult r;
  CURL* curl = handle != nullptr ? handle : curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  setup(curl);
  r.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  curl_slist* cookies = nullptr;
  curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &cookies);
  for (curl_slist* c = cookies; c != nullptr; c = c->next) r.cookies.emplace_back(c->data);
  curl_slist_free_all(cookies);
  if (handle == nullptr) curl_easy_cleanup(curl);
  return r;
}

CurlResult Get(const std::string& url) {
  return Perform(url, [](CURL*) {});
}

// libcurl's process-wide set-up, once, before any test uses a handle.
class CurlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { curl_global_init(CURL_GLOBAL_DEFAULT); }
  void TearDown() override { curl_global_cleanup(); }
};
[[maybe_unused]] ::testing::Environment* const curl_environment =
    ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

enum class Kind { Httplib, Raw };

void PrintTo(Kind kind, std::ostream* os) { *os << (kind == Kind::Httplib ? "Httplib" : "Raw"); }

std::unique_ptr<ScriptedServer> MakeServer(Kind kind) {
  if (kind == Kind::Httplib) return std::make_unique<LoopbackServer>();
  return std::make_unique<RawHttpServer>();
}

// Behaviours both servers share.
class ServerTest : public ::testing::TestWithParam<Kind> {
 protected:
  std::unique_ptr<ScriptedServer> server_ = MakeServer(GetParam());
};

TEST_P(ServerTest, PostIsRecordedWithBodyAndHeaders) {
  server_->SetDefaultAnswer(Answer::Ok("{\"errCode\":0}"));
  const std::string body = "{\"name\":\"\xBA\xCF\xCD\xAC\",\"x\":1}\n";
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Connection: Keep-Alive");
  headers = curl_slist_append(headers, "OrbisHttp: ver1");
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Content-Type: application/json");
  auto r = Perform(server_->Url("/open/api?a=%41b&c=1"), [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Orbis");
    curl_easy_setopt(c, CURLOPT_COOKIE, "sid=s1");
  });
  curl_slist_free_all(headers);
  ASSERT_EQ(r.code, CURLE_OK);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"errCode\":0}");

  ASSERT_TRUE(server_->WaitForRequests(1, seconds(5)));
  auto reqs = server_->Requests();
  ASSERT_EQ(reqs.size(), 1u);
  const auto& q = reqs[0];
  EXPECT_EQ(q.method, "POST");
  EXPECT_EQ(q.target, "/open/api?a=%41b&c=1");
  EXPECT_EQ(q.path, "/open/api");
  EXPECT_EQ(q.query, "a=%41b&c=1");
  EXPECT_EQ(q.QueryValue("a"), "Ab");
  EXPECT_EQ(q.version, "HTTP/1.1");
  EXPECT_EQ(q.body, body);
  EXPECT_EQ(q.Header("connection"), "Keep-Alive");
  EXPECT_EQ(q.Header("OrbisHttp"), "ver1");
  EXPECT_EQ(q.Header("Cache-Control"), "no-cache");
  EXPECT_EQ(q.Header("Content-Type"), "application/json");
  EXPECT_EQ(q.HeaderCount("Content-Type"), 1u);
  EXPECT_EQ(q.Header("User-Agent"), "Orbis");
  EXPECT_EQ(q.Header("Cookie"), "sid=s1");
  EXPECT_EQ(q.Header("Content-Length"), std::to_string(body.size()));
  EXPECT_FALSE(q.isMultipart);
  EXPECT_FALSE(q.HasHeader("REMOTE_ADDR"));
}

TEST_P(ServerTest, FormBodyOfManyKilobytesIsKeptWhole) {
  // Longer than any limit a server might put on form bodies.
  std::string body = "k=" + std::string(45000, 'v') + "&p=%25%26%2B%3D";
  auto r = Perform(server_->Url("/login"), [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  });
  ASSERT_EQ(r.code, CURLE_OK);
  EXPECT_EQ(r.status, 200);
  auto reqs = server_->Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].body, body);
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(reqs[0].FormValue("p"), "%&+=");
  EXPECT_EQ(reqs[0].FormValue("k").size(), 45000u);
}

TEST_P(ServerTest, MultipartPartsKeepTheirOrder) {
  // The names are out of alphabetical order, and the file holds bytes that
  // look like line breaks and delimiters.
  const std::string file_bytes = std::string("\x00\x01\r\n--x\r\n\xFF", 10) + "end";
  curl_mime* mime = nullptr;
  auto r = Perform(server_->Url("/upload"), [&](CURL* c) {
    mime = curl_mime_init(c);
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, "zeta");
    curl_mime_data(part, "first", CURL_ZERO_TERMINATED);
    part = curl_mime_addpart(mime);
    curl_mime_name(part, "file");
    curl_mime_data(part, file_bytes.data(), file_bytes.size());
    curl_mime_filename(part, "\xBA\xCF\xCD\xAC.pdf");
    curl_mime_type(part, "application/pdf");
    part = curl_mime_addpart(mime);
    curl_mime_name(part, "alpha");
    curl_mime_data(part, "", CURL_ZERO_TERMINATED);
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
  });
  curl_mime_free(mime);
  ASSERT_EQ(r.code, CURLE_OK);
  auto reqs = server_->Requests();
  ASSERT_EQ(reqs.size(), 1u);
  const auto& q = reqs[0];
  EXPECT_EQ(q.Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
  ASSERT_TRUE(q.isMultipart);
  ASSERT_TRUE(q.multipartParsed);
  ASSERT_EQ(q.parts.size(), 3u);
  EXPECT_EQ(q.parts[0].name, "zeta");
  EXPECT_EQ(q.parts[0].content, "first");
  EXPECT_FALSE(q.parts[0].hasFilename);
  EXPECT_EQ(q.parts[1].name, "file");
  EXPECT_TRUE(q.parts[1].hasFilename);
  EXPECT_EQ(q.parts[1].filename, "\xBA\xCF\xCD\xAC.pdf");
  EXPECT_EQ(q.parts[1].contentType, "application/pdf");
  EXPECT_EQ(q.parts[1].content, file_bytes);
  EXPECT_EQ(q.parts[2].name, "alpha");
  EXPECT_EQ(q.parts[2].content, "");
  ASSERT_NE(q.Part("file"), nullptr);
  EXPECT_EQ(q.Part("file"), &q.parts[1]);
  // The raw body is kept as well.
  EXPECT_NE(q.body.find(file_bytes), std::string::npos);
}

TEST_P(ServerTest, ScriptedStatusAndBody) {
  server_->Enqueue(Answer::Status(500, "{\"e\":\"down\"}"));
  auto r = Get(server_->Url("/x"));
  ASSERT_EQ(r.code, CURLE_OK);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "{\"e\":\"down\"}");
  // The queue is used up: the default answer follows.
  r = Get(server_->Url("/x"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{}");
}

TEST_P(ServerTest, CloseWithoutAnswerGivesNothing) {
  server_->Enqueue(Answer::Close());
  auto r = Get(server_->Url("/x"));
  EXPECT_EQ(r.code, CURLE_GOT_NOTHING);
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(server_->RequestCount(), 1u);
}

TEST_P(ServerTest, StopHalfwayGivesPartialFile) {
  Answer a = Answer::Ok(std::string(10000, 'z'));
  a.stopHalfway = true;
  server_->Enqueue(a);
  auto r = Get(server_->Url("/x"));
  EXPECT_EQ(r.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(r.body, std::string(5000, 'z'));
}

TEST_P(ServerTest, DelayedAnswer) {
  Answer a = Answer::Ok("late");
  a.delayMs = 300;
  server_->Enqueue(a);
  auto start = steady_clock::now();
  auto r = Get(server_->Url("/x"));
  auto elapsed = steady_clock::now() - start;
  ASSERT_EQ(r.code, CURLE_OK);
  EXPECT_EQ(r.body, "late");
  EXPECT_GE(elapsed, milliseconds(300));
}

TEST_P(ServerTest, SetCookieReachesTheClientAndComesBack) {
  Answer a = Answer::Ok("{}");
  a.headers.emplace_back("Set-Cookie", "sid=abc123; Path=/");
  a.headers.emplace_back("Set-Cookie", "lang=zh; Path=/");
  server_->Enqueue(a);
  CURL* curl = curl_easy_init();
  auto enable = [](CURL* c) { curl_easy_setopt(c, CURLOPT_COOKIEFILE, ""); };
  auto r = Perform(server_->Url("/login"), enable, curl);
  ASSERT_EQ(r.code, CURLE_OK);
  ASSERT_EQ(r.cookies.size(), 2u);
  std::string all = r.cookies[0] + "\n" + r.cookies[1];
  EXPECT_NE(all.find("sid\tabc123"), std::string::npos) << all;
  EXPECT_NE(all.find("lang\tzh"), std::string::npos) << all;
  r = Perform(server_->Url("/next"), enable, curl);
  curl_easy_cleanup(curl);
  ASSERT_EQ(r.code, CURLE_OK);
  auto reqs = server_->Requests();
  ASSERT_EQ(reqs.size(), 2u);
  std::string cookie = reqs[1].Header("Cookie");
  EXPECT_NE(cookie.find("sid=abc123"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("lang=zh"), std::string::npos) << cookie;
}

TEST_P(ServerTest, AnswersComeFromPathQueueThenQueueThenHandlerThenDefault) {
  server_->Enqueue("/b", Answer::Ok("b1"));
  server_->Enqueue(Answer::Ok("q1"));
  server_->SetHandler([](const RecordedRequest& r) { return Answer::Ok("hook:" + r.path); });
  EXPECT_EQ(Get(server_->Url("/a")).body, "q1");
  EXPECT_EQ(Get(server_->Url("/b")).body, "b1");
  EXPECT_EQ(Get(server_->Url("/b")).body, "hook:/b");
  server_->SetHandler(nullptr);
  server_->SetDefaultAnswer(Answer::Status(404, "none"));
  auto r = Get(server_->Url("/c"));
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "none");
  server_->ResetAnswers();
  EXPECT_EQ(Get(server_->Url("/c")).body, "{}");
  EXPECT_EQ(server_->RequestCount(), 5u);
  server_->Clear();
  EXPECT_EQ(server_->RequestCount(), 0u);
  EXPECT_FALSE(server_->WaitForRequests(1, milliseconds(20)));
}

TEST_P(ServerTest, GeneratedLargeBodyFollowsThePattern) {
  Answer a;
  a.bodySize = 20 * 1024 * 1024 + 17;
  a.contentType = "application/octet-stream";
  server_->Enqueue(a);
  auto r = Get(server_->Url("/big"));
  ASSERT_EQ(r.code, CURLE_OK);
  ASSERT_EQ(r.body.size(), a.bodySize);
  EXPECT_TRUE(MatchesPattern(r.body));
}

TEST_P(ServerTest, StallPausesInTheMiddleOfTheBody) {
  Answer a;
  a.bodySize = 4000;
  a.stallAfterBytes = 1000;
  a.stallMs = 300;
  server_->Enqueue(a);
  auto start = steady_clock::now();
  auto r = Get(server_->Url("/stall"));
  auto elapsed = steady_clock::now() - start;
  ASSERT_EQ(r.code, CURLE_OK);
  EXPECT_TRUE(MatchesPattern(r.body));
  EXPECT_EQ(r.body.size(), 4000u);
  EXPECT_GE(elapsed, milliseconds(300));
}

TEST_P(ServerTest, StopEndsALongStallAtOnce) {
  Answer a;
  a.bodySize = 4000;
  a.stallAfterBytes = 1000;
  a.stallMs = 60000;
  server_->Enqueue(a);
  std::atomic<size_t> received{0};
  struct Sink {
    std::atomic<size_t>* count;
  } sink{&received};
  CurlResult r;
  std::thread client([&] {
    r = Perform(server_->Url("/stall"), [&](CURL* c) {
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION,
                       +[](char*, size_t size, size_t n, void* s) -> size_t {
                         static_cast<Sink*>(s)->count->fetch_add(size * n);
                         return size * n;
                       });
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    });
  });
  const bool stalled = WaitUntil([&] { return received.load() >= 1000; }, seconds(10));
  auto start = steady_clock::now();
  server_.reset();  // stops the server
  EXPECT_LT(steady_clock::now() - start, seconds(5));
  client.join();
  EXPECT_TRUE(stalled);
  EXPECT_EQ(r.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(received.load(), 1000u);
}

TEST_P(ServerTest, StopEndsALongDelayAndIdleConnections) {
  Answer a = Answer::Ok("never");
  a.delayMs = 60000;
  server_->Enqueue("/slow", a);
  // A kept-alive idle connection as well.
  CURL* idle = curl_easy_init();
  ASSERT_EQ(Perform(server_->Url("/idle"), [](CURL*) {}, idle).code, CURLE_OK);
  CurlResult r;
  std::thread client([&] { r = Get(server_->Url("/slow")); });
  const bool arrived = server_->WaitForRequests(2, seconds(10));
  auto start = steady_clock::now();
  server_.reset();
  EXPECT_LT(steady_clock::now() - start, seconds(5));
  client.join();
  curl_easy_cleanup(idle);
  EXPECT_TRUE(arrived);
  EXPECT_EQ(r.code, CURLE_GOT_NOTHING);
  EXPECT_TRUE(r.body.empty());
}

TEST_P(ServerTest, ManyConcurrentRequestsAreServedTogether) {
  // Every answer waits until all requests have arrived: this only completes
  // when the server holds all of them open at the same time.
  constexpr int kCount = 300;
  ScriptedServer* server = server_.get();
  server_->SetHandler([server](const RecordedRequest&) {
    return server->WaitForRequests(kCount, seconds(30)) ? Answer::Ok("all")
                                                         : Answer::Status(503, "short");
  });
  CURLM* multi = curl_multi_init();
  std::vector<CURL*> handles;
  std::vector<std::string> bodies(kCount);
  const std::string url = server_->Url("/c");
  for (int i = 0; i < kCount; ++i) {
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &bodies[i]);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    curl_multi_add_handle(multi, c);
    handles.push_back(c);
  }
  int running = 0;
  do {
    curl_multi_perform(multi, &running);
    if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  } while (running > 0);
  int ok = 0;
  CURLMsg* msg;
  int left = 0;
  while ((msg = curl_multi_info_read(multi, &left)) != nullptr) {
    if (msg->msg == CURLMSG_DONE && msg->data.result == CURLE_OK) ++ok;
  }
  for (CURL* c : handles) {
    curl_multi_remove_handle(multi, c);
    curl_easy_cleanup(c);
  }
  curl_multi_cleanup(multi);
  EXPECT_EQ(ok, kCount);
  for (const auto& b : bodies) ASSERT_EQ(b, "all");
}

TEST_P(ServerTest, KeptConnectionAnswersWithoutWaitingForAcks) {
  // Small writes on a kept connection wait about 40 ms each for the peer's
  // delayed acknowledgement unless the server turns off Nagle's algorithm.
  constexpr int kRequests = 20;
  CURL* curl = curl_easy_init();
  auto start = steady_clock::now();
  for (int i = 0; i < kRequests; ++i) {
    auto r = Perform(server_->Url("/k"), [](CURL* c) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, "{\"a\":1}");
    }, curl);
    ASSERT_EQ(r.code, CURLE_OK);
  }
  auto elapsed = steady_clock::now() - start;
  long connects = 0;
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
  curl_easy_cleanup(curl);
  EXPECT_EQ(connects, 0) << "the last request did not reuse the connection";
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(elapsed).count(), kRequests * 40 / 2);
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerTest, ::testing::Values(Kind::Httplib, Kind::Raw),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::Httplib ? "Httplib" : "Raw";
                         });

TEST(RawHttpServerTest, KeepsTheRequestHeadInWireOrder) {
  RawHttpServer server;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Connection: Keep-Alive");
  headers = curl_slist_append(headers, "OrbisHttp: ver1");
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Content-Type: text / html");
  auto r = Perform(server.Url("/p"), [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "a=1");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Orbis");
  });
  curl_slist_free_all(headers);
  ASSERT_EQ(r.code, CURLE_OK);
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  const auto& q = reqs[0];
  EXPECT_EQ(q.rawHead.rfind("POST /p HTTP/1.1\r\n", 0), 0u) << q.rawHead;
  EXPECT_EQ(q.rawHead.substr(q.rawHead.size() - 4), "\r\n\r\n");
  std::vector<std::string> names;
  for (const auto& h : q.headers) names.push_back(h.first);
  // curl puts its own lines first; ours follow in the order they were given.
  auto at = [&](const std::string& n) {
    return std::find(names.begin(), names.end(), n) - names.begin();
  };
  EXPECT_LT(at("Connection"), at("OrbisHttp"));
  EXPECT_LT(at("OrbisHttp"), at("Cache-Control"));
  EXPECT_LT(at("Cache-Control"), at("Content-Type"));
  EXPECT_LT(at("Content-Type"), static_cast<std::ptrdiff_t>(names.size()));
  EXPECT_NE(q.rawHead.find("\r\nContent-Type: text / html\r\n"), std::string::npos);
  EXPECT_EQ(q.body, "a=1");
}

TEST(RawHttpServerTest, ReadsChunkedBodiesAndAnswersExpectContinue) {
  RawHttpServer server;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Transfer-Encoding: chunked");
  headers = curl_slist_append(headers, "Expect: 100-continue");
  std::string body = std::string(70000, 'c') + "tail";
  struct Reader {
    const std::string* data;
    size_t pos;
  } reader{&body, 0};
  auto start = steady_clock::now();
  auto r = Perform(server.Url("/chunked"), [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_READFUNCTION,
                     +[](char* buf, size_t size, size_t n, void* p) -> size_t {
                       auto* rd = static_cast<Reader*>(p);
                       size_t take = std::min(size * n, rd->data->size() - rd->pos);
                       std::memcpy(buf, rd->data->data() + rd->pos, take);
                       rd->pos += take;
                       return take;
                     });
    curl_easy_setopt(c, CURLOPT_READDATA, &reader);
  });
  curl_slist_free_all(headers);
  ASSERT_EQ(r.code, CURLE_OK);
  // curl waits a whole second for 100 Continue when nobody sends it.
  EXPECT_LT(steady_clock::now() - start, milliseconds(900));
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].body, body);
}

TEST(RefusedPortTest, NothingListens) {
  auto r = Get("http://127.0.0.1:" + std::to_string(RefusedPort()) + "/");
  EXPECT_EQ(r.code, CURLE_COULDNT_CONNECT);
}

TEST(DecodeFormTest, Cases) {
  struct Case {
    const char* text;
    HeaderList fields;
  };
  const Case cases[] = {
      {"", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"p=%25%26%2B%3D&q=x+y", {{"p", "%&+="}, {"q", "x y"}}},
      {"flag&=v&k=", {{"flag", ""}, {"", "v"}, {"k", ""}}},
      {"bad=%zz%4", {{"bad", "%zz%4"}}},
      {"n=\xBA\xCF", {{"n", "\xBA\xCF"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeForm(c.text), c.fields) << c.text;
}

TEST(ParseMultipartTest, RefusesBrokenBodies) {
  struct Case {
    const char* type;
    std::string body;
    bool ok;
    size_t parts;
  };
  const Case cases[] = {
      {"multipart/form-data; boundary=XyZ",
       "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--XyZ--\r\n", true, 1},
      {"multipart/form-data; boundary=\"XyZ\"",
       "preamble\r\n--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--XyZ--", true,
       1},
      {"multipart/form-data; boundary=XyZ", "--XyZ--\r\n", true, 0},
      {"multipart/form-data", "--XyZ--\r\n", false, 0},
      {"multipart/form-data; boundary=XyZ",
       "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno end", false, 0},
      {"multipart/form-data; boundary=XyZ", "garbage", false, 0},
  };
  for (const auto& c : cases) {
    std::vector<MultipartPart> parts;
    EXPECT_EQ(ParseMultipart(c.type, c.body, parts), c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(parts.size(), c.parts) << c.body;
    }
  }
}

TEST(ParseMultipartTest, FileNameKeepsBackslashesAsSent) {
  std::vector<MultipartPart> parts;
  ASSERT_TRUE(ParseMultipart(
      "multipart/form-data; boundary=b",
      "--b\r\nContent-Disposition: form-data; name=\"res_file[0]\"; filename=\"C:\\fonts\\a.ps\"\r\n"
      "Content-Type: application/postscript\r\n\r\n%!PS\r\n--b--\r\n",
      parts));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].name, "res_file[0]");
  EXPECT_EQ(parts[0].filename, "C:\\fonts\\a.ps");
  EXPECT_EQ(parts[0].contentType, "application/postscript");
  EXPECT_EQ(parts[0].content, "%!PS");
  ASSERT_EQ(parts[0].headers.size(), 2u);
  EXPECT_EQ(parts[0].headers[0].first, "Content-Disposition");
}

TEST(CallbackRecorderTest, CollectsFromManyThreads) {
  auto& rec = CallbackRecorder::Instance();
  rec.Clear();
  ResultCallback callback = &CallbackRecorder::Record;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([callback, t] {
      for (int i = 0; i < 50; ++i) callback(t, i, i % 2 ? reinterpret_cast<const SGA_WCHAR*>(u"\u5931\u8D25") : nullptr);
    });
  }
  EXPECT_TRUE(rec.WaitForCount(400, seconds(10)));
  for (auto& th : threads) th.join();
  auto events = rec.Events();
  ASSERT_EQ(events.size(), 400u);
  int nulls = 0;
  for (const auto& e : events) {
    if (e.textIsNull) {
      ++nulls;
      EXPECT_TRUE(e.text.empty());
    } else {
      EXPECT_EQ(e.Utf8(), "\xE5\xA4\xB1\xE8\xB4\xA5");  // 失败
    }
  }
  EXPECT_EQ(nulls, 200);
  EXPECT_FALSE(rec.WaitForCount(401, milliseconds(10)));
}

TEST(WaitUntilTest, ReportsTimeoutAndSuccess) {
  EXPECT_FALSE(WaitUntil([] { return false; }, milliseconds(20)));
  std::atomic<bool> flag{false};
  std::thread t([&] { flag = true; });
  EXPECT_TRUE(WaitUntil([&] { return flag.load(); }, seconds(5)));
  t.join();
}

}  // namespace
}  // namespace sgatest
