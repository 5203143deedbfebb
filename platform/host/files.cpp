// DOS file and directory services over ordinary Linux directories that
// stand for drives. See the README for the rules a user can rely on.
#include "dos.h"
#include "host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace {

const char* const kAttrName = "user.DOSATTRIB";

struct Drive {
    bool mapped = false;
    std::string root;                   // host directory
    std::vector<std::string> current;   // current directory, DOS names
};

struct Entry {
    std::string name;  // DOS name, upper case
    uint8_t attr;
    uint32_t dateTime;
    uint32_t size;
};

struct Search {
    uint32_t generation;
    std::vector<Entry> entries;
    size_t next;
};

struct Handle {
    bool open = false;
    int fd = -1;
    bool writable = false;
};

const int kFirstHandle = 5;
const int kHandles = 20;

Drive g_drives[26];
int g_currentDrive = 2;
std::vector<std::string> g_words;
bool g_verify = false;
bool g_hasOverride[26];
int32_t g_override[26];
Handle g_handles[kHandles];
std::unordered_map<const FindState*, Search> g_searches;
uint32_t g_generation = 0;

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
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

bool HasWildcards(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

// ---------------------------------------------------------------- paths

// A DOS path taken apart: the drive (0 = A) and its components below the
// root, "." and ".." already applied. The last component is kept as typed.
struct Parsed {
    int drive;
    bool hadDrive;
    std::vector<std::string> parts;
};

uint16_t Parse(const Str& path, Parsed& out) {
    std::string p(path.c_str(), path.length());
    out.hadDrive = false;
    out.drive = g_currentDrive;
    size_t i = 0;
    if (p.size() >= 2 && p[1] == ':') {
        char d = p[0];
        if (d >= 'a' && d <= 'z') d = (char)(d - 'a' + 'A');
        if (d < 'A' || d > 'Z') return DOS_INVALID_DRIVE;
        out.drive = d - 'A';
        out.hadDrive = true;
        i = 2;
    }
    if (!g_drives[out.drive].mapped) return DOS_INVALID_DRIVE;
    out.parts.clear();
    if (i >= p.size() || (p[i] != '\\' && p[i] != '/')) out.parts = g_drives[out.drive].current;
    std::string part;
    for (;; ++i) {
        if (i == p.size() || p[i] == '\\' || p[i] == '/') {
            if (part == "..") {
                if (!out.parts.empty()) out.parts.pop_back();
            } else if (!part.empty() && part != ".") {
                out.parts.push_back(part);
            }
            part.clear();
            if (i == p.size()) break;
        } else {
            part += p[i];
        }
    }
    return DOS_OK;
}

// The host type of a name in a directory: 'd', 'f', or 0 when it is
// missing or neither (links, devices, sockets are not part of a drive).
char TypeOf(const std::string& hostPath) {
    struct stat st;
    if (lstat(hostPath.c_str(), &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return 'd';
    if (S_ISREG(st.st_mode)) return 'f';
    return 0;
}

char TypeOfEntry(const std::string& dir, const struct dirent* e) {
    if (e->d_type == DT_DIR) return 'd';
    if (e->d_type == DT_REG) return 'f';
    if (e->d_type != DT_UNKNOWN) return 0;
    return TypeOf(dir + "/" + e->d_name);
}

// The host name of the visible entry with this DOS name in a directory, or
// empty. Where several host names differ only in case, the one that sorts
// first (byte order) is the visible one; an all-capital name always does.
std::string Lookup(const std::string& hostDir, const std::string& dosName, char* type) {
    char t = TypeOf(hostDir + "/" + dosName);
    if (t) {
        if (type) *type = t;
        return dosName;
    }
    DIR* d = opendir(hostDir.c_str());
    if (!d) return std::string();
    std::string best;
    char bestType = 0;
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() != dosName.size() || !dosrules::IsValidName(n) || Upper(n) != dosName) continue;
        char et = TypeOfEntry(hostDir, e);
        if (!et) continue;
        if (best.empty() || n < best) {
            best = n;
            bestType = et;
        }
    }
    closedir(d);
    if (type) *type = bestType;
    return best;
}

// Resolves directory components to a host directory; DOS names of the
// components (upper case) go to canonical.
uint16_t ResolveDir(int drive, const std::vector<std::string>& parts, size_t count,
                    std::string& host, std::vector<std::string>* canonical) {
    host = g_drives[drive].root;
    if (canonical) canonical->clear();
    for (size_t i = 0; i < count; ++i) {
        std::string name = dosrules::NormaliseName(parts[i]);
        if (name.empty()) return DOS_PATH_NOT_FOUND;
        char t = 0;
        std::string found = Lookup(host, name, &t);
        if (found.empty() || t != 'd') return DOS_PATH_NOT_FOUND;
        host += "/" + found;
        if (canonical) canonical->push_back(name);
    }
    return DOS_OK;
}

// A path to one entry: the host directory it lies in, the name as typed,
// and, when the entry exists, its host name and type.
struct Target {
    int drive;
    std::vector<std::string> dirParts;  // canonical DOS names of the directory
    std::string hostDir;
    std::string typed;     // last component as typed ("" for a root)
    std::string dosName;   // normalised; "" when DOS would refuse the name
    std::string hostName;  // "" when the entry does not exist
    char type = 0;
    std::string hostPath() const { return hostDir + "/" + hostName; }
};

uint16_t ResolveTarget(const Str& path, Target& t) {
    Parsed p;
    uint16_t err = Parse(path, p);
    if (err) return err;
    t.drive = p.drive;
    if (p.parts.empty()) {
        t.hostDir = g_drives[p.drive].root;
        t.dirParts.clear();
        t.typed.clear();
        t.dosName.clear();
        t.hostName.clear();
        t.type = 0;
        return DOS_OK;
    }
    err = ResolveDir(p.drive, p.parts, p.parts.size() - 1, t.hostDir, &t.dirParts);
    if (err) return err;
    t.typed = p.parts.back();
    t.dosName = dosrules::NormaliseName(t.typed);
    t.type = 0;
    t.hostName = t.dosName.empty() ? std::string() : Lookup(t.hostDir, t.dosName, &t.type);
    return DOS_OK;
}

// Any existing entry, a drive root included, as a host path.
uint16_t ResolveExisting(const Str& path, std::string& host, char& type,
                         std::vector<std::string>* canonical, int* drive) {
    Parsed p;
    uint16_t err = Parse(path, p);
    if (err) return err;
    if (drive) *drive = p.drive;
    if (p.parts.empty()) {
        host = g_drives[p.drive].root;
        type = 'd';
        if (canonical) canonical->clear();
        return DOS_OK;
    }
    std::vector<std::string> parts;
    err = ResolveDir(p.drive, p.parts, p.parts.size() - 1, host, canonical);
    if (err) return err;
    std::string name = dosrules::NormaliseName(p.parts.back());
    std::string found = name.empty() ? std::string() : Lookup(host, name, &type);
    if (found.empty()) return DOS_FILE_NOT_FOUND;
    host += "/" + found;
    if (canonical) canonical->push_back(name);
    return DOS_OK;
}

// ----------------------------------------------------------- attributes

uint8_t StoredBits(const std::string& hostPath, bool* present) {
    char buf[64];
    ssize_t n = lgetxattr(hostPath.c_str(), kAttrName, buf, sizeof buf - 1);
    if (present) *present = n > 0;
    if (n <= 0) return 0;
    buf[n] = '\0';
    if (n > 2 && buf[0] == '0' && (buf[1] == 'x' || buf[1] == 'X'))
        return (uint8_t)(strtoul(buf + 2, nullptr, 16) & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE));
    return 0;
}

