// The drive table: which host directory stands for which drive, its root
// as a descriptor kept for the run, and the verify flag.
#include "layer.h"
#include "target.h"

#include <cerrno>
#include <fcntl.h>

namespace hostfs {

Drive g_drives[26];
int g_currentDrive = 2;
bool g_verify = false;

namespace {

// A root directory, readable when it may be (otherwise only as a place).
int OpenRoot(const std::string& root) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

}  // namespace

void CloseRoots() {
    for (auto& d : g_drives) {
        if (d.rootFd >= 0) close(d.rootFd);
        d.rootFd = -1;
    }
}

int RootFd(int drive, RootCheck check) {
    Drive& d = g_drives[drive];
    if (d.rootFd >= 0 && check == RootCheck::Rechecked) {
        // A root removed (a disk taken out) is looked for again.
        struct stat st;
        if (fstat(d.rootFd, &st) != 0 || st.st_nlink == 0) {
            close(d.rootFd);
            d.rootFd = -1;
        }
    }
    if (d.rootFd < 0) {
        d.rootFd = OpenRoot(d.root);
        if (d.rootFd >= 0) ++d.rootOpens;
    }
    return d.rootFd;
}

}  // namespace hostfs

using namespace hostfs;

void DosSetVerify(bool on) { g_verify = on; }
bool DosGetVerify() { return g_verify; }
