// The current user's temporary folder.
//
// Rule:
// - $TMPDIR, when set and not empty, is used as it is when it names a
//   directory (followed through symbolic links: the user chose the name)
//   owned by this user that neither group nor others can write.
// - Otherwise the library keeps a private folder sga-<uid>/ under $TMPDIR
//   (when set and not empty) or under /tmp, created with mode 0700. A shared
//   folder such as a sticky /tmp lets any local user create names in it
//   first: planting KsOpenApi.ini there would redirect the login, a symbolic
//   link named like the log would make the library append to a file of the
//   victim. So the private folder is refused unless it is a real directory
//   (not a symbolic link) owned by this user and not writable by group or
//   others.
// - A private folder is only as good as the folder holding it: where others
//   can rename or replace its entries (a folder writable by group or others
//   without the sticky bit, or one that belongs to another user who is not
//   root), they could swap our checked folder for theirs at any moment, and
//   there is no private folder.
// No folder means an empty result, so files built from it fail to open.

#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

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

bool OnlyTheUserCanWrite(const struct stat& st, uid_t uid) {
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Nobody but the user and root can rename or remove the folder's entries.
bool EntriesStayPut(const struct stat& st, uid_t uid) {
    if (!S_ISDIR(st.st_mode) || (st.st_uid != uid && st.st_uid != 0)) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

}  // namespace

std::u16string PrivateTempFolderUnder(const std::string& base) {
    const uid_t uid = geteuid();
    struct stat st {};
    if (WithTrailingSlash(base).empty() || stat(base.c_str(), &st) != 0 || !EntriesStayPut(st, uid)) {
        return std::u16string();
    }
    std::string dir = base;
    if (dir.back() != '/') dir.push_back('/');
    dir += "sga-" + std::to_string(static_cast<unsigned long>(uid));
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::u16string();
    }
    if (lstat(dir.c_str(), &st) != 0 || !OnlyTheUserCanWrite(st, uid)) {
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
    std::string dir;
    if (EnvironmentValue("TMPDIR", &dir) && !dir.empty()) {
        struct stat st {};
        if (stat(dir.c_str(), &st) == 0 && OnlyTheUserCanWrite(st, geteuid())) {
            return WithTrailingSlash(dir);
        }
        return PrivateTempFolderUnder(dir);
    }
    return PrivateTempFolderUnder("/tmp");
}

}  // namespace sga::platform
