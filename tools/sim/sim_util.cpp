/*
 * Converts between the byte, text and document forms the simulator exchanges, using OpenSSL for
 * digests, random bytes and certificates, JsonCpp for JSON and iconv for code pages. Strings serve
 * as plain byte buffers, so digests and decoded data may contain zero bytes. Digest and random
 * failures throw, while input that cannot be parsed or converted returns false. Base64Decode and
 * ConvertFromUtf8 write their output only on success, but ParseCertificate fills its result in
 * stages. Apart from the cached placeholder image, nothing is kept between calls.
 */
#include "sim_util.h"

#include <iconv.h>
#include <json/reader.h>
#include <json/writer.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace sgasim {

namespace {

// Writes the high half of each byte first, so 0x3A gives "3a". The caller's digit table decides
// between lower and upper case.
std::string Hex(const unsigned char* bytes, std::size_t count, const char* digits) {
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}

std::string Digest(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1) {
    throw std::runtime_error("digest failed");
  }
  // Built with an explicit length because a raw digest can contain zero bytes.
  return std::string(reinterpret_cast<char*>(out), length);
}

// Returns -1 for anything but a hexadecimal digit, which FormDecode uses to leave a malformed
// escape alone.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string Md5Hex(const std::string& data) {
  const std::string d = Digest(EVP_md5(), data);
  return Hex(reinterpret_cast<const unsigned char*>(d.data()), d.size(), "0123456789abcdef");
}

std::string Sha256(const std::string& data) { return Digest(EVP_sha256(), data); }

std::string RandomHex(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<int>(count)) != 1) {
    throw std::runtime_error("no random bytes");
  }
  return Hex(reinterpret_cast<const unsigned char*>(bytes.data()), count, "0123456789abcdef");
}

std::string RandomDigits(std::size_t count) {
  std::string out;
  while (out.size() < count) {
    unsigned char b = 0;
    if (RAND_bytes(&b, 1) != 1) throw std::runtime_error("no random bytes");
    // The 250 accepted values give each digit exactly 25 chances: 247 yields 7, while 253 is
    // dropped and another byte drawn. Keeping 250 to 255 would favour the digits 0 to 5.
    if (b < 250) out += static_cast<char>('0' + b % 10);  // no bias
  }
  return out;
}

std::string Base64Encode(const std::string& bytes) {
  std::string out;
  // Rounds up to whole groups of three before multiplying: 4 bytes give (4 + 2) / 3 * 4 = 8
  // characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended over their
    // neighbours. "Man" becomes "TWFu".
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One or two bytes are left over; the missing low bits stay zero and "=" fills the group. "M"
  // gives "TQ==" and "Ma" gives "TWE=".
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Collects six bits per symbol and emits a byte whenever eight are available. For "TQ==", T is 19
// and Q is 16, so the buffer holds 19 * 64 + 16 = 1232 with 12 bits; shifting right by 4 gives 77,
// "M". The two "=" then complete the group. Empty text decodes to empty bytes.
bool Base64Decode(const std::string& text, std::string* bytes) {
  std::string out;
  // Never cleared: older bits shift out of the unsigned value harmlessly, since at most the lowest
  // 12 are still needed.
  unsigned buffer = 0;
  int bits = 0;
  int symbols = 0;  // symbols of the current group of four
  int padding = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      // Padding only closes a group of two or three symbols.
      if (symbols + padding < 2) return false;
      ++padding;
      if (symbols + padding > 4) return false;
      continue;
    }
    if (padding > 0) return false;  // data after padding
    const char* p = nullptr;
    for (const char* a = kBase64Alphabet; *a != '\0'; ++a) {
      if (*a == c) {
        p = a;
        break;
      }
    }
    if (p == nullptr) return false;
    buffer = (buffer << 6) | static_cast<unsigned>(p - kBase64Alphabet);
    bits += 6;
    // Returns to 0 after a full group, so an "=" straight after "TWFu" is refused.
    symbols = (symbols + 1) % 4;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // Padding, once begun, must complete the group: "TQ=" fails with 2 + 1 = 3. Leaving it out
  // altogether is accepted, so "TQ" decodes like "TQ==".
  if (padding > 0 && symbols + padding != 4) return false;
  if (padding == 0 && symbols == 1) return false;  // six bits cannot make a byte
  *bytes = std::move(out);
  return true;
}

// Decodes in a single pass, so a plus sign produced by an escape is not turned into a space:
// "a%2Bb+c" becomes "a+b c".
std::string FormDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Splits before decoding, so an escaped "&" or "=" inside a name or value remains data. Fields
// keep their order and duplicates; empty ones are dropped. "a=1&&b" gives ("a", "1") and ("b",
// "").
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t start = 0;
  // Moving start past the separator, or past the end for the last field, ends the loop; an empty
  // body makes one pass and adds nothing.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string field = body.substr(start, end - start);
    if (!field.empty()) {
      const std::size_t eq = field.find('=');
      if (eq == std::string::npos) {
        fields.emplace_back(FormDecode(field), std::string());
      } else {
        fields.emplace_back(FormDecode(field.substr(0, eq)), FormDecode(field.substr(eq + 1)));
      }
    }
    start = end + 1;
  }
  return fields;
}

std::string WriteJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // An empty indentation puts the whole document on one line.
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

