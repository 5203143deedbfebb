// The copy under way, on Linux: remembered so that an end of the program
// in the middle of it deletes the cut file. A signal handler may do no
// more than async-signal-safe calls, so the host path and the file's
// identity are worked out when the copy is guarded, and the handler only
// unlinks that one file, and only when the name still holds it.
#include "dos.h"
#include "host.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool g_guarded = false;
FileHandle g_handle = 0;
Str g_path;

// For the signal handler: set up completely before g_armed is set.
volatile sig_atomic_t g_armed = 0;
char g_hostPath[4096];
dev_t g_dev = 0;
ino_t g_ino = 0;

// Ctrl-C, the end of the session and a request to end: unless the
// console has hooked them itself (it also restores the terminal, and
// calls the discard as well), the cut copy goes and the signal then does
// what it would have done.
void OnEndingSignal(int sig) {
    int saved = errno;
    HostDiscardGuardedCopyOnSignal();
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

}  // namespace

void DosGuardCopy(FileHandle h, const Str& path) {
    g_armed = 0;
    g_guarded = true;
    g_handle = h;
    g_path.set(path);
    std::string host = HostPathOf(path.c_str());
    int fd = HostDescriptorOf(h);
    struct stat st;
    if (host.empty() || host.size() >= sizeof g_hostPath || fd < 0 || fstat(fd, &st) != 0) return;
    memcpy(g_hostPath, host.c_str(), host.size() + 1);
    g_dev = st.st_dev;
    g_ino = st.st_ino;
    HookEndingSignals();
    g_armed = 1;
}

void DosReleaseCopy() {
    g_armed = 0;
    g_guarded = false;
}

void DosDiscardGuardedCopy() {
    g_armed = 0;
    if (!g_guarded) return;
    g_guarded = false;
    (void)DosClose(g_handle);
    (void)DosDelete(g_path);
}

void HostDiscardGuardedCopyOnSignal() {
    if (!g_armed) return;
    g_armed = 0;
    struct stat st;
    if (lstat(g_hostPath, &st) == 0 && st.st_dev == g_dev && st.st_ino == g_ino) unlink(g_hostPath);
}
