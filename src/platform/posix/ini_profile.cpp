// INI profile files with the semantics of the Windows profile functions the
// settings rely on:
// - a section starts at a line "[name]"; a key line is "key=value"; lines
//   starting with ";" are comments; other lines are ignored;
// - section and key names match without regard to ASCII case, surrounding
//   blanks (spaces, tabs) ignored; the first matching section is the one
//   searched, and its first matching key wins;
// - values are taken trimmed of surrounding blanks, as raw bytes;
// - lines end with LF or CR LF.
// A write keeps every other line byte for byte and replaces the file whole,
// so a crash never leaves half a file.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace sga::platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct Line {
    std::size_t begin = 0;   // first byte of the line
    std::size_t end = 0;     // end of its text, line end excluded
    std::size_t next = 0;    // start of the following line
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key value, trimmed
};

std::vector<Line> SplitLines(const std::string& content) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        Line line;
        line.begin = pos;
        std::size_t nl = content.find('\n', pos);
        line.next = (nl == std::string::npos) ? content.size() : nl + 1;
        line.end = (nl == std::string::npos) ? content.size() : nl;
        if (line.end > line.begin && content[line.end - 1] == '\r') {
            --line.end;
        }
        const std::string_view text = Trim(std::string_view(content).substr(line.begin, line.end - line.begin));
        if (text.empty()) {
            line.kind = LineKind::Blank;
        } else if (text.front() == ';') {
            line.kind = LineKind::Comment;
        } else if (text.front() == '[') {
            line.kind = LineKind::Section;
            const std::size_t close = text.rfind(']');
            line.name = Trim(close == std::string_view::npos || close == 0 ? text.substr(1)
                                                                              : text.substr(1, close - 1));
        } else if (const std::size_t eq = text.find('='); eq != std::string_view::npos) {
            line.kind = LineKind::Key;
            line.name = Trim(text.substr(0, eq));
            line.value = Trim(text.substr(eq + 1));
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

// Index of the first section header matching `section`, or npos.
std::size_t FindSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::Section && SameName(lines[i].name, section)) return i;
    }
    return std::string::npos;
}

// Index of the first key matching `key` in the section whose header is at
// `header`, or npos; `*sectionEnd` is set to the index of the next header.
std::size_t FindKey(const std::vector<Line>& lines, std::size_t header, std::string_view key,
                    std::size_t* sectionEnd = nullptr) {
    std::size_t i = header + 1;
    std::size_t found = std::string::npos;
    for (; i < lines.size() && lines[i].kind != LineKind::Section; ++i) {
        if (found == std::string::npos && lines[i].kind == LineKind::Key && SameName(lines[i].name, key)) {
            found = i;
            if (sectionEnd == nullptr) return found;
        }
    }
    if (sectionEnd != nullptr) *sectionEnd = i;
    return found;
}

enum class ReadResult { Ok, Missing, Error };

// Reads a whole regular file. Something that is not a regular file (a
// folder, say) reads as missing, as no profile can be found in it.
ReadResult ReadWholeFile(const std::string& nativePath, std::string* content) {
    content->clear();
    if (nativePath.empty()) return ReadResult::Missing;
    // Non-blocking, so a pipe of that name is refused below instead of
    // holding the read until someone writes to it.
    const int fd = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Missing : ReadResult::Error;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return ReadResult::Error;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return ReadResult::Missing;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return ReadResult::Error;
        }
        if (n == 0) break;
        content->append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return ReadResult::Ok;
}

bool HasLineBreakOrNul(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// Serialises read-modify-write cycles of this process, so two threads
// writing different keys never lose one another's change.
std::mutex& WriteMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

bool IniFindValue(const std::string& nativePath, const std::string& section, const std::string& key,
                  std::string* value) {
    std::string content;
    if (ReadWholeFile(nativePath, &content) != ReadResult::Ok) return false;
    const std::vector<Line> lines = SplitLines(content);
    const std::size_t header = FindSection(lines, Trim(section));
    if (header == std::string::npos) return false;
    const std::size_t at = FindKey(lines, header, Trim(key));
    if (at == std::string::npos) return false;
    if (value != nullptr) value->assign(lines[at].value);
    return true;
}

std::string IniReadString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          std::size_t bufferSize, const std::string& iniPathAnsi) {
    if (bufferSize == 0) return std::string();
    std::string value;
    if (!IniFindValue(NativePathFromAnsi(iniPathAnsi), section, key, &value)) {
        value = defaultValue;
    }
    // The caller's buffer holds bufferSize - 1 bytes and the terminator.
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

int IniReadInt(const std::string& section, const std::string& key, int defaultValue, const std::string& iniPathAnsi) {
    std::string text;
    if (!IniFindValue(NativePathFromAnsi(iniPathAnsi), section, key, &text)) return defaultValue;
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return defaultValue;
    // Out-of-range numbers stop at the nearest limit.
    long long number = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (number <= static_cast<long long>(INT_MAX) + 1) number = number * 10 + (text[i] - '0');
    }
    if (negative) {
        number = -number;
        return number < INT_MIN ? INT_MIN : static_cast<int>(number);
    }
    return number > INT_MAX ? INT_MAX : static_cast<int>(number);
}

bool IniWriteString(const std::string& section, const std::string& key, const std::string& value,
                    const std::string& iniPathAnsi) {
    // A line break in any part would add lines of its own to the file (a
    // value from a server could plant keys), and "=" in a key would move the
    // split between key and value: such writes are refused.
    const std::string name(Trim(key));
    const std::string sectionName(Trim(section));
    if (name.empty() || name.find('=') != std::string::npos || name.front() == ';' || name.front() == '[' ||
        HasLineBreakOrNul(key) || HasLineBreakOrNul(section) || HasLineBreakOrNul(value)) {
        return false;
    }
    const std::string nativePath = NativePathFromAnsi(iniPathAnsi);
    if (nativePath.empty()) return false;

    std::lock_guard<std::mutex> lock(WriteMutex());
    std::string content;
    const ReadResult read = ReadWholeFile(nativePath, &content);
    if (read == ReadResult::Error) return false;
    struct stat st {};
    if (read == ReadResult::Missing && stat(nativePath.c_str(), &st) == 0) {
        return false;  // exists but is not a regular file: nothing to write into
    }

    // New lines follow the file's own line ends; a new file gets LF.
    const std::string eol = content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::string keyLine = name + "=" + value;
    const std::vector<Line> lines = SplitLines(content);
    std::string updated;
    const std::size_t header = FindSection(lines, sectionName);
    if (header == std::string::npos) {
        updated = content;
        if (!updated.empty() && updated.back() != '\n') updated += eol;
        updated += "[" + sectionName + "]" + eol + keyLine + eol;
    } else {
        std::size_t sectionEnd = 0;
        const std::size_t at = FindKey(lines, header, name, &sectionEnd);
        if (at != std::string::npos) {
            const Line& line = lines[at];
            updated = content.substr(0, line.begin) + std::string(line.name) + "=" + value +
                      content.substr(line.end);
        } else {
            // After the section's last non-blank line, so blank lines that
            // separate it from the next section stay where they are.
            std::size_t last = header;
            for (std::size_t i = header + 1; i < sectionEnd; ++i) {
                if (lines[i].kind != LineKind::Blank) last = i;
            }
            const Line& after = lines[last];
            updated = content.substr(0, after.next);
            if (content[after.next - 1] != '\n') updated += eol;  // last line had no line end
            updated += keyLine + eol + content.substr(after.next);
        }
    }
    return ReplaceFileContents(nativePath, updated);
}

}  // namespace sga::platform
