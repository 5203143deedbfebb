// What every room of the layer uses, over nothing but the host: the DOS
// error of an errno value, names in capitals, the lengths DOS paths may
// have, the type of an entry, and the gathered closing of directories.
#include "layer.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>

namespace hostfs {

// Only typed is folded to capitals, so dos must already be in them: "a.txt" matches "A.TXT". Both
// strings must end together, or "AB" would match "ABC".
bool IsDosName(const std::string& typed, const char* dos) {
    size_t i = 0;
    for (; i < typed.size() && dos[i]; ++i) {
        char c = typed[i];
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if (c != dos[i]) return false;
    }
    return i == typed.size() && !dos[i];
}

// The length of dos alone bounds the comparison: typed must hold at least as many parts, and
// further ones are ignored, so callers needing equal depth compare the counts themselves.
bool IsDosPath(const std::vector<std::string>& dos, const std::vector<std::string>& typed) {
    return std::equal(dos.begin(), dos.end(), typed.begin(),
                      [](const std::string& d, const std::string& t) { return d == t || IsDosName(t, d.c_str()); });
}

namespace {

// Numbers waiting here are still open, so the kernel cannot give them to another file before they
// are closed.
int g_toClose[32];  // directory descriptors no longer used, not yet closed
size_t g_toCloseCount = 0;

}  // namespace

bool FitsStr(size_t length) { return length <= Str::Capacity; }

// The separator is counted before every part but the first: {"AB", "C"} gives 3 + 2 + 1 + 1 = 7,
// and no parts give 3, the root.
size_t DosPathLength(const std::vector<std::string>& parts) {
    size_t n = 3;  // "C:\"
    for (size_t i = 0; i < parts.size(); ++i) n += parts[i].size() + (i ? 1 : 0);
    return n;
}

uint16_t FromErrno(int e, uint16_t fallback) {
    switch (e) {
    case ENOENT: return DOS_FILE_NOT_FOUND;
    case ENOTDIR: return DOS_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EEXIST: case ENOTEMPTY: case EISDIR: case EBUSY:
        return DOS_ACCESS_DENIED;
    case EMFILE: case ENFILE: return DOS_TOO_MANY_OPEN;
    case EBADF: return DOS_INVALID_HANDLE;
    case EROFS: return DOS_WRITE_PROTECTED;
    case EXDEV: return DOS_NOT_SAME_DEVICE;
    default: return fallback;
    }
}

uint16_t FromCreateErrno(int e) {
    if (e == ENOSPC || e == EDQUOT) return DOS_ACCESS_DENIED;  // no entry free
    return FromErrno(e, DOS_ACCESS_DENIED);
}

// Bytes outside a to z stay as they are, whatever the locale, so UTF-8 names keep their bytes and
// length.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

int StatAt(int dirFd, const char* name, struct stat* st) {
    if (StatFaultStrikes(dirFd, name)) return -1;
    return fstatat(dirFd, name, st, AT_SYMLINK_NOFOLLOW);
}

// A symbolic link is not followed and gives 0, as does an absent name; other failures give
// kLookFailed, so callers can tell them apart. out is meaningful only when the lookup succeeded.
char TypeAt(int dirFd, const char* name, struct stat* out) {
    struct stat own;
    struct stat& st = out ? *out : own;
    if (StatAt(dirFd, name, &st) != 0) return Absent(errno) ? 0 : kLookFailed;
    if (S_ISDIR(st.st_mode)) return 'd';
    if (S_ISREG(st.st_mode)) return 'f';
    return 0;
}

// The entry's own type saves a stat; only DT_UNKNOWN needs one.
char TypeOfEntry(int dirFd, const char* name, unsigned char dtype) {
    if (dtype == DT_DIR) return 'd';
    if (dtype == DT_REG) return 'f';
    if (dtype != DT_UNKNOWN) return 0;
    return TypeAt(dirFd, name);
}

std::string ProcPath(int dirFd, const char* name) {
    std::string p = "/proc/self/fd/" + std::to_string(dirFd);
    if (name && *name) p.append("/").append(name);
    return p;
}

// Sorting brings neighbouring numbers together: 5, 9, 6, 7 becomes one range call for 5 to 7 and a
// plain close of 9.
void CloseDirectories() {
    int* fds = g_toClose;
    size_t n = g_toCloseCount;
    g_toCloseCount = 0;
    std::sort(fds, fds + n);
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && fds[j] == fds[j - 1] + 1) ++j;  // a run of numbers all ours
        static bool haveRange = true;
        if (j - i > 1 && haveRange && syscall(SYS_close_range, fds[i], fds[j - 1], 0) == 0) {
            i = j;
            continue;
        }
        // Without the system call, later runs go straight to close; after any other error only
        // this run does.
        if (j - i > 1 && errno == ENOSYS) haveRange = false;
        for (; i < j; ++i) close(fds[i]);
    }
}

// Takes over fd, which must be handed in once and not used afterwards. A full table is emptied
// first, keeping the index in range.
void CloseDirectory(int fd) {
    if (g_toCloseCount == sizeof g_toClose / sizeof g_toClose[0]) CloseDirectories();
    g_toClose[g_toCloseCount++] = fd;
}

}  // namespace hostfs
