// Conversions between UTF-16, the system's ANSI code page (CP_ACP) and UTF-8
// through WideCharToMultiByte and MultiByteToWideChar, flags 0, so
// characters the ANSI page lacks become the system's default character and
// invalid input is replaced as Windows replaces it. The page is the
// system's: SGA_ANSI_CODEPAGE means nothing here.

#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace sga::platform {

namespace {

// The functions take int lengths; a text longer than that is converted in
// pieces that never split a surrogate pair (towards narrow text) or a
// character (towards UTF-16, where a piece ends after a single-byte
// character or a complete UTF-8 sequence).
constexpr std::size_t kPiece = 1 << 24;

std::string Narrow(UINT page, std::u16string_view wide) {
    std::string out;
    std::size_t pos = 0;
    while (pos < wide.size()) {
        std::size_t n = wide.size() - pos < kPiece ? wide.size() - pos : kPiece;
        if (pos + n < wide.size() && wide[pos + n - 1] >= 0xD800 && wide[pos + n - 1] <= 0xDBFF) --n;
        const auto* in = reinterpret_cast<const wchar_t*>(wide.data() + pos);
        const int need = WideCharToMultiByte(page, 0, in, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        if (need <= 0) break;
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(need));
        const int done = WideCharToMultiByte(page, 0, in, static_cast<int>(n), &out[at], need, nullptr, nullptr);
        out.resize(at + static_cast<std::size_t>(done > 0 ? done : 0));
        pos += n;
    }
    return out;
}

// Where a piece of narrow text may end without cutting a character.
std::size_t NarrowPieceEnd(UINT page, std::string_view text, std::size_t pos) {
    std::size_t end = text.size() - pos < kPiece ? text.size() : pos + kPiece;
    if (end == text.size()) return end;
    if (page == CP_UTF8) {
        while (end > pos + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        return end;
    }
    // A double-byte page: end after a byte that is not a lead byte.
    while (end > pos + 1 && IsDBCSLeadByteEx(page, static_cast<BYTE>(text[end - 1]))) --end;
    return end;
}

std::u16string Wide(UINT page, std::string_view narrow) {
    std::u16string out;
    std::size_t pos = 0;
    while (pos < narrow.size()) {
        const std::size_t end = NarrowPieceEnd(page, narrow, pos);
        const int n = static_cast<int>(end - pos);
        const int need = MultiByteToWideChar(page, 0, narrow.data() + pos, n, nullptr, 0);
        if (need <= 0) break;
        std::wstring piece(static_cast<std::size_t>(need), L'\0');
        const int done = MultiByteToWideChar(page, 0, narrow.data() + pos, n, &piece[0], need);
        out += win32::FromWide(piece.data(), static_cast<std::size_t>(done > 0 ? done : 0));
        pos = end;
    }
    return out;
}

}  // namespace

std::string AnsiCodePageName() { return "CP" + std::to_string(GetACP()); }

std::string WideToAnsi(std::u16string_view wide) { return Narrow(CP_ACP, wide); }

// Every ANSI code page of Windows is a superset of ASCII.
bool AnsiKeepsAscii() { return true; }

std::u16string AnsiToWide(std::string_view ansi) { return Wide(CP_ACP, ansi); }

std::string WideToUtf8(std::u16string_view wide) { return Narrow(CP_UTF8, wide); }

std::u16string Utf8ToWide(std::string_view utf8) { return Wide(CP_UTF8, utf8); }

}  // namespace sga::platform
