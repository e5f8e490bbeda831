// Small helpers of the platform simulator: digests, Base64, form decoding,
// JSON text, certificates and generated documents.
#pragma once

#include <json/value.h>

#include <string>
#include <utility>
#include <vector>

namespace sgasim {

// MD5 of the bytes, as 32 lowercase hexadecimal digits.
std::string Md5Hex(const std::string& data);
// SHA-256 of the bytes, raw 32 bytes.
std::string Sha256(const std::string& data);
// count random bytes from the system's generator, as lowercase hexadecimal.
std::string RandomHex(std::size_t count);
// A random decimal number of the given number of digits (leading zeros kept).
std::string RandomDigits(std::size_t count);

std::string Base64Encode(const std::string& bytes);
// Standard alphabet with "=" padding; white space is skipped. False for any
// other character, misplaced padding or a dangling character.
bool Base64Decode(const std::string& text, std::string* bytes);

// application/x-www-form-urlencoded: fields split at "&", name and value at
// the first "=", "+" read as a space and %XX as the byte XX. A "%" that is not
// followed by two hexadecimal digits stays as it is.
std::string FormDecode(const std::string& text);
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& body);

// Compact JSON text, UTF-8 bytes written as they are.
std::string WriteJson(const Json::Value& value);
bool ParseJson(const std::string& text, Json::Value* value);

// The simulator's own paths (/sim/...), which are neither counted nor failed.
bool IsSimulatorPath(const std::string& path);

// ASCII-only lower case, for names compared without regard to case.
std::string AsciiLower(const std::string& text);
std::string AsciiUpper(const std::string& text);

struct CertificateInfo {
  std::string commonName;  // first subject CN, UTF-8
  std::string serialHex;   // serial INTEGER content octets, uppercase hex
};
// Parses one DER-encoded X.509 certificate that fills the whole buffer.
bool ParseCertificate(const std::string& der, CertificateInfo* info, std::string* error);

// text converted from UTF-8 to the named iconv code page; false when the
// page is unknown or a character has no equivalent there.
bool ConvertFromUtf8(const std::string& text, const std::string& codePage, std::string* out);

// A one-page PDF 1.4 file showing the lines (ASCII; other bytes become "?").
std::string MakePdf(const std::vector<std::string>& lines);

// A 1 x 1 PNG image, used where a seal image has to be made up.
const std::string& PlaceholderPng();

}  // namespace sgasim
