// The copy under way, on Linux: remembered so that an end of the program
// in the middle of it deletes the cut file, and with it the finished copy
// that must not stay without it. A signal handler may do no more than
// async-signal-safe calls, so each host path and file identity is worked
// out when the file is guarded, and the handler only unlinks those files,
// and only where the name still holds the same file.
#include "dos.h"
#include "host.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One guarded file as the signal handler sees it: set up completely
// before armed is set.
struct HostVictim {
    volatile sig_atomic_t armed;
    char path[4096];
    dev_t dev;
    ino_t ino;
};

// The copy being written.
bool g_guarded = false;
FileHandle g_handle = 0;
Str g_path;
HostVictim g_copy;

// The complete, closed copy that goes with it (DosGuardAlso).
bool g_alsoGuarded = false;
Str g_alsoPath;
HostVictim g_also;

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

// Arms a victim for the host file at host whose identity st gives.
void Arm(HostVictim& v, const std::string& host, const struct stat& st) {
    if (host.empty() || host.size() >= sizeof v.path) return;
    memcpy(v.path, host.c_str(), host.size() + 1);
    v.dev = st.st_dev;
    v.ino = st.st_ino;
    HookEndingSignals();
    v.armed = 1;
}

void Unlink(HostVictim& v) {
    if (!v.armed) return;
    v.armed = 0;
    struct stat st;
    if (lstat(v.path, &st) == 0 && st.st_dev == v.dev && st.st_ino == v.ino) unlink(v.path);
}

}  // namespace

void DosGuardCopy(FileHandle h, const Str& path) {
    g_copy.armed = 0;
    g_guarded = true;
    g_handle = h;
    g_path.set(path);
    int fd = HostDescriptorOf(h);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) Arm(g_copy, HostPathOf(path.c_str()), st);
}

void DosGuardAlso(const Str& path) {
    // Armed before the copy being written is forgotten: a finished copy
    // handed over from one to the other is never unguarded in between.
    g_also.armed = 0;
    g_alsoGuarded = true;
    g_alsoPath.set(path);
    std::string host = HostPathOf(path.c_str());
    struct stat st;
    if (!host.empty() && lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) Arm(g_also, host, st);
    g_copy.armed = 0;
    g_guarded = false;
}

void DosReleaseCopy() {
    g_copy.armed = 0;
    g_also.armed = 0;
    g_guarded = false;
    g_alsoGuarded = false;
}

void DosDiscardGuardedCopy() {
    g_copy.armed = 0;
    g_also.armed = 0;
    if (g_guarded) {
        g_guarded = false;
        (void)DosClose(g_handle);
        (void)DosDelete(g_path);
    }
    if (g_alsoGuarded) {
        g_alsoGuarded = false;
        (void)DosDelete(g_alsoPath);
    }
}

void HostDiscardGuardedCopyOnSignal() {
    Unlink(g_copy);
    Unlink(g_also);
}