uint8_t AttrOf(const std::string& hostPath, const struct stat& st) {
    bool dir = S_ISDIR(st.st_mode);
    uint8_t a = dir ? ATTR_DIRECTORY : 0;
    if (!(st.st_mode & S_IWUSR)) a |= ATTR_READONLY;
    bool present = false;
    uint8_t bits = StoredBits(hostPath, &present);
    if (present) a |= bits;
    else if (!dir) a |= ATTR_ARCHIVE;
    return a;
}

bool ReadOnly(const std::string& hostPath) {
    struct stat st;
    return lstat(hostPath.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

uint32_t Size32(off_t size) { return size > (off_t)0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size; }

void Fill(FindState& st, const Entry& e) {
    st.attr = e.attr;
    st.date = (uint16_t)(e.dateTime >> 16);
    st.time = (uint16_t)(e.dateTime & 0xFFFF);
    st.size = e.size;
    size_t n = std::min<size_t>(e.name.size(), 12);
    memcpy(st.name, e.name.data(), n);
    st.name[n] = '\0';
}

Handle* HandleOf(FileHandle h) {
    if (h < kFirstHandle || h >= kHandles || !g_handles[h].open) return nullptr;
    return &g_handles[h];
}

uint16_t OpenHandle(int fd, bool writable, FileHandle& h) {
    for (int i = kFirstHandle; i < kHandles; ++i) {
        if (!g_handles[i].open) {
            g_handles[i].open = true;
            g_handles[i].fd = fd;
            g_handles[i].writable = writable;
            h = (FileHandle)i;
            return DOS_OK;
        }
    }
    close(fd);
    return DOS_TOO_MANY_OPEN;
}

}  // namespace

// ================================================================ set-up

bool HostInit(const char* drivesEnv, const std::string& hostCwd,
              const std::vector<std::string>& words, std::string& error) {
    static bool tzReady = false;
    if (!tzReady) {
        tzset();
        tzReady = true;
    }
    HostShutdown();
    for (auto& d : g_drives) d = Drive();
    for (int i = 0; i < 26; ++i) g_hasOverride[i] = false;
    g_verify = false;

    std::vector<int> order;
    std::string table = drivesEnv ? drivesEnv : "";
    if (table.empty()) {
        g_drives[2].mapped = true;
        g_drives[2].root = hostCwd;
        order.push_back(2);
    } else {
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
            char letter = item[0];
            if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
            if (item.size() < 3 || letter < 'A' || letter > 'Z' || item[1] != '=' || item[2] == '\0') {
                error = "VARNEL_DRIVES: \"" + item + "\" is not of the form LETTER=DIRECTORY";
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
                error = "VARNEL_DRIVES: the directory of drive " + std::string(1, letter) +
                        " must be an absolute path";
                return false;
            }
            g_drives[d].mapped = true;
            g_drives[d].root = dir;
            order.push_back(d);
        }
        if (order.empty()) {
            g_drives[2].mapped = true;
            g_drives[2].root = hostCwd;
            order.push_back(2);
        }
    }

    // Current drive and directory: the drive whose directory holds the host
    // working directory, and the DOS path below it.
    g_currentDrive = order.front();
    char* realCwd = realpath(hostCwd.c_str(), nullptr);
    std::string cwd = realCwd ? realCwd : hostCwd;
    free(realCwd);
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
            std::string rest = cwd.substr(std::min(cwd.size(), root.size()));
            std::string host = g_drives[d].root;
            size_t i = 0;
            bool ok = true;
            while (i < rest.size()) {
                while (i < rest.size() && rest[i] == '/') ++i;
                size_t j = rest.find('/', i);
                if (j == std::string::npos) j = rest.size();
                if (j > i) {
                    std::string name = rest.substr(i, j - i);
                    if (!dosrules::IsValidName(name)) { ok = false; break; }
                    parts.push_back(Upper(name));
                }
                i = j;
            }
            g_drives[d].current = ok ? parts : std::vector<std::string>();
        }
    }

    // The command tail: the words joined with blanks, split at codes <= 32.
    g_words.clear();
    std::string tail;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) tail += ' ';
        tail += words[i];
    }
    std::string word;
    for (size_t i = 0; i <= tail.size(); ++i) {
        if (i == tail.size() || (unsigned char)tail[i] <= 32) {
            if (!word.empty()) g_words.push_back(word);
            word.clear();
        } else {
            word += tail[i];
        }
    }
    return true;
}

