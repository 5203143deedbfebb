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

// One name for the signal handler: set up completely before armed is set.
struct Victim {
    volatile sig_atomic_t armed = 0;
    int dirFd = -1;
    char name[256];
    dev_t dev;
    ino_t ino;
};

// A copy of DosCopyFile.
struct Copy {
    bool made = false;
    bool viaHandle = false;  // still open through its DOS handle
    FileHandle handle = 0;
    NewFile file;            // its descriptor once the handle is finished,
                             // and its own descriptor of its directory
    Str dirText;             // the DOS text of its directory, for a report
    Victim victim;           // a named one, for the signal handler
};
// The copy being written, and the whole one held for naming after it.
Copy g_copy, g_held;
// A file guarded by DosGuardCopy.
Victim g_watched;

void DiscardOnSignal(int);

// Ctrl-C, the end of the session and a request to end: the cut copy goes
// (as it goes on any other ending signal the console has asked for too).
void HookSignals() {
    static const int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    OnEnding(EndingStep::DiscardCopies, DiscardOnSignal);
    HookEndingSignals(kEnding, sizeof kEnding / sizeof kEnding[0]);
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
    HookSignals();
    v.armed = 1;
}

void UnlinkOnSignal(Victim& v) {
    if (!v.armed) return;
    v.armed = 0;
    struct stat st;
    if (fstatat(v.dirFd, v.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == v.dev && st.st_ino == v.ino)
        unlinkat(v.dirFd, v.name, 0);
}

// The named copies and the watched file, for the handler of an ending
// signal.
void DiscardOnSignal(int) {
    UnlinkOnSignal(g_copy.victim);
    UnlinkOnSignal(g_held.victim);
    UnlinkOnSignal(g_watched);
}

void CloseCopy(Copy& c) {
    if (c.viaHandle) (void)DosClose(c.handle);
    else if (c.file.fd >= 0) close(c.file.fd);
    c.viaHandle = false;
    c.file.fd = -1;
}

void ForgetCopy(Copy& c) {
    c.victim.armed = 0;
    Disarm(c.victim);
    if (c.file.dirFd >= 0) close(c.file.dirFd);
    c.made = c.viaHandle = c.file.named = false;
    c.file.fd = c.file.dirFd = -1;
}

// The DOS name a copy on DOS would be written under in a directory: a
// file of that name left there by a DOS run is taken over on DOS (an
// empty directory of it cleared), so it goes here too.
void ClearDosTemporary(const Target& t, const char* dosName) {
    char type = 0;
    std::string host = Lookup(t.dir, dosName, &type);
    if (type == 'f' || type == 'd') RemoveHelper(t.dirFd(), host.c_str());
}

// Deletes a copy: 0, or the error, with left its name.
uint16_t DiscardOf(Copy& c, Str& left) {
    if (!c.made) return DOS_OK;
    CloseCopy(c);
    const char* helper = c.file.helper;
    if (!DiscardNewFile(c.file)) {
        int e = errno;
        left.set(c.dirText).add(helper);
        return FromErrno(e, DOS_ACCESS_DENIED);
    }
    ForgetCopy(c);
    return DOS_OK;
}

// Makes the copy that is to be named dest in t, its directory, open
// through h (see TargetCreateCopy).
uint16_t CreateCopyIn(const Target& t, const Str& dest, FileHandle& h) {
    // An entry DOS does not see (a link, a device) in the way of the name
    // refuses the copy now, as a create would, not once it is written.
    struct stat in;
    if (t.hostName.empty() && fstatat(t.dirFd(), t.dosName.c_str(), &in, AT_SYMLINK_NOFOLLOW) == 0)
        return DOS_ACCESS_DENIED;
    ForgetCopy(g_copy);
    int dirFd = fcntl(t.dirFd(), F_DUPFD_CLOEXEC, 0);
    if (dirFd < 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    // What a cut copy left under either temporary name of this one goes
    // first, a directory of that name too when it is empty.
    ClearDosTemporary(t, g_held.made ? kNextCopyTempName : kCopyTempName);
    NewFile made;
    if (!MakeNewFile(dirFd, g_held.made ? kNextCopyName : kCopyName, 0666, made)) {
        int e = errno;
        close(dirFd);
        return FromCreateErrno(e);
    }
    MarkCreated(made.fd, Creation::New);
    struct stat st;
    if (made.named && fstat(made.fd, &st) == 0) Arm(g_copy.victim, dirFd, made.helper, st);
    uint16_t err = AdoptDescriptor(made.fd, h);
    if (err) {
        (void)DiscardNewFile(made);
        Disarm(g_copy.victim);
        close(dirFd);
        return err;
    }
    g_copy.made = true;
    g_copy.viaHandle = true;
    g_copy.handle = h;
    g_copy.file = made;
    g_copy.file.fd = -1;  // the handle's, until it is finished
    DirectoryOf(g_copy.dirText, dest);
    return DOS_OK;
}

}  // namespace

void ForgetCopies() {
    for (Copy* c : {&g_copy, &g_held}) {
        if (!c->viaHandle && c->file.fd >= 0) close(c->file.fd);
        c->file.fd = -1;
        ForgetCopy(*c);
    }
    Disarm(g_watched);
}

}  // namespace hostfs

