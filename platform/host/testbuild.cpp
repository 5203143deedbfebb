// The test build of the Linux layer, linked into the test binaries only:
// the faults a test injects (a disk that fails outright), the free space
// it sets for a drive, and copies made under their dot name as on a file
// system without unnamed files. The programs link real.cpp instead.
#include "layer.h"

#include <cerrno>

namespace {

HostFault g_fault = HostFault::None;
int64_t g_faultAfter = 0;
bool g_hasOverride[26];
int32_t g_override[26];
bool g_namedOnly = false;

}  // namespace

namespace hostfs {

bool WriteFaultStrikes(off_t at, size_t n) { return g_fault == HostFault::Write && at + (off_t)n > g_faultAfter; }

bool ReadFaultStrikes(int fd, size_t n) {
    return g_fault == HostFault::Read && lseek(fd, 0, SEEK_CUR) + (off_t)n > g_faultAfter;
}

bool CloseFaultStrikes() { return g_fault == HostFault::Close; }

bool SearchFaultStrikes() {
    if (g_fault != HostFault::Search) return false;
    if (g_faultAfter > 0) {
        --g_faultAfter;
        return false;
    }
    errno = EIO;
    return true;
}

bool FreeSpaceOverride(int drive, int32_t& bytes) {
    if (!g_hasOverride[drive]) return false;
    bytes = g_override[drive];
    return true;
}

void ForgetFreeSpaceOverrides() {
    for (int i = 0; i < 26; ++i) g_hasOverride[i] = false;
}

bool NamedCopiesOnly() { return g_namedOnly; }

}  // namespace hostfs

void HostInjectFault(HostFault fault, int64_t afterBytes) {
    g_fault = fault;
    g_faultAfter = afterBytes;
}

void HostOverrideFreeSpace(uint8_t drive, int32_t bytes) {
    if (drive >= 1 && drive <= 26) {
        g_hasOverride[drive - 1] = true;
        g_override[drive - 1] = bytes;
    }
}

void HostNamedCopiesOnly(bool on) { g_namedOnly = on; }
