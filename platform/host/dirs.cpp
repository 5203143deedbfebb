// The directory services, deletion and rename, the current drive and
// directories, and the free space of a drive. Each works on the entry
// relative to its directory's descriptor, as resolved a moment before.
#include "layer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/statvfs.h>

namespace hostfs {

namespace {

bool SameNode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The stat of an existing entry (ResolveExisting): the entry of its
// directory, or the directory itself for a root.
bool StatEntry(const Target& t, struct stat& st, int flags = AT_SYMLINK_NOFOLLOW) {
    if (!t.dir.fd.ok()) return false;
    if (t.hostName.empty()) return fstat(t.dirFd(), &st) == 0;
    return fstatat(t.dirFd(), t.hostName.c_str(), &st, flags) == 0;
}

}  // namespace

int HoldsCurrent(const struct stat& dir) {
    // Drives may share host directories, so the directories themselves are
    // compared, not their names.
    int result = 0;
    for (int d = 0; d < 26; ++d) {
        if (!g_drives[d].mapped) continue;
        const std::vector<std::string> cur = g_drives[d].current;
        for (size_t k = cur.size() + 1; k-- > 0;) {
            Dir at;
            if (ResolveDir({d, cur, k}, at) != DOS_OK) continue;
            if (!SameNode(at.st, dir)) continue;
            if (k == cur.size()) return 2;
            result = 1;
        }
    }
    return result;
}

}  // namespace hostfs

using namespace hostfs;