void HostShutdown() {
    for (auto& h : g_handles) {
        if (h.open) close(h.fd);
        h = Handle();
    }
    g_searches.clear();
}

void HostOverrideFreeSpace(uint8_t drive, int32_t bytes) {
    if (drive >= 1 && drive <= 26) {
        g_hasOverride[drive - 1] = true;
        g_override[drive - 1] = bytes;
    }
}

std::string HostPathOf(const char* dosPath) {
    Str p;
    p.set(dosPath);
    std::string host;
    char type = 0;
    if (ResolveExisting(p, host, type, nullptr, nullptr)) return std::string();
    return host;
}

// ==================================================== directory search

uint16_t DosFindFirst(const Str& pattern, uint8_t mask, FindState& st) {
    g_searches.erase(&st);
    memset(st.reserved, 0, sizeof st.reserved);
    Parsed p;
    uint16_t err = Parse(pattern, p);
    if (err) return err == DOS_INVALID_DRIVE ? DOS_PATH_NOT_FOUND : err;
    if (p.parts.empty()) return DOS_PATH_NOT_FOUND;  // a root has no entry of its own
    std::string hostDir;
    err = ResolveDir(p.drive, p.parts, p.parts.size() - 1, hostDir, nullptr);
    if (err) return err;
    if ((mask & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_VOLUME | ATTR_DIRECTORY)) == ATTR_VOLUME)
        return DOS_NO_MORE_FILES;  // no volume labels here

    std::string pat = p.parts.back();
    for (char c : pat)
        if ((unsigned char)c < 0x20) return DOS_PATH_NOT_FOUND;

    // Candidates: DOS name -> host name, the visible one of each name.
    std::map<std::string, std::string> found;
    if (!HasWildcards(pat)) {
        std::string name = dosrules::NormaliseName(pat);
        if (name.empty()) return DOS_NO_MORE_FILES;
        std::string host = Lookup(hostDir, name, nullptr);
        if (!host.empty()) found[name] = host;
    } else {
        DIR* d = opendir(hostDir.c_str());
        if (!d) return DOS_NO_MORE_FILES;
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n[0] == '.' || !dosrules::IsValidName(n)) continue;
            std::string up = Upper(n);
            if (!dosrules::Matches(pat, up)) continue;
            if (!TypeOfEntry(hostDir, e)) continue;
            auto it = found.find(up);
            if (it == found.end()) found.emplace(up, n);
            else if (n < it->second) it->second = n;
        }
        closedir(d);
    }

    Search s;
    s.generation = ++g_generation;
    s.next = 0;
    struct stat sb;
    if (!p.parts.empty() && p.parts.size() > 1 && (mask & ATTR_DIRECTORY) && HasWildcards(pat)) {
        // "." and ".." of a subdirectory, first, as DOS gives them.
        if (lstat(hostDir.c_str(), &sb) == 0) {
            uint32_t dt = dosrules::PackTime(sb.st_mtime);
            if (dosrules::Matches(pat, ".")) s.entries.push_back({".", ATTR_DIRECTORY, dt, 0});
            if (dosrules::Matches(pat, "..")) s.entries.push_back({"..", ATTR_DIRECTORY, dt, 0});
        }
    }
    for (auto& kv : found) {
        std::string host = hostDir + "/" + kv.second;
        if (lstat(host.c_str(), &sb) != 0) continue;
        if (!S_ISDIR(sb.st_mode) && !S_ISREG(sb.st_mode)) continue;
        uint8_t attr = AttrOf(host, sb);
        if (!dosrules::MaskAdmits(mask, attr)) continue;
        s.entries.push_back({kv.first, attr, dosrules::PackTime(sb.st_mtime),
                             S_ISDIR(sb.st_mode) ? 0u : Size32(sb.st_size)});
    }
    if (s.entries.empty()) return DOS_NO_MORE_FILES;
    uint32_t gen = s.generation;
    memcpy(st.reserved, &gen, sizeof gen);
    st.reserved[4] = 0x5A;
    Fill(st, s.entries[0]);
    s.next = 1;
    if (s.entries.size() > 1) g_searches[&st] = std::move(s);
    return DOS_OK;
}

