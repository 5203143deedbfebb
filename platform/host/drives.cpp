// The drive table and the start and end of a run: which host directory
// stands for which drive, where a run starts, and what each drive has free.
#include "layer.h"
#include "target.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <time.h>

namespace hostfs {

Drive g_drives[26];
int g_currentDrive = 2;
bool g_verify = false;

namespace {
bool g_hasOverride[26];
int32_t g_override[26];

// A root directory, readable when it may be (otherwise only as a place).
int OpenRoot(const std::string& root) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

void CloseRoots() {
    for (auto& d : g_drives) {
        if (d.rootFd >= 0) close(d.rootFd);
        d.rootFd = -1;
    }
}
}  // namespace

int RootFd(int drive, bool recheck) {
    Drive& d = g_drives[drive];
    if (d.rootFd >= 0 && recheck) {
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

bool FitsStr(size_t length) { return length <= Str::Capacity; }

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

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

}  // namespace hostfs

using namespace hostfs;

namespace {

// One item of the drive table, LETTER=DIRECTORY, mapped; false, with the
// reason in error, when it is not of that form.
bool MapDrive(const std::string& item, std::vector<int>& order, std::string& error) {
    char letter = item[0];
    if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
    if (item.size() < 3 || letter < 'A' || letter > 'Z' || item[1] != '=') {
        std::string shown;
        for (char ch : item) shown += (unsigned char)ch < 32 ? '?' : ch;  // one line
        error = "VARNEL_DRIVES: \"" + shown + "\" is not of the form LETTER=DIRECTORY";
        return false;
    }
    int d = letter - 'A';
    if (g_drives[d].mapped) {
        error = std::string("VARNEL_DRIVES: drive ") + letter + " is given twice";
        return false;
    }
    std::string dir = item.substr(2);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir[0] != '/') {
        error = "VARNEL_DRIVES: the directory of drive " + std::string(1, letter) + " must be an absolute path";
        return false;
    }
    g_drives[d].mapped = true;
    g_drives[d].root = dir;
    order.push_back(d);
    return true;
}

// The drive table: VARNEL_DRIVES, items separated by semicolons, or drive
// C on the working directory when it is not set. order gets the drives
// in the order given.
bool MapDrives(const char* drivesEnv, const std::string& hostCwd, std::vector<int>& order, std::string& error) {
    std::string table = drivesEnv ? drivesEnv : "";
    if (table.empty()) {
        g_drives[2].mapped = true;
        g_drives[2].root = hostCwd;
        order.push_back(2);
        if (hostCwd.empty()) error = "the working directory cannot be read, and VARNEL_DRIVES is not set";
        return !hostCwd.empty();
    }
    size_t start = 0;
    while (start <= table.size()) {
        size_t end = table.find(';', start);
        if (end == std::string::npos) end = table.size();
        std::string item = table.substr(start, end - start);
        start = end + 1;
        if (item.empty()) {
            if (end == table.size()) break;
            continue;
        }
        if (!MapDrive(item, order, error)) return false;
    }
    if (order.empty()) error = "VARNEL_DRIVES: no drive is given";
    return !order.empty();
}

// The DOS names of a host path below a drive's root, upper-cased; false
// when one of them is not valid for DOS.
bool DosNamesOf(const std::string& rest, std::vector<std::string>& parts) {
    bool ok = true;
    for (size_t i = 0; ok && i < rest.size();) {
        while (i < rest.size() && rest[i] == '/') ++i;
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        if (j > i) {
            std::string name = rest.substr(i, j - i);
            ok = dosrules::IsValidName(name);
            parts.push_back(Upper(name));
        }
        i = j;
    }
    return ok;
}

// Current drive and directory: the drive whose directory holds the host
// working directory, and the DOS path below it when the names on the way
// are the visible ones (otherwise the drive's root). DosGetCurDir must
// never cut a current directory: a cut one names another directory,
// which a relative path would then lead into.
bool FindStart(const std::string& hostCwd, const std::vector<int>& order, std::string& error) {
    g_currentDrive = order.front();
    char* realCwd = realpath(hostCwd.c_str(), nullptr);
    std::string cwd = realCwd ? realCwd : hostCwd;
    free(realCwd);
    struct stat cwdStat;
    bool haveCwd = stat(cwd.c_str(), &cwdStat) == 0;
    size_t bestLen = 0;
    for (int d : order) {
        char* r = realpath(g_drives[d].root.c_str(), nullptr);
        if (!r) continue;
        std::string root = r;
        free(r);
        if (root == "/") root.clear();
        if ((cwd == root || cwd.compare(0, root.size() + 1, root + "/") == 0) &&
            (bestLen == 0 || root.size() + 1 > bestLen)) {
            bestLen = root.size() + 1;
            g_currentDrive = d;
            std::vector<std::string> parts;
            bool ok = DosNamesOf(cwd.substr(std::min(cwd.size(), root.size())), parts);
            Dir dir;
            ok = ok && haveCwd && ResolveDir(d, parts, parts.size(), dir) == DOS_OK &&
                 dir.st.st_dev == cwdStat.st_dev && dir.st.st_ino == cwdStat.st_ino;
            g_drives[d].current = ok ? parts : std::vector<std::string>();
        }
    }
    size_t length = DosPathLength(g_drives[g_currentDrive].current);
    if (!FitsStr(length))
        error = "the working directory's DOS path has " + std::to_string(length) + " characters, more than the " +
                std::to_string((int)Str::Capacity) + " a path can hold";
    return FitsStr(length);
}

// The command tail: the words joined with blanks, as DOS would pass them
// (split again into words by DosArg). DOS hands a program at most 126
// characters, the blank after the program's name first, and the DOS build
// refuses a tail that fills them (it may have been cut); the programs
// build paths from the words in 255-character strings, which a longer
// tail could cut into the name of another file. So words of more than 124
// characters are refused here, as there.
bool SetTail(const std::vector<std::string>& words, std::string& error) {
    std::string tail;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) tail += ' ';
        tail += words[i];
    }
    if (tail.size() > kLongestWords) {
        error = "the command line has " + std::to_string(tail.size()) + " characters, more than the " +
                std::to_string(kLongestWords) + " that DOS is sure to pass to a program whole";
        return false;
    }
    TailSet(tail.data(), (uint16_t)tail.size());
    return true;
}

}  // namespace

