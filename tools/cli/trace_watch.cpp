#include "trace_watch.h"

#include <algorithm>
#include <cctype>

namespace sgacli {

namespace {

// Notes kept for marks still in use; a command waits for one request, so
// a long session needs only the recent ones.
constexpr std::size_t kMaxNotes = 10000;
// A line this long without its end is taken as it is.
constexpr std::size_t kMaxLine = 64 * 1024;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The text after prefix up to the first of the stop characters (or the end).
bool After(const std::string& text, const std::string& prefix, const char* stops, std::string* value) {
  const std::size_t at = text.find(prefix);
  if (at == std::string::npos) return false;
  const std::size_t start = at + prefix.size();
  std::size_t end = text.find_first_of(stops, start);
  if (end == std::string::npos) end = text.size();
  *value = text.substr(start, end - start);
  return !value->empty();
}

bool LooksLikeHeader(const std::string& line) {
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string::npos) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c <= ' ' || c >= 127) return false;
  }
  return true;
}

bool IsDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string HostOfUrl(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::string();
  const std::size_t start = scheme + 3;
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  std::string authority = url.substr(start, end - start);
  // A user and password never appear in a message.
  const std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  return authority;
}

FailurePlace PlaceOf(const std::vector<HostNote>& notes, bool othersRunning) {
  auto all = [&](HostNote::Kind kind) {
    std::vector<std::string> texts;
    for (const HostNote& note : notes) {
      if (note.kind == kind) texts.push_back(note.text);
    }
    return texts;
  };
  const bool proxied = std::any_of(notes.begin(), notes.end(), [](const HostNote& note) {
    return note.kind == HostNote::Proxied || note.kind == HostNote::Proxy;
  });
  FailurePlace place;
  std::vector<std::string> hosts = all(HostNote::Target);
  const std::vector<std::string> peers = all(HostNote::Peer);
  const std::vector<std::string> addresses = all(HostNote::PeerAddress);
  // Without a proxy the connection's peer is the URL's host.
  if (hosts.empty() && !proxied) hosts = !peers.empty() ? peers : addresses;
  std::vector<std::string> distinct;
  for (const std::string& host : hosts) {
    if (std::find(distinct.begin(), distinct.end(), host) == distinct.end()) distinct.push_back(host);
  }
  if (othersRunning && distinct.size() > 1) {
    place.candidates = distinct;
  } else if (!hosts.empty()) {
    place.host = hosts.back();  // after redirects and retries, the last
  }
  const std::vector<std::string> proxies = all(HostNote::Proxy);
  if (!proxies.empty()) {
    place.proxy = proxies.back();
  } else if (proxied) {
    place.proxy = !peers.empty() ? peers.back() : !addresses.empty() ? addresses.back() : std::string();
  }
  const std::vector<std::string> refusals = all(HostNote::ProxyStatus);
  const std::vector<std::string> statuses = all(HostNote::Status);
  if (!refusals.empty()) {
    place.status = refusals.back();
    place.statusFromProxy = true;
  } else if (!statuses.empty()) {
    place.status = statuses.back();
  }
  return place;
}

std::string DescribePlace(const FailurePlace& place, bool withStatus) {
  std::string text;
  if (!place.candidates.empty()) {
    text = "host ";
    for (std::size_t i = 0; i < place.candidates.size(); ++i) text += (i == 0 ? "" : " or ") + place.candidates[i];
    text += " (other requests were running)";
  } else if (!place.host.empty()) {
    text = "host " + place.host;
  }
  if (!place.proxy.empty()) text += (text.empty() ? "the proxy " : " through the proxy ") + place.proxy;
  if (withStatus && !place.status.empty() && !text.empty()) {
    text += place.statusFromProxy ? " (the proxy answered HTTP " + place.status + ")" : ", HTTP status " + place.status;
  }
  return text;
}

TraceWatch::TraceWatch(std::FILE* out, bool showTrace) : out_(out), showTrace_(showTrace) {}

void TraceWatch::Feed(const char* data, std::size_t size) {
  std::string pass;  // the library's own lines, which always reach the user
  {
    std::lock_guard<std::mutex> lock(mutex_);
    partial_.append(data, size);
    std::size_t start = 0;
    for (;;) {
      std::size_t end = partial_.find('\n', start);
      if (end == std::string::npos) {
        if (partial_.size() - start < kMaxLine) break;
        end = partial_.size() - 1;
      }
      std::string line = partial_.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!Take(line) && !showTrace_) pass += partial_.substr(start, end + 1 - start);
      start = end + 1;
    }
    partial_.erase(0, start);
    while (notes_.size() > kMaxNotes) {
      notes_.pop_front();
      ++dropped_;
    }
  }
  // Written with no lock held: the stream has a lock of its own.
  if (showTrace_) {
    std::fwrite(data, 1, size, out_);
  } else if (!pass.empty()) {
    std::fwrite(pass.data(), 1, pass.size(), out_);
  }
  std::fflush(out_);
}