uint16_t DosFindNext(FindState& st) {
    auto it = g_searches.find(&st);
    uint32_t gen;
    memcpy(&gen, st.reserved, sizeof gen);
    if (it == g_searches.end() || st.reserved[4] != 0x5A || it->second.generation != gen)
        return DOS_NO_MORE_FILES;
    Search& s = it->second;
    if (s.next >= s.entries.size()) {
        g_searches.erase(it);
        return DOS_NO_MORE_FILES;
    }
    Fill(st, s.entries[s.next++]);
    if (s.next >= s.entries.size()) g_searches.erase(it);
    return DOS_OK;
}

// ================================================================ files

uint16_t DosCreate(const Str& path, FileHandle& h) {
    Target t;
    uint16_t err = ResolveTarget(path, t);
    if (err) return err;
    if (t.typed.empty() || t.dosName.empty()) return DOS_PATH_NOT_FOUND;
    int fd;
    if (!t.hostName.empty()) {
        if (t.type != 'f' || ReadOnly(t.hostPath())) return DOS_ACCESS_DENIED;
        fd = open(t.hostPath().c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return FromErrno(errno, DOS_ACCESS_DENIED);
        fremovexattr(fd, kAttrName);  // created anew with ordinary attributes
    } else {
        std::string host = t.hostDir + "/" + t.dosName;
        fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            int e = errno;
            if (e == ENOSPC || e == EDQUOT) return DOS_ACCESS_DENIED;  // no entry free
            return FromErrno(e, DOS_ACCESS_DENIED);
        }
    }
    return OpenHandle(fd, true, h);
}

