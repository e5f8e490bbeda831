#include "sim_exchange.h"

#include <strings.h>

#include <cstring>
#include <utility>
#include <vector>

#include "sim_util.h"

namespace sgasim {

namespace {

// Large enough that a file part arrives in few pieces.
constexpr std::size_t kFormBuffer = 64 * 1024;

bool StartsWithNoCase(const char* text, const char* prefix) {
  return text != nullptr && ::strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

struct CookieHeaders {
  std::vector<std::string> values;
};

MHD_Result CollectCookieHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  if (key != nullptr && value != nullptr && ::strcasecmp(key, "Cookie") == 0) {
    static_cast<CookieHeaders*>(cls)->values.emplace_back(value);
  }
  return MHD_YES;
}

// One piece of a multipart part: a part's first piece has offset 0 (an
// empty part is one empty piece at 0, which a part of the same name may
// continue when its bytes come in a later piece).
MHD_Result OnFormPiece(void* cls, MHD_ValueKind, const char* key, const char* filename, const char* contentType,
                       const char*, const char* data, uint64_t offset, std::size_t size) {
  Exchange& exchange = *static_cast<Exchange*>(cls);
  std::vector<UploadedPart>& parts = exchange.input.parts;
  const std::string name = key != nullptr ? key : "";
  const std::string file = filename != nullptr ? filename : "";
  const bool continues = !parts.empty() && parts.back().name == name && parts.back().filename == file &&
                         (offset > 0 || exchange.partOpenedEmpty);
  if (!continues) {
    UploadedPart part;
    part.name = name;
    part.filename = file;
    part.contentType = contentType != nullptr ? contentType : "";
    // curl gives every file part a file name and a content type, and text
    // parts neither.
    part.isFile = !part.filename.empty() || !part.contentType.empty();
    parts.push_back(std::move(part));
  }
  exchange.partOpenedEmpty = !continues && size == 0;
  if (size > 0) parts.back().content.append(data, size);
  return MHD_YES;
}

}  // namespace

Exchange::~Exchange() {
  if (form != nullptr) MHD_destroy_post_processor(form);
}

std::string RequestCookie(MHD_Connection* connection, const std::string& name) {
  CookieHeaders headers;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectCookieHeader, &headers);
  for (const std::string& header : headers.values) {
    std::size_t start = 0;
    while (start < header.size()) {
      std::size_t end = header.find(';', start);
      if (end == std::string::npos) end = header.size();
      std::string pair = header.substr(start, end - start);
      const std::size_t first = pair.find_first_not_of(' ');
      pair = first == std::string::npos ? std::string() : pair.substr(first);
      const std::size_t eq = pair.find('=');
      if (eq != std::string::npos && pair.substr(0, eq) == name) {
        std::string value = pair.substr(eq + 1);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        return value;
      }
      start = end + 1;
    }
  }
  return std::string();
}

void BeginBody(MHD_Connection* connection, Exchange* exchange) {
  const char* type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
  Input& input = exchange->input;
  if (StartsWithNoCase(type, "multipart/form-data")) {
    input.kind = BodyKind::kMultipart;
    exchange->form = MHD_create_post_processor(connection, kFormBuffer, &OnFormPiece, exchange);
    // No boundary: not a form at all.
    input.multipartBroken = exchange->form == nullptr;
  } else if (StartsWithNoCase(type, "application/x-www-form-urlencoded")) {
    input.kind = BodyKind::kForm;
  } else if (type != nullptr && std::string(type).find("json") != std::string::npos) {
    input.kind = BodyKind::kJson;
  }
}

void ReadBody(Exchange* exchange, const char* data, std::size_t size) {
  Input& input = exchange->input;
  if (input.kind != BodyKind::kMultipart) {
    input.body.append(data, size);
    return;
  }
  if (exchange->form == nullptr) return;
  if (MHD_post_process(exchange->form, data, size) != MHD_YES) {
    input.multipartBroken = true;
    MHD_destroy_post_processor(exchange->form);
    exchange->form = nullptr;
  }
}

void EndBody(Exchange* exchange) {
  if (exchange->form == nullptr) return;
  // A form cut short (no closing boundary) does not end cleanly.
  if (MHD_destroy_post_processor(exchange->form) != MHD_YES) exchange->input.multipartBroken = true;
  exchange->form = nullptr;
}

}  // namespace sgasim