using namespace hostfs;

uint16_t TargetCreateCopy(const Str& dest, FileHandle& h) {
    ChangeGuard guard;
    Target t;
    uint16_t err = ResolveNew(dest, t);
    return err != DOS_OK ? err : CreateCopyIn(t, dest, h);
}

namespace {

// The copy's handle is finished (its data out, its descriptor kept in fd).
uint16_t FinishCopy(FileHandle h) {
    if (!g_copy.made || !g_copy.viaHandle || g_copy.handle != h) return DOS_INVALID_HANDLE;
    int fd = -1;
    uint16_t err = FinishHandle(h, fd);
    g_copy.viaHandle = false;
    g_copy.file.fd = fd;
    return err;
}

// Gives a finished copy the name dest (see TargetPublishCopy); an earlier
// file of that name is replaced, or the name refused.
uint16_t PublishOf(Copy& c, const Str& dest, Earlier earlierFile) {
    ChangeGuard guard;
    Target t;
    uint16_t err = ResolveTarget(dest, t);
    if (err) return err;
    if (t.typed.empty() || t.dosName.empty()) return DOS_PATH_NOT_FOUND;
    if (!t.hostName.empty() && (earlierFile == Earlier::Kept || t.type != 'f')) return DOS_ACCESS_DENIED;
    // An earlier file keeps its host name (which may differ in case).
    const std::string name = t.hostName.empty() ? t.dosName : t.hostName;

    if (c.file.named) {  // renamed closed
        if (c.file.fd >= 0) close(c.file.fd);
        c.file.fd = -1;
    }
    Earlier earlier = t.hostName.empty() ? Earlier::Kept : earlierFile;
    if (!PublishNewFile(c.file, t.dirFd(), name.c_str(), earlier)) {
        int e = errno;
        return e == EEXIST ? DOS_ACCESS_DENIED : FromErrno(e, DOS_ACCESS_DENIED);
    }
    if (c.file.fd >= 0) close(c.file.fd);
    c.file.fd = -1;
    ForgetCopy(c);
    return DOS_OK;
}

}  // namespace

uint16_t TargetPublishCopy(FileHandle h, const Str& dest, Earlier earlier) {
    uint16_t err = FinishCopy(h);
    return err ? err : PublishOf(g_copy, dest, earlier);
}

uint16_t TargetHoldCopy(FileHandle h) {
    uint16_t err = FinishCopy(h);
    if (err) return err;
    // The held copy takes over the descriptors; one under a name has its
    // victim armed before the copy's own goes, so that no moment is left
    // in which a signal would spare it. An unnamed one stays open: it
    // lives only as long as its descriptor.
    ForgetCopy(g_held);
    g_held.made = true;
    g_held.file.fd = g_copy.file.fd;
    g_held.file.dirFd = g_copy.file.dirFd;
    g_held.file.named = g_copy.file.named;
    g_held.file.helper = g_copy.file.helper;
    g_held.dirText.set(g_copy.dirText);
    struct stat st;
    if (g_held.file.named && fstat(g_held.file.fd, &st) == 0) Arm(g_held.victim, g_held.file.dirFd, g_held.file.helper, st);
    if (g_held.file.named) {
        close(g_held.file.fd);
        g_held.file.fd = -1;
    }
    g_copy.file.fd = g_copy.file.dirFd = -1;
    ForgetCopy(g_copy);
    return DOS_OK;
}

uint16_t TargetPublishHeld(const Str& dest, Earlier earlier) {
    BetweenNames();
    return PublishOf(g_held, dest, earlier);
}

uint16_t TargetDiscardCopy(Str& left) { return DiscardOf(g_copy, left); }
uint16_t TargetDiscardHeld(Str& left) { return DiscardOf(g_held, left); }

void TargetWatch(FileHandle h, const Str& path) {
    Target t;
    int fd = HostDescriptorOf(h);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || ResolveExisting(path, t) != DOS_OK || t.hostName.empty()) return;
    Arm(g_watched, t.dirFd(), t.hostName, st);
}

void TargetUnwatch() { Disarm(g_watched); }

