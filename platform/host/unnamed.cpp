// A file made for a name it is to get only once it is whole: made without
// a name (O_TMPFILE) where the file system can, else under one of the
// layer's helper names, which DOS never shows; then published under its
// name, replacing an earlier file in the same step or never, or
// discarded. The copy guard and a name's own file (attributes.cpp) both
// make theirs here.
#include "layer.h"

#include <cerrno>
#include <fcntl.h>

namespace hostfs {

namespace {

// A link of the open file fd under name in dirFd (never replacing).
bool LinkUnnamed(int fd, int dirFd, const char* name) {
    if (linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != EPERM && errno != ENOENT && errno != EINVAL) return false;
    // AT_EMPTY_PATH needs a privilege; the descriptor's entry in /proc
    // does not.
    return linkat(AT_FDCWD, ProcPath(fd, nullptr).c_str(), dirFd, name, AT_SYMLINK_FOLLOW) == 0;
}

// Renames from (in fromDir) to to (in toDir): replacing or never.
bool RenameTo(int fromDir, const char* from, int toDir, const char* to, Earlier earlier) {
    if (earlier == Earlier::Replaced) return renameat(fromDir, from, toDir, to) == 0;
    if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // No atomic no-replace rename here: a hard link gives the same.
    if (linkat(fromDir, from, toDir, to, 0) != 0) return false;
    (void)unlinkat(fromDir, from, 0);
    return true;
}

}  // namespace

void RemoveHelper(int dirFd, const char* name) {
    if (unlinkat(dirFd, name, 0) != 0 && errno == EISDIR) (void)unlinkat(dirFd, name, AT_REMOVEDIR);
}

bool MakeNewFile(int dirFd, const char* helper, mode_t mode, NewFile& out) {
    out = NewFile();
    out.dirFd = dirFd;
    out.helper = helper;
    // One fixed name per directory: whatever a cut run left under it goes
    // first, a directory of that name too when it is empty.
    RemoveHelper(dirFd, helper);
    int fd = NamedCopiesOnly() ? -1 : openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    bool named = NamedCopiesOnly() ||
                 (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT));
    if (named) fd = openat(dirFd, helper, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    out.fd = fd;
    out.named = named && fd >= 0;
    return fd >= 0;
}

bool PublishNewFile(NewFile& f, int toDir, const char* name, Earlier earlier) {
    bool ok;
    if (f.named) {
        ok = RenameTo(f.dirFd, f.helper, toDir, name, earlier);
    } else if (earlier == Earlier::Kept) {
        ok = LinkUnnamed(f.fd, toDir, name);
    } else {
        // Replaced in one step: linked under the helper name first, then
        // renamed over the earlier file.
        (void)unlinkat(toDir, f.helper, 0);
        ok = LinkUnnamed(f.fd, toDir, f.helper) && RenameTo(toDir, f.helper, toDir, name, earlier);
        if (!ok) {
            int e = errno;
            (void)unlinkat(toDir, f.helper, 0);
            errno = e;
        }
    }
    if (ok) f.named = false;  // its helper name is gone
    return ok;
}

bool DiscardNewFile(NewFile& f) {
    if (f.named && unlinkat(f.dirFd, f.helper, 0) != 0 && errno != ENOENT) return false;
    f.named = false;
    return true;
}

}  // namespace hostfs
