// Command-line options of the benchmark programs: "--name value" pairs and
// "--flag" switches, read once.
#pragma once

#include <cstdlib>
#include <string>

namespace bench {

class Args {
public:
    Args(int argc, char** argv) : argc_(argc), argv_(argv) {}

    std::string Text(const char* name, const std::string& fallback = std::string()) const {
        for (int i = 1; i + 1 < argc_; ++i)
            if (name == std::string(argv_[i])) return argv_[i + 1];
        return fallback;
    }
    double Number(const char* name, double fallback) const {
        const std::string text = Text(name);
        return text.empty() ? fallback : std::strtod(text.c_str(), nullptr);
    }
    bool Flag(const char* name) const {
        for (int i = 1; i < argc_; ++i)
            if (name == std::string(argv_[i])) return true;
        return false;
    }

private:
    int argc_;
    char** argv_;
};

// ASCII text as the library's UTF-16 text (the benchmark's paths and URLs
// are ASCII).
inline std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace bench