uint16_t DosOpen(const Str& path, uint8_t mode, FileHandle& h) {
    if (mode > OPEN_READWRITE) return DOS_INVALID_ACCESS;
    Target t;
    uint16_t err = ResolveTarget(path, t);
    if (err) return err;
    if (t.hostName.empty()) return t.typed.empty() ? DOS_ACCESS_DENIED : DOS_FILE_NOT_FOUND;
    if (t.type != 'f') return DOS_ACCESS_DENIED;
    if (mode != OPEN_READ && ReadOnly(t.hostPath())) return DOS_ACCESS_DENIED;
    int flags = mode == OPEN_READ ? O_RDONLY : mode == OPEN_WRITE ? O_WRONLY : O_RDWR;
    int fd = open(t.hostPath().c_str(), flags | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    return OpenHandle(fd, mode != OPEN_READ, h);
}

uint16_t DosRead(FileHandle h, void* buf, uint16_t n, uint16_t& got) {
    got = 0;
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    char* p = static_cast<char*>(buf);
    while (got < n) {
        ssize_t r = read(hd->fd, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return FromErrno(errno, DOS_READ_FAULT);
        }
        if (r == 0) break;
        got = (uint16_t)(got + r);
    }
    return DOS_OK;
}

uint16_t DosWrite(FileHandle h, const void* buf, uint16_t n, uint16_t& put) {
    put = 0;
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    if (!hd->writable) return DOS_ACCESS_DENIED;
    if (n == 0) {
        off_t pos = lseek(hd->fd, 0, SEEK_CUR);
        if (pos < 0 || ftruncate(hd->fd, pos) != 0) return FromErrno(errno, DOS_WRITE_FAULT);
        return DOS_OK;
    }
    const char* p = static_cast<const char*>(buf);
    while (put < n) {
        ssize_t w = write(hd->fd, p + put, n - put);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;  // short count
            return FromErrno(errno, DOS_WRITE_FAULT);
        }
        if (w == 0) break;
        put = (uint16_t)(put + w);
    }
    return DOS_OK;
}

uint16_t DosClose(FileHandle h) {
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    uint16_t err = DOS_OK;
    if (hd->writable && g_verify && fsync(hd->fd) != 0) err = DOS_WRITE_FAULT;
    if (close(hd->fd) != 0 && !err) err = DOS_WRITE_FAULT;
    *hd = Handle();
    return err;
}