bool ParseJson(const std::string& text, Json::Value* value) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  // Without this, text following a complete JSON value would be ignored instead of failing the
  // parse.
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), value, &errors);
}

// compare stops at the end of a shorter path, so "/sim" is simply unequal and needs no length
// check.
bool IsSimulatorPath(const std::string& path) { return path.compare(0, 5, "/sim/") == 0; }

std::string AsciiLower(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Tests explicit ranges rather than the locale, so the bytes of multi-byte UTF-8 characters
    // pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string AsciiUpper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The serial is stored before the common name is checked, so info can be partly filled when this
// returns false.
bool ParseCertificate(const std::string& der, CertificateInfo* info, std::string* error) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (cert == nullptr) {
    *error = "not a DER-encoded X.509 certificate";
    return false;
  }
  std::unique_ptr<X509, decltype(&X509_free)> owner(cert, &X509_free);
  // d2i_X509 moved p just past the certificate, so any other position than the end means trailing
  // bytes.
  if (p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    *error = "bytes follow the certificate";
    return false;
  }
  // The serial as the certificate holds it, a leading 0x00 included: encode
  // the INTEGER again and skip its tag and length octets.
  const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
  unsigned char* encoded = nullptr;
  // Given a null pointer, OpenSSL allocates the output buffer, which must be released with
  // OPENSSL_free on each path.
  const int encodedLength = i2d_ASN1_INTEGER(serial, &encoded);
  if (encodedLength < 2 || encoded == nullptr) {
    OPENSSL_free(encoded);
    *error = "certificate serial number cannot be read";
    return false;
  }
  // A length octet below 0x80 is the length itself: 02 03 00 A1 B2 has offset 2 and gives
  // "00A1B2". Otherwise its low seven bits count the length octets that follow, so 0x81 moves the
  // offset to 3.
  std::size_t offset = 2;
  if (encoded[1] & 0x80) offset = 2 + (encoded[1] & 0x7F);
  if (offset > static_cast<std::size_t>(encodedLength)) offset = static_cast<std::size_t>(encodedLength);
  info->serialHex = Hex(encoded + offset, static_cast<std::size_t>(encodedLength) - offset,
                        "0123456789ABCDEF");
  OPENSSL_free(encoded);

  info->commonName.clear();
  X509_NAME* subject = X509_get_subject_name(cert);
  const int index = subject == nullptr ? -1 : X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (index < 0) {
    *error = "certificate subject has no common name";
    return false;
  }
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
  unsigned char* utf8 = nullptr;
  // The name may be stored in one of several ASN.1 string types; this brings them all to UTF-8. A
  // negative result means failure, and zero is caught by the empty check below.
  const int utf8Length = ASN1_STRING_to_UTF8(&utf8, data);
  if (utf8Length < 0) {
    *error = "certificate common name cannot be read";
    return false;
  }
  info->commonName.assign(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(utf8Length));
  OPENSSL_free(utf8);
  if (info->commonName.empty()) {
    *error = "certificate common name is empty";
    return false;
  }
  return true;
}

bool ConvertFromUtf8(const std::string& text, const std::string& codePage, std::string* out) {
  iconv_t cd = iconv_open(codePage.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  // iconv takes a non-const input pointer, so it works on a copy.
  std::string input = text;
  char* in = input.empty() ? nullptr : &input[0];
  std::size_t inLeft = input.size();
  char buffer[256];
  bool ok = true;
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // Advances in and inLeft past what it converted. E2BIG only means the 256-byte buffer is full,
    // so the loop saves that piece and carries on; other errors, such as a malformed UTF-8
    // sequence, end the conversion.
    const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    result.append(buffer, sizeof buffer - outLeft);
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (ok) *out = std::move(result);
  return ok;
}

// The text stream is built first because its object must state its length. Lines are neither
// wrapped nor moved to a new page: they start at height 770 and go down 18 units each, so the 44th
// would sit at -4, below the page.
std::string MakePdf(const std::vector<std::string>& lines) {
  std::string content = "BT /F1 14 Tf 72 770 Td 18 TL\n";
  for (const std::string& line : lines) {
    content += "(";
    for (char c : line) {
      const unsigned char u = static_cast<unsigned char>(c);
      // Parentheses delimit a PDF string and the backslash escapes, so each of them needs a
      // backslash in front.
      if (c == '(' || c == ')' || c == '\\') {
        content += '\\';
        content += c;
      } else if (u < 0x20 || u >= 0x7F) {
        content += '?';
      } else {
        content += c;
      }
    }
    content += ") Tj T*\n";
  }
  content += "ET\n";

  // Position decides the object number, index 0 being object 1. References such as "5 0 R" depend
  // on this order.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
      "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, because the cross-reference table needs the byte where
    // it starts; the first is 9, the length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The count is one above the number of objects, as entry 0 is the head of the free list: five
  // objects give "0 6".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[32];
    // Each entry must be exactly 20 bytes, so the space before the line feed is required.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

const std::string& PlaceholderPng() {
  // Decoded once, on the first call; the returned reference stays valid until the program's static
  // objects are destroyed.
  static const std::string png = [] {
    std::string bytes;
    Base64Decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGM4w8DwHwAENAHMMxyLlwAAAABJRU5ErkJggg==",
        &bytes);
    return bytes;
  }();
  return png;
}

}  // namespace sgasim