std::size_t TraceWatch::Mark() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_ + notes_.size();
}

std::vector<HostNote> TraceWatch::Since(std::size_t mark) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t from = mark < dropped_ ? 0 : std::min(mark - dropped_, notes_.size());
  return std::vector<HostNote>(notes_.begin() + static_cast<std::ptrdiff_t>(from), notes_.end());
}

// The library marks its trace as the HTTP library's own verbose output:
// "* " notes, "> " a request's head (whose further lines follow unmarked,
// up to an empty line) and "< " each line of an answer's head.
bool TraceWatch::Take(const std::string& line) {
  auto note = [&](HostNote::Kind kind, std::string text) { notes_.push_back({kind, std::move(text)}); };
  if (inRequestHead_) {
    if (line.empty()) {
      inRequestHead_ = false;
      return true;
    }
    if (!StartsWith(line, "* ") && !StartsWith(line, "< ") && !StartsWith(line, "> ")) {
      if (!LooksLikeHeader(line)) {
        inRequestHead_ = false;
        return false;
      }
      std::string host;
      if (line.size() > 5 && std::tolower(static_cast<unsigned char>(line[0])) == 'h' &&
          (line.compare(1, 4, "ost:") == 0 || line.compare(1, 4, "OST:") == 0)) {
        host = line.substr(5);
        host.erase(0, host.find_first_not_of(" \t"));
        if (!host.empty()) note(HostNote::Target, host);
      }
      return true;
    }
    inRequestHead_ = false;
  }
  std::string value;
  if (StartsWith(line, "> ")) {
    // The request line: "POST /path HTTP/1.1"; through a proxy the target is
    // a whole URL, or "CONNECT host:port" for a tunnel.
    inRequestHead_ = true;
    const std::string request = line.substr(2);
    const std::size_t blank = request.find(' ');
    if (blank != std::string::npos) {
      const std::string method = request.substr(0, blank);
      const std::string target = request.substr(blank + 1, request.find(' ', blank + 1) - blank - 1);
      if (method == "CONNECT") {
        note(HostNote::Target, target);
        note(HostNote::Proxied, std::string());
      } else if (target.find("://") != std::string::npos) {
        note(HostNote::Target, HostOfUrl(target));
        note(HostNote::Proxied, std::string());
      }
    }
    return true;
  }
  if (StartsWith(line, "< ")) {
    // A status line: "< HTTP/1.1 504 Gateway Time-out".
    if (StartsWith(line, "< HTTP/") && After(line.substr(2), " ", " ", &value) && IsDigits(value)) {
      note(HostNote::Status, value);
    }
    return true;
  }
  if (!StartsWith(line, "* ")) return false;
  const std::string text = line.substr(2);
  if (After(text, "Could not resolve host: ", " ", &value)) {
    note(HostNote::Target, value);
  } else if (After(text, "Could not resolve proxy: ", " ", &value)) {
    note(HostNote::Proxy, value);
  } else if (After(text, "Uses proxy env variable ", "", &value)) {
    std::string url;
    if (After(text, "== '", "'", &url)) note(HostNote::Proxy, HostOfUrl(url));
  } else if (After(text, "Establish HTTP proxy tunnel to ", " ", &value)) {
    note(HostNote::Target, value);
    note(HostNote::Proxied, std::string());
  } else if (StartsWith(text, "Connected to ") || StartsWith(text, "Failed to connect to ")) {
    // "Connected to NAME (ADDRESS) port N", "Failed to connect to NAME port N after ..."
    const std::string rest = text.substr(StartsWith(text, "Connected") ? 13 : 21);
    std::string port;
    const std::string name = rest.substr(0, rest.find(' '));
    if (!name.empty() && After(rest, " port ", " ", &port) && IsDigits(port)) {
      note(HostNote::Peer, (name.find(':') != std::string::npos ? "[" + name + "]" : name) + ":" + port);
    }
  } else if (After(text, "Trying ", " ", &value)) {
    if (value.size() > 3 && value.compare(value.size() - 3, 3, "...") == 0) value.resize(value.size() - 3);
    note(HostNote::PeerAddress, value);
  } else if (After(text, "target host name '", "'", &value)) {
    note(HostNote::Target, value);
  } else if (After(text, "CONNECT tunnel failed, response ", " ", &value)) {
    note(HostNote::ProxyStatus, value);
  } else if (After(text, "Re-using existing connection ", "", &value)) {
    // It names the peer without its port: only whether it is a proxy.
    if (text.find(" with proxy ") != std::string::npos) note(HostNote::Proxied, std::string());
  }
  return true;
}

}  // namespace sgacli