bool HostInit(const char* drivesEnv, const std::string& hostCwd,
              const std::vector<std::string>& words, std::string& error) {
    static bool tzReady = false;
    if (!tzReady) {
        tzset();
        atexit(SettleOpenFiles);
        tzReady = true;
    }
    HostShutdown();
    for (auto& d : g_drives) d = Drive();
    for (int i = 0; i < 26; ++i) g_hasOverride[i] = false;
    g_verify = false;

    std::vector<int> order;
    if (!MapDrives(drivesEnv, hostCwd, order, error)) return false;
    if (!FindStart(hostCwd, order, error)) {
        HostShutdown();
        return false;
    }
    return SetTail(words, error);
}

void HostShutdown() {
    DropSearchedDir();
    ResetHandles();
    ForgetSearches();
    ForgetCaches();
    CloseDirectories();
    CloseRoots();
}

void HostAfterWait() {
    // Nothing of a drive is held open while the program waits (a medium
    // can be taken out), and the directory its path names afterwards,
    // which may be another one, is the one used.
    DropSearchedDir();
    CloseDirectories();
    CloseRoots();
}

void HostOverrideFreeSpace(uint8_t drive, int32_t bytes) {
    if (drive >= 1 && drive <= 26) {
        g_hasOverride[drive - 1] = true;
        g_override[drive - 1] = bytes;
    }
}

int32_t DosFreeSpace(uint8_t drive) {
    SettleOpenFiles();  // room only reserved counts as free
    int d = drive == 0 ? g_currentDrive : drive - 1;
    if (d < 0 || d >= 26 || !g_drives[d].mapped) return -1;
    if (g_hasOverride[d]) return g_override[d];
    const std::string& root = g_drives[d].root;
    struct stat st;
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(root.c_str(), R_OK | X_OK) != 0)
        return -1;
    struct statvfs vfs;
    if (statvfs(root.c_str(), &vfs) != 0) return -1;
    unsigned long long bytes = (unsigned long long)vfs.f_bavail * vfs.f_frsize;
    return bytes > 2147483647ull ? 2147483647 : (int32_t)bytes;
}

void DosSetVerify(bool on) { g_verify = on; }
bool DosGetVerify() { return g_verify; }
