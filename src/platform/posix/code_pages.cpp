// Conversions between UTF-16, the ANSI code page and UTF-8.
//
// UTF-8 and UTF-16 are converted here directly, so they never depend on the
// ANSI page or on what iconv supports. The ANSI page goes through glibc iconv,
// one converter per thread and direction, reopened when the page name changes.
// iconv's side of it is glibc's wchar_t (UCS-4 in host order), which glibc
// converts in a single step; through UTF-16 every character the page lacks
// costs some ten microseconds, too slow for long texts full of them.

#include <errno.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace sga::platform {

namespace {

constexpr char kDefaultAnsiCodePage[] = "CP936";

constexpr char kWideCharset[] = "WCHAR_T";
static_assert(sizeof(wchar_t) == 4, "glibc's wchar_t holds one code point");

constexpr char16_t kReplacementChar = 0xFFFD;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool IsAscii(std::u16string_view text) {
    for (const char16_t c : text)
        if (c >= 0x80) return false;
    return true;
}

// Whether a page writes ASCII as ASCII, found once per thread and page.
bool PageKeepsAscii(const std::string& page) {
    thread_local std::string known;
    thread_local bool keeps = false;
    if (page == known) return keeps;
    keeps = false;
    iconv_t cd = iconv_open(page.c_str(), kWideCharset);
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        wchar_t points[127];
        for (int i = 0; i < 127; ++i) points[i] = static_cast<wchar_t>(i + 1);
        char bytes[4 * 127];
        char* in = reinterpret_cast<char*>(points);
        char* out = bytes;
        std::size_t inLeft = sizeof points;
        std::size_t outLeft = sizeof bytes;
        const std::size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        keeps = rc == 0 && inLeft == 0 && outLeft == sizeof bytes - 127;
        for (int i = 0; keeps && i < 127; ++i) keeps = bytes[i] == static_cast<char>(i + 1);
        iconv_close(cd);
    }
    known = page;
    return keeps;
}

