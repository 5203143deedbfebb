// The copy under way, on Linux: made as a file without a name (O_TMPFILE)
// where the file system can, else under a name DOS never shows, and
// linked or renamed to its real name only when whole, so that not even a
// SIGKILL or a power cut leaves a cut file under a real name. A signal
// handler may do no more than async-signal-safe calls, so what it deletes
// (a named temporary file, a finished copy that must not stay without the
// one after it) is worked out beforehand, and the handler only unlinks
// those names through their directories, and only where the name still
// holds the same file.
#include "layer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>

namespace hostfs {

namespace {

// The name a copy is written under where the file system has no unnamed
// files: a dot name, which no DOS program sees and the next copy into
// that directory takes over.
const char kCopyName[] = ".varnel-copy";

// One name for the signal handler: set up completely before armed is set.
struct Victim {
    volatile sig_atomic_t armed = 0;
    int dirFd = -1;
    char name[256];
    dev_t dev;
    ino_t ino;
};

// The copy being written.
struct Copy {
    bool made = false;
    bool viaHandle = false;  // still open through its DOS handle
    FileHandle handle = 0;
    int fd = -1;             // its descriptor once the handle is finished
    int dirFd = -1;          // its directory
    bool named = false;      // under kCopyName (else unnamed)
    Str dirText;             // the DOS text of its directory, for a report
} g_copy;
Victim g_copyVictim;
// A file watched after it was named (CopyPlan::goesWithNext) or guarded
// (DosGuardCopy).
Victim g_watched;
// Ctrl-C, the end of the session and a request to end: unless the
// console has hooked them itself (it also restores the terminal, and
// calls the discard as well), the cut copy goes and the signal then does
// what it would have done.
void OnEndingSignal(int sig) {
    int saved = errno;
    HostDiscardGuardedCopyOnSignal();
    if (sig == SIGINT) HostShowBreakOnSignal();
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved;
}

void HookEndingSignals() {
    static bool hooked = false;
    if (hooked) return;
    hooked = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;  // ignored, or hooked
        struct sigaction sa = {};
        sa.sa_handler = OnEndingSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

void Disarm(Victim& v) {
    v.armed = 0;
    if (v.dirFd >= 0) close(v.dirFd);
    v.dirFd = -1;
}

// Arms a victim for the entry name of the directory dirFd (a descriptor
// of its own is kept), the file whose identity st gives.
void Arm(Victim& v, int dirFd, const std::string& name, const struct stat& st) {
    Disarm(v);
    if (name.empty() || name.size() >= sizeof v.name) return;
    v.dirFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (v.dirFd < 0) return;
    memcpy(v.name, name.c_str(), name.size() + 1);
    v.dev = st.st_dev;
    v.ino = st.st_ino;
    HookEndingSignals();
    v.armed = 1;
}

void UnlinkOnSignal(Victim& v) {
    if (!v.armed) return;
    v.armed = 0;
    struct stat st;
    if (fstatat(v.dirFd, v.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == v.dev && st.st_ino == v.ino)
        unlinkat(v.dirFd, v.name, 0);
}

// The DOS text of a path's directory: what comes before its last name.
void DirectoryText(const Str& path, Str& dir) {
    uint8_t end = path.length();
    while (end > 0 && path.at((uint8_t)(end - 1)) != '\\' && path.at((uint8_t)(end - 1)) != '/' &&
           path.at((uint8_t)(end - 1)) != ':')
        --end;
    dir.set(path).cut(end);
}

void CloseCopy() {
    if (g_copy.viaHandle) (void)DosClose(g_copy.handle);
    else if (g_copy.fd >= 0) close(g_copy.fd);
    g_copy.viaHandle = false;
    g_copy.fd = -1;
}

void ForgetCopy() {
    g_copyVictim.armed = 0;
    Disarm(g_copyVictim);
    if (g_copy.dirFd >= 0) close(g_copy.dirFd);
    g_copy = Copy();
}

// A link of the open file fd under name in dirFd (never replacing).
bool LinkUnnamed(int fd, int dirFd, const char* name) {
    if (linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != EPERM && errno != ENOENT && errno != EINVAL) return false;
    // AT_EMPTY_PATH needs a privilege; the descriptor's entry in /proc
    // does not.
    return linkat(AT_FDCWD, ProcPath(fd, nullptr).c_str(), dirFd, name, AT_SYMLINK_FOLLOW) == 0;
}

// Renames from (in fromDir) to to (in toDir): replacing or never.
bool RenameCopy(int fromDir, const char* from, int toDir, const char* to, bool replace) {
    if (replace) return renameat(fromDir, from, toDir, to) == 0;
    if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // No atomic no-replace rename here: a hard link gives the same.
    if (linkat(fromDir, from, toDir, to, 0) != 0) return false;
    (void)unlinkat(fromDir, from, 0);
    return true;
}

}  // namespace

}  // namespace hostfs

using namespace hostfs;

uint16_t TargetCreateCopy(const Str& dest, FileHandle& h) {
    ChangeGuard guard;
    Target t;
    uint16_t err = ResolveNew(dest, t);
    if (err) return err;
    // An entry DOS does not see (a link, a device) in the way of the name
    // refuses the copy now, as a create would, not once it is written.
    struct stat in;
    if (t.hostName.empty() && fstatat(t.dirFd(), t.dosName.c_str(), &in, AT_SYMLINK_NOFOLLOW) == 0)
        return DOS_ACCESS_DENIED;
    ForgetCopy();
    int dirFd = fcntl(t.dirFd(), F_DUPFD_CLOEXEC, 0);
    if (dirFd < 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    int fd = NamedCopiesOnly() ? -1 : openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    bool named = NamedCopiesOnly() || (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT));
    if (named) {
        (void)unlinkat(dirFd, kCopyName, 0);  // what a cut copy left
        fd = openat(dirFd, kCopyName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        int e = errno;
        close(dirFd);
        if (e == ENOSPC || e == EDQUOT) return DOS_ACCESS_DENIED;  // no entry free
        return FromErrno(e, DOS_ACCESS_DENIED);
    }
    MarkCreated(fd, false);
    struct stat st;
    if (named && fstat(fd, &st) == 0) Arm(g_copyVictim, dirFd, kCopyName, st);
    err = AdoptDescriptor(fd, h);
    if (err) {
        if (named) (void)unlinkat(dirFd, kCopyName, 0);
        Disarm(g_copyVictim);
        close(dirFd);
        return err;
    }
    g_copy.made = true;
    g_copy.viaHandle = true;
    g_copy.handle = h;
    g_copy.dirFd = dirFd;
    g_copy.named = named;
    DirectoryText(dest, g_copy.dirText);
    return DOS_OK;
}

uint16_t TargetPublishCopy(FileHandle h, const Str& dest, bool replace, bool keepWatched) {
    if (!g_copy.made || !g_copy.viaHandle || g_copy.handle != h) return DOS_INVALID_HANDLE;
    int fd = -1;
    uint16_t err = FinishHandle(h, fd);
    g_copy.viaHandle = false;
    g_copy.fd = fd;
    if (err) return err;
    struct stat st;
    if (fstat(fd, &st) != 0) return FromErrno(errno, DOS_WRITE_FAULT);

    ChangeGuard guard;
    Target t;
    err = ResolveTarget(dest, t);
    if (err) return err;
    if (t.typed.empty() || t.dosName.empty()) return DOS_PATH_NOT_FOUND;
    if (!t.hostName.empty() && (!replace || t.type != 'f')) return DOS_ACCESS_DENIED;
    // An earlier file keeps its host name (which may differ in case).
    const std::string name = t.hostName.empty() ? t.dosName : t.hostName;
    if (keepWatched) Arm(g_watched, t.dirFd(), name, st);

    bool ok;
    if (g_copy.named) {
        close(fd);
        g_copy.fd = -1;
        ok = RenameCopy(g_copy.dirFd, kCopyName, t.dirFd(), name.c_str(), replace);
    } else if (!replace || t.hostName.empty()) {
        ok = LinkUnnamed(fd, t.dirFd(), name.c_str());
    } else {
        // Replaced in one step: linked under the dot name first, then
        // renamed over the earlier file.
        (void)unlinkat(t.dirFd(), kCopyName, 0);
        ok = LinkUnnamed(fd, t.dirFd(), kCopyName);
        if (ok) {
            ok = RenameCopy(t.dirFd(), kCopyName, t.dirFd(), name.c_str(), true);
            if (!ok) {
                int e = errno;
                (void)unlinkat(t.dirFd(), kCopyName, 0);
                errno = e;
            }
        }
    }
    if (!ok) {
        int e = errno;
        if (keepWatched) Disarm(g_watched);
        return e == EEXIST ? DOS_ACCESS_DENIED : FromErrno(e, DOS_ACCESS_DENIED);
    }
    if (g_copy.fd >= 0) close(g_copy.fd);
    g_copy.fd = -1;
    ForgetCopy();
    return DOS_OK;
}

uint16_t TargetDiscardCopy(Str& left) {
    if (!g_copy.made) return DOS_OK;
    CloseCopy();
    if (g_copy.named && unlinkat(g_copy.dirFd, kCopyName, 0) != 0 && errno != ENOENT) {
        int e = errno;
        left.set(g_copy.dirText).add(kCopyName);
        return FromErrno(e, DOS_ACCESS_DENIED);
    }
    ForgetCopy();
    return DOS_OK;
}

void TargetWatch(FileHandle h, const Str& path) {
    Target t;
    int fd = HostDescriptorOf(h);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || ResolveExisting(path, t) != DOS_OK || t.hostName.empty()) return;
    Arm(g_watched, t.dirFd(), t.hostName, st);
}

void TargetUnwatch() { Disarm(g_watched); }


void HostDiscardGuardedCopyOnSignal() {
    UnlinkOnSignal(g_copyVictim);
    UnlinkOnSignal(g_watched);
}