uint16_t DosGetFileTime(FileHandle h, uint32_t& dateTime) {
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    struct stat st;
    if (fstat(hd->fd, &st) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    dateTime = dosrules::PackTime(st.st_mtime);
    return DOS_OK;
}

uint16_t DosSetFileTime(FileHandle h, uint32_t dateTime) {
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = (time_t)dosrules::UnpackTime(dateTime);
    times[1].tv_nsec = 0;
    if (futimens(hd->fd, times) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    return DOS_OK;
}

uint16_t DosGetAttr(const Str& path, uint8_t& attr) {
    std::string host;
    char type = 0;
    uint16_t err = ResolveExisting(path, host, type, nullptr, nullptr);
    if (err) return err;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return DOS_FILE_NOT_FOUND;
    attr = AttrOf(host, st);
    return DOS_OK;
}

uint16_t DosSetAttr(const Str& path, uint8_t attr) {
    Target t;
    uint16_t err = ResolveTarget(path, t);
    if (err) return err;
    if (t.typed.empty()) return DOS_ACCESS_DENIED;
    if (t.hostName.empty()) return DOS_FILE_NOT_FOUND;
    bool dir = t.type == 'd';
    if (attr & ATTR_VOLUME) return DOS_ACCESS_DENIED;
    if ((attr & ATTR_DIRECTORY) && !dir) return DOS_ACCESS_DENIED;
    std::string host = t.hostPath();
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return DOS_FILE_NOT_FOUND;
    mode_t mode = st.st_mode & 07777;
    mode_t want = (attr & ATTR_READONLY) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    if (want != mode && chmod(host.c_str(), want) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);

    uint8_t bits = attr & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE);
    uint8_t plain = dir ? 0 : ATTR_ARCHIVE;
    if (bits == plain) {
        if (lremovexattr(host.c_str(), kAttrName) != 0 && errno != ENODATA && errno != ENOTSUP &&
            errno != EOPNOTSUPP)
            return FromErrno(errno, DOS_ACCESS_DENIED);
        return DOS_OK;
    }
    char value[8];
    snprintf(value, sizeof value, "0x%x", bits);
    if (lsetxattr(host.c_str(), kAttrName, value, strlen(value), 0) != 0) {
        if ((errno == ENOTSUP || errno == EOPNOTSUPP) && !(bits & (ATTR_HIDDEN | ATTR_SYSTEM)))
            return DOS_OK;  // only the archive bit would be lost
        return DOS_ACCESS_DENIED;
    }
    return DOS_OK;
}

uint16_t DosDelete(const Str& path) {
    Target t;
    uint16_t err = ResolveTarget(path, t);
    if (err) return err;
    if (t.typed.empty()) return DOS_ACCESS_DENIED;
    if (t.hostName.empty()) return DOS_FILE_NOT_FOUND;
    if (t.type != 'f') return DOS_ACCESS_DENIED;
    if (ReadOnly(t.hostPath())) return DOS_ACCESS_DENIED;
    if (unlink(t.hostPath().c_str()) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    return DOS_OK;
}

uint16_t DosRename(const Str& from, const Str& to) {
    Target a, b;
    uint16_t err = ResolveTarget(from, a);
    if (err) return err;
    if (a.typed.empty()) return DOS_PATH_NOT_FOUND;
    if (a.hostName.empty()) return DOS_FILE_NOT_FOUND;
    err = ResolveTarget(to, b);
    if (err) return err == DOS_INVALID_DRIVE ? DOS_NOT_SAME_DEVICE : err;
    if (b.drive != a.drive) return DOS_NOT_SAME_DEVICE;
    if (b.typed.empty() || b.dosName.empty() || HasWildcards(b.typed)) return DOS_PATH_NOT_FOUND;
    if (!b.hostName.empty()) return DOS_ACCESS_DENIED;  // never replaces
    if (a.type == 'd' && a.hostDir != b.hostDir) return DOS_ACCESS_DENIED;
    std::string src = a.hostPath(), dst = b.hostDir + "/" + b.dosName;
    struct stat st;
    if (lstat(dst.c_str(), &st) == 0) return DOS_ACCESS_DENIED;  // an invisible entry is in the way
    if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return DOS_OK;
    int e = errno;
    if (e == EINVAL || e == ENOSYS || e == ENOTSUP) {
        // No atomic no-replace rename on this file system: a hard link gives
        // the same guarantee for files.
        if (a.type == 'f') {
            if (link(src.c_str(), dst.c_str()) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
            if (unlink(src.c_str()) != 0) {
                int e2 = errno;
                unlink(dst.c_str());
                return FromErrno(e2, DOS_ACCESS_DENIED);
            }
            return DOS_OK;
        }
        if (rename(src.c_str(), dst.c_str()) == 0) return DOS_OK;
        e = errno;
    }
    return FromErrno(e, DOS_ACCESS_DENIED);
}

uint16_t DosSameFile(const Str& a, const Str& b, bool& same) {
    same = false;
    std::string ha, hb;
    char ta = 0, tb = 0;
    uint16_t err = ResolveExisting(a, ha, ta, nullptr, nullptr);
    if (err) return err;
    err = ResolveExisting(b, hb, tb, nullptr, nullptr);
    if (err) return err;
    struct stat sa, sb;
    if (stat(ha.c_str(), &sa) != 0 || stat(hb.c_str(), &sb) != 0) return DOS_FILE_NOT_FOUND;
    same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return DOS_OK;
}

// ========================================================== directories

uint16_t DosMkDir(const Str& path) {
    Target t;
    uint16_t err = ResolveTarget(path, t);
    if (err) return err == DOS_INVALID_DRIVE ? DOS_PATH_NOT_FOUND : err;
    if (t.typed.empty()) return DOS_ACCESS_DENIED;
    if (t.dosName.empty() || HasWildcards(t.typed)) return DOS_PATH_NOT_FOUND;
    if (!t.hostName.empty()) return DOS_ACCESS_DENIED;
    std::string host = t.hostDir + "/" + t.dosName;
    if (mkdir(host.c_str(), 0777) != 0) {
        int e = errno;
        if (e == ENOSPC || e == EDQUOT || e == EEXIST) return DOS_ACCESS_DENIED;
        return FromErrno(e, DOS_ACCESS_DENIED);
    }
    return DOS_OK;
}

uint16_t DosRmDir(const Str& path) {
    std::string host;
    char type = 0;
    std::vector<std::string> canonical;
    int drive = 0;
    uint16_t err = ResolveExisting(path, host, type, &canonical, &drive);
    if (err) return err == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : err;
    if (canonical.empty()) return DOS_ACCESS_DENIED;  // a root
    if (type != 'd') return DOS_PATH_NOT_FOUND;
    if (canonical == g_drives[drive].current) return DOS_CURRENT_DIRECTORY;
    if (rmdir(host.c_str()) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    return DOS_OK;
}

uint16_t DosChDir(const Str& path) {
    if (path.empty()) return DOS_PATH_NOT_FOUND;
    Parsed p;
    uint16_t err = Parse(path, p);
    if (err) return err;
    std::string host;
    std::vector<std::string> canonical;
    err = ResolveDir(p.drive, p.parts, p.parts.size(), host, &canonical);
    if (err) return err;
    g_drives[p.drive].current = canonical;
    if (p.hadDrive) g_currentDrive = p.drive;
    return DOS_OK;
}

uint8_t DosGetDrive() { return (uint8_t)(g_currentDrive + 1); }

uint16_t DosGetCurDir(uint8_t drive, Str& path) {
    int d = drive == 0 ? g_currentDrive : drive - 1;
    if (d < 0 || d >= 26 || !g_drives[d].mapped) return DOS_INVALID_DRIVE;
    path.clear().add((char)('A' + d)).add(":\\");
    for (size_t i = 0; i < g_drives[d].current.size(); ++i) {
        if (i) path.add('\\');
        path.add(g_drives[d].current[i].c_str());
    }
    return DOS_OK;
}

// ============================================================ the drives

int32_t DosFreeSpace(uint8_t drive) {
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

void DosArg(uint8_t n, Str& word) {
    word.clear();
    if (n >= 1 && n <= g_words.size()) word.set(g_words[n - 1].c_str());
}