// An iconv converter owned by one thread; reopened when the page changes.
class Converter {
public:
    Converter(bool toAnsi) : toAnsi_(toAnsi) {}
    ~Converter() { Close(); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The converter for `page`, reset to its initial state; null when iconv
    // does not know the page.
    iconv_t Get(const std::string& page) {
        if (!open_ || page != page_) {
            Close();
            page_ = page;
            failed_ = false;
            cd_ = toAnsi_ ? iconv_open(page.c_str(), kWideCharset) : iconv_open(kWideCharset, page.c_str());
            if (cd_ == reinterpret_cast<iconv_t>(-1)) {
                failed_ = true;
            }
            open_ = true;
        }
        if (failed_) {
            return nullptr;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    void Close() {
        if (open_ && !failed_) {
            iconv_close(cd_);
        }
        open_ = false;
    }

    bool toAnsi_;
    bool open_ = false;
    bool failed_ = false;
    std::string page_;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

Converter& WideToAnsiConverter() {
    thread_local Converter converter(true);
    return converter;
}

Converter& AnsiToWideConverter() {
    thread_local Converter converter(false);
    return converter;
}

// Runs iconv over the whole input and then flushes any shift state.
// `onInvalid` is called at each input position iconv refuses (EILSEQ, or
// EINVAL for an incomplete sequence at the end); it writes a replacement of
// at most 4 bytes into `repl`, sets its length and returns how many input
// bytes to skip. Linear in the input: the output only grows, by doubling, and
// iconv is handed the input in windows of bounded size, because tools that
// check each call's whole input range (the sanitizers) would otherwise make
// every refused character cost the length of the rest of the text.
template <typename OnInvalid>
std::string RunIconv(iconv_t cd, const char* in, std::size_t inLeft, std::size_t sizeHint, OnInvalid onInvalid) {
    constexpr std::size_t kWindow = 4096;  // a multiple of every character size
    std::string out(sizeHint < 16 ? 16 : sizeHint, '\0');
    std::size_t used = 0;
    char* inPtr = const_cast<char*>(in);
    bool flushing = false;
    for (;;) {
        char* outPtr = &out[0] + used;
        std::size_t outLeft = out.size() - used;
        std::size_t rc;
        bool windowCut = false;  // the window ended before the input did
        std::size_t consumed = 0;
        if (flushing) {
            rc = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        } else {
            const std::size_t window = inLeft < kWindow ? inLeft : kWindow;
            std::size_t windowLeft = window;
            rc = iconv(cd, &inPtr, &windowLeft, &outPtr, &outLeft);
            consumed = window - windowLeft;
            windowCut = window < inLeft;
            inLeft -= consumed;
        }
        const int error = errno;
        used = out.size() - outLeft;
        if (rc != static_cast<std::size_t>(-1)) {
            if (flushing) {
                break;
            }
            if (inLeft == 0) {
                flushing = true;  // all input taken; write the closing shift state
            }
            continue;
        }
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (!flushing && error == EINVAL && windowCut && consumed > 0) {
            continue;  // a character split by the window: the next window starts with it
        }
        if (!flushing && (error == EILSEQ || error == EINVAL) && inLeft > 0) {
            char repl[4];
            std::size_t replLen = 0;
            std::size_t skip = onInvalid(inPtr, inLeft, repl, &replLen);
            if (skip == 0 || skip > inLeft) {
                skip = inLeft;
            }
            inPtr += skip;
            inLeft -= skip;
            if (out.size() - used < replLen) {
                out.resize(out.size() * 2 + replLen);
            }
            std::memcpy(&out[used], repl, replLen);
            used += replLen;
            if (inLeft == 0) {
                flushing = true;
            }
            continue;
        }
        break;  // any other error: keep what was converted
    }
    out.resize(used);
    return out;
}

// Code points of UTF-16 text, each unpaired surrogate replaced by "?".
std::wstring CodePointsOf(std::u16string_view wide) {
    std::wstring points;
    points.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        if (IsHighSurrogate(c) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
            points.push_back(static_cast<wchar_t>(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                                                  (wide[i + 1] - 0xDC00)));
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            points.push_back(L'?');
        } else {
            points.push_back(static_cast<wchar_t>(c));
        }
    }
    return points;
}

void AppendUtf16Unit(char16_t unit, std::u16string* out) { out->push_back(unit); }

void AppendCodePoint(char32_t cp, std::u16string* out) {
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
        cp -= 0x10000;
        out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out->push_back(kReplacementChar);
    } else {
        out->push_back(static_cast<char16_t>(cp));
    }
}

}  // namespace

std::string AnsiCodePageName() {
    const char* name = std::getenv("SGA_ANSI_CODEPAGE");
    if (name != nullptr && name[0] != '\0') {
        return name;
    }
    return kDefaultAnsiCodePage;
}

bool AnsiKeepsAscii() { return PageKeepsAscii(AnsiCodePageName()); }

std::string WideToAnsi(std::u16string_view wide) {
    if (wide.empty()) {
        return std::string();
    }
    if (IsAscii(wide) && AnsiKeepsAscii()) return std::string(wide.begin(), wide.end());
    const std::wstring points = CodePointsOf(wide);
    iconv_t cd = WideToAnsiConverter().Get(AnsiCodePageName());
    if (cd == nullptr) {
        // An ANSI page iconv does not know: only ASCII can be written safely.
        std::string out;
        out.reserve(points.size());
        for (wchar_t c : points) {
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        return out;
    }
    return RunIconv(cd, reinterpret_cast<const char*>(points.data()), points.size() * sizeof(wchar_t),
                    points.size() * 2 + 16, [](const char*, std::size_t, char* repl, std::size_t* replLen) {
                        // A character the page lacks becomes "?".
                        repl[0] = '?';
                        *replLen = 1;
                        return sizeof(wchar_t);
                    });
}

std::u16string AnsiToWide(std::string_view ansi) {
    if (ansi.empty()) {
        return std::u16string();
    }
    if (IsAscii(ansi) && AnsiKeepsAscii()) return std::u16string(ansi.begin(), ansi.end());
    iconv_t cd = AnsiToWideConverter().Get(AnsiCodePageName());
    std::u16string out;
    out.reserve(ansi.size());
    if (cd == nullptr) {
        for (unsigned char c : ansi) {
            out.push_back(c < 0x80 ? static_cast<char16_t>(c) : kReplacementChar);
        }
        return out;
    }
    const std::string bytes = RunIconv(cd, ansi.data(), ansi.size(), ansi.size() * sizeof(wchar_t) + 16,
                                       [](const char*, std::size_t, char* repl, std::size_t* replLen) {
                                           // An invalid or incomplete byte sequence: one U+FFFD per byte.
                                           const wchar_t r = kReplacementChar;
                                           std::memcpy(repl, &r, sizeof r);
                                           *replLen = sizeof r;
                                           return std::size_t{1};
                                       });
    for (std::size_t i = 0; i + sizeof(wchar_t) <= bytes.size(); i += sizeof(wchar_t)) {
        wchar_t point;
        std::memcpy(&point, bytes.data() + i, sizeof point);
        AppendCodePoint(static_cast<char32_t>(point), &out);
    }
    return out;
}

std::string WideToUtf8(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size() + wide.size() / 2);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = wide[i];
        if (IsHighSurrogate(wide[i]) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
            cp = 0x10000 + ((static_cast<char32_t>(wide[i]) - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(wide[i]) || IsLowSurrogate(wide[i])) {
            out.push_back('?');
            continue;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string Utf8ToWide(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            AppendUtf16Unit(b, &out);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte, which rules out
        // overlong forms, encoded surrogates and values above U+10FFFF.
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            AppendUtf16Unit(kReplacementChar, &out);
            ++i;
            continue;
        }
        // The longest valid prefix of a broken sequence becomes one U+FFFD.
        std::size_t k = 1;
        bool ok = true;
        for (; k < len; ++k) {
            if (i + k >= n) {
                ok = false;
                break;
            }
            const unsigned char c = s[i + k];
            const unsigned char min = (k == 1) ? lo : 0x80;
            const unsigned char max = (k == 1) ? hi : 0xBF;
            if (c < min || c > max) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            AppendUtf16Unit(kReplacementChar, &out);
            i += k;
            continue;
        }
        i += len;
        AppendCodePoint(cp, &out);
    }
    return out;
}

}  // namespace sga::platform
