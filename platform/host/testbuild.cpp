// The test build of the Linux layer, linked into the test binaries only:
// the faults a test injects (a disk that fails outright), the free space
// it sets for a drive, and copies made under their dot name as on a file
// system without unnamed files. The programs link real.cpp instead.
#include "layer.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <string>
#include <unistd.h>

namespace {

HostFault g_fault = HostFault::None;
int64_t g_faultAfter = 0;
// HostFailLooksAt: the entry's host path ends in this text.
std::string g_lookSuffix;
int g_lookError = 0;
int64_t g_looksAfter = 0;

// Whether this strike is let through: the first `after` are.
bool Strikes(int64_t& after) {
    if (after > 0) {
        --after;
        return false;
    }
    return true;
}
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
    if (g_fault != HostFault::Search || !Strikes(g_faultAfter)) return false;
    errno = EIO;
    return true;
}

bool StatFaultStrikes(int dirFd, const char* name) {
    if (g_lookSuffix.empty()) return false;
    // The directory's path, as the kernel gives it for its descriptor.
    char dir[PATH_MAX];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(dirFd)).c_str(), dir, sizeof dir - 1);
    if (n < 0) return false;
    std::string path = std::string(dir, (size_t)n) + "/" + name;
    if (path.size() < g_lookSuffix.size() ||
        path.compare(path.size() - g_lookSuffix.size(), g_lookSuffix.size(), g_lookSuffix) != 0 ||
        !Strikes(g_looksAfter))
        return false;
    errno = g_lookError;
    return true;
}

bool ListingFaultStrikes() {
    if (g_fault != HostFault::Listing || !Strikes(g_faultAfter)) return false;
    errno = EIO;
    return true;
}

void BetweenNames() {
    if (g_fault == HostFault::KillBetweenNames) raise(SIGKILL);
}

bool SetTimeFaultStrikes() {
    if (g_fault != HostFault::SetTime) return false;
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

void HostFailLooksAt(const std::string& suffix, int error, int64_t after) {
    g_lookSuffix = suffix;
    g_lookError = error;
    g_looksAfter = after;
}

void HostOverrideFreeSpace(uint8_t drive, int32_t bytes) {
    if (drive >= 1 && drive <= 26) {
        g_hasOverride[drive - 1] = true;
        g_override[drive - 1] = bytes;
    }
}

void HostNamedCopiesOnly(bool on) { g_namedOnly = on; }
