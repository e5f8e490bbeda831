// The current user's temporary folder.
//
// Rule:
// - $TMPDIR, when set and not empty, is the user's own choice and is used as
//   it is, provided it names a directory (followed through symbolic links)
//   and is valid UTF-8; otherwise there is no folder.
// - Otherwise /tmp/sga-<uid>/, created with mode 0700. Because /tmp is shared,
//   another local user could have created that name first to plant the INI
//   file or read the cookie file and the log; so it is refused unless it is
//   a real directory (not a symbolic link), owned by this user and not
//   writable by group or others.
// No folder means an empty result, so files built from it fail to open.

#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace sga::platform {

namespace {

std::u16string WithTrailingSlash(const std::string& utf8Path) {
    std::u16string wide = Utf8ToWide(utf8Path);
    // A name that is not valid UTF-8 would not survive the trip back to the
    // file system; better no folder than a different one.
    if (WideToUtf8(wide) != utf8Path) {
        return std::u16string();
    }
    if (wide.empty() || wide.back() != u'/') {
        wide.push_back(u'/');
    }
    return wide;
}

std::u16string FromEnvironment(const std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::u16string();
    }
    return WithTrailingSlash(dir);
}

}  // namespace

std::u16string PrivateTempFolderUnder(const std::string& base) {
    const uid_t uid = geteuid();
    std::string dir = base;
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    dir += "sga-" + std::to_string(static_cast<unsigned long>(uid));
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::u16string();
    }
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        return std::u16string();
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::u16string();
    }
    // Our own folder that others may read: the log and the cookie file live
    // here, so take their reading rights away.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && chmod(dir.c_str(), 0700) != 0) {
        return std::u16string();
    }
    return WithTrailingSlash(dir + "/");
}

std::u16string TempFolderWide() {
    const char* env = std::getenv("TMPDIR");
    if (env != nullptr && env[0] != '\0') {
        return FromEnvironment(env);
    }
    return PrivateTempFolderUnder("/tmp");
}

}  // namespace sga::platform