uint16_t DosDelete(const Str& path) {
    ChangeGuard guard;
    Target t;
    uint16_t err = ResolveNamed(path, t);
    if (err) return err;
    if (t.type != 'f') return DOS_ACCESS_DENIED;
    if (ReadOnlyAt(t.dirFd(), t.hostName.c_str())) return DOS_ACCESS_DENIED;
    if (unlinkat(t.dirFd(), t.hostName.c_str(), 0) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    return DOS_OK;
}

uint16_t DosRename(const Str& from, const Str& to) {
    ChangeGuard guard;
    Target a, b;
    uint16_t err = ResolveTarget(from, a);
    if (err) return err;
    if (a.typed.empty()) return DOS_PATH_NOT_FOUND;
    if (a.hostName.empty()) return DOS_FILE_NOT_FOUND;
    Parsed pb;
    err = Parse(to, pb);
    if (err == DOS_INVALID_DRIVE || (err == DOS_OK && pb.drive != a.drive)) return DOS_NOT_SAME_DEVICE;
    err = ResolveTarget(to, b);
    if (err) return err;
    if (b.typed.empty() || b.dosName.empty() || HasWildcards(b.typed)) return DOS_PATH_NOT_FOUND;
    if (!b.hostName.empty()) return DOS_ACCESS_DENIED;  // never replaces
    if (a.type == 'd') {
        // Directories are renamed in place, and not while a drive's current
        // directory lies in them.
        if (!SameNode(a.dir.st, b.dir.st)) return DOS_ACCESS_DENIED;
        struct stat self;
        if (!StatEntry(a, self) || HoldsCurrent(self)) return DOS_ACCESS_DENIED;
    }
    int fromDir = a.dirFd(), toDir = b.dirFd();
    const char* src = a.hostName.c_str();
    const char* dst = b.dosName.c_str();
    struct stat st;
    if (fstatat(toDir, dst, &st, AT_SYMLINK_NOFOLLOW) == 0) return DOS_ACCESS_DENIED;  // an invisible entry is in the way
    if (renameat2(fromDir, src, toDir, dst, RENAME_NOREPLACE) == 0) return DOS_OK;
    int e = errno;
    if (e == EINVAL || e == ENOSYS || e == ENOTSUP) {
        // No atomic no-replace rename on this file system: a hard link gives
        // the same guarantee for files.
        if (a.type == 'f') {
            if (linkat(fromDir, src, toDir, dst, 0) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
            if (unlinkat(fromDir, src, 0) != 0) {
                int e2 = errno;
                unlinkat(toDir, dst, 0);
                return FromErrno(e2, DOS_ACCESS_DENIED);
            }
            return DOS_OK;
        }
        if (renameat(fromDir, src, toDir, dst) == 0) return DOS_OK;
        e = errno;
    }
    return FromErrno(e, DOS_ACCESS_DENIED);
}

uint16_t DosSameFile(const Str& a, const Str& b, bool& same) {
    WriteAllPending();
    same = false;
    Target ta, tb;
    // A directory spelled with a final separator is the directory (DOS's
    // canonical name of C:\DATA\ is C:\DATA).
    uint16_t err = ResolveExisting(a, ta, FinalSeparator::NamesTheDirectory);
    if (err) return err;
    err = ResolveExisting(b, tb, FinalSeparator::NamesTheDirectory);
    if (err) return err;
    struct stat sa, sb;
    if (!StatEntry(ta, sa, 0) || !StatEntry(tb, sb, 0)) return DOS_FILE_NOT_FOUND;
    same = SameNode(sa, sb);
    return DOS_OK;
}

// Two directories apart can still hold one file under two names.
uint16_t DosLinkedFiles(const Str& a, const Str& b, bool& same) { return DosSameFile(a, b, same); }

uint16_t DosMkDir(const Str& path) {
    ChangeGuard guard;
    Target t;
    uint16_t err = ResolveTarget(path, t);
    if (err) return err == DOS_INVALID_DRIVE ? DOS_PATH_NOT_FOUND : err;
    if (t.typed.empty()) return DOS_ACCESS_DENIED;
    if (t.dosName.empty() || HasWildcards(t.typed)) return DOS_PATH_NOT_FOUND;
    if (!t.hostName.empty()) return DOS_ACCESS_DENIED;
    if (mkdirat(t.dirFd(), t.dosName.c_str(), 0777) != 0) {
        int e = errno;
        if (e == ENOSPC || e == EDQUOT || e == EEXIST) return DOS_ACCESS_DENIED;
        return FromErrno(e, DOS_ACCESS_DENIED);
    }
    return DOS_OK;
}

uint16_t DosRmDir(const Str& path) {
    ChangeGuard guard;
    Target t;
    uint16_t err = ResolveExisting(path, t);
    if (err) return err == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : err;
    if (t.typed.empty()) return DOS_ACCESS_DENIED;  // a root
    if (t.type != 'd') return DOS_PATH_NOT_FOUND;
    struct stat self;
    if (!StatEntry(t, self)) return DOS_PATH_NOT_FOUND;
    if (HoldsCurrent(self) == 2) return DOS_CURRENT_DIRECTORY;
    int inside = openat(t.dirFd(), t.hostName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inside >= 0) {
        for (const char* helper : {kOwnFileName, kCopyName, kNextCopyName}) RemoveHelper(inside, helper);
        close(inside);
    }
    if (unlinkat(t.dirFd(), t.hostName.c_str(), AT_REMOVEDIR) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    return DOS_OK;
}

uint16_t DosChDir(const Str& path) {
    if (path.empty()) return DOS_PATH_NOT_FOUND;
    Parsed p;
    uint16_t err = Parse(path, p);
    if (err) return err == DOS_INVALID_DRIVE ? err : DOS_PATH_NOT_FOUND;
    Dir dir;
    std::vector<std::string> canonical;
    Resolving how;
    how.canonical = &canonical;
    err = ResolveDir({p.drive, p.parts, p.parts.size()}, dir, how);
    if (err) return err;
    // A current directory whose DOS path would not fit a string could only
    // be handed out cut, naming another directory.
    if (!FitsStr(DosPathLength(canonical))) return DOS_PATH_NOT_FOUND;
    g_drives[p.drive].current = canonical;
    if (p.hadDrive) g_currentDrive = p.drive;
    return DOS_OK;
}

uint8_t DosGetDrive() { return (uint8_t)(g_currentDrive + 1); }

uint16_t DosGetCurDir(uint8_t drive, Str& path) {
    int d = drive == 0 ? g_currentDrive : drive - 1;
    if (d < 0 || d >= 26 || !g_drives[d].mapped) return DOS_INVALID_DRIVE;
    const std::vector<std::string>& cur = g_drives[d].current;
    path.clear();
    if (!FitsStr(DosPathLength(cur))) return DOS_PATH_NOT_FOUND;  // never cut (start-up and DosChDir refuse it)
    path.add((char)('A' + d)).add(":\\");
    for (size_t i = 0; i < cur.size(); ++i) {
        if (i) path.add('\\');
        path.add(cur[i].c_str());
    }
    return DOS_OK;
}

int32_t DosFreeSpace(uint8_t drive) {
    SettleOpenFiles();  // room only reserved counts as free
    int d = drive == 0 ? g_currentDrive : drive - 1;
    if (d < 0 || d >= 26 || !g_drives[d].mapped) return -1;
    int32_t set;
    if (FreeSpaceOverride(d, set)) return set;
    const std::string& root = g_drives[d].root;
    struct stat st;
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(root.c_str(), R_OK | X_OK) != 0)
        return -1;
    struct statvfs vfs;
    if (statvfs(root.c_str(), &vfs) != 0) return -1;
    unsigned long long bytes = (unsigned long long)vfs.f_bavail * vfs.f_frsize;
    return bytes > 2147483647ull ? 2147483647 : (int32_t)bytes;
}
