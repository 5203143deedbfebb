// DOS file and directory services over ordinary Linux directories that
// stand for drives. See the README for the rules a user can rely on.
#include "dos.h"
#include "host.h"
#include "target.h"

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
#include <sys/syscall.h>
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
    char name[13];  // DOS name, upper case
    uint8_t attr;
    uint32_t dateTime;
    uint32_t size;
};

// A search's entries, found at find-first. The position within them lives
// in the FindState itself (as in the DOS transfer area), so a copy of a
// state goes on by itself.
struct Search {
    std::vector<Entry> entries;
    const FindState* owner;  // the state that started it
};

// A handle open for reading only reads ahead: one read(2) of up to
// kReadAhead bytes serves many of the programs' small reads. Nothing else
// in the run changes a file while it is open for reading only (there is
// no seek), so the data read ahead cannot go stale.
const size_t kReadAhead = 64 * 1024;

// A handle that can write gathers its writes and hands them to write(2)
// kGather bytes at a time. The room for every byte is reserved before the
// write that brings it is accepted (fallocate past the end of the file,
// its size unchanged), so a disk that fills still shows as a short count
// on the write that does not fit, never later. Where the file system
// cannot reserve, the handle writes straight through as before. Pending
// data is written out before anything else can see the file: every
// path-based service (a search: for the files it comes upon), a read, the
// file's time, a truncation, the close, and the end of the program. A reservation left past the end of the file
// is given back before the file time is set and at the close.
const size_t kGather = 64 * 1024;
const off_t kReserveFirst = 256 * 1024;
const off_t kReserveLeast = 4096;
const off_t kReserveMost = 4 * 1024 * 1024;

struct Handle {
    bool open = false;
    int fd = -1;
    bool readable = false;
    bool writable = false;
    std::vector<char> ahead;  // read ahead, not yet handed out: [aheadPos, aheadLen)
    size_t aheadPos = 0;
    size_t aheadLen = 0;

    bool gather = false;        // writes are gathered
    std::vector<char> pending;  // accepted, not yet written: [0, pendingLen)
    size_t pendingLen = 0;
    off_t pos = 0;              // file offset where the pending data goes
    off_t reserved = 0;         // room is there up to this offset
    off_t reserveStep = kReserveFirst;
    bool lost = false;          // accepted data could not be written
    dev_t dev = 0;              // the file: for a search that comes upon it, and so
    ino_t ino = 0;              // that nothing clears a file the run reads from
};

const int kFirstHandle = 5;
const int kHandles = 20;

Drive g_drives[26];
int g_currentDrive = 2;
bool g_verify = false;
bool g_hasOverride[26];
int32_t g_override[26];
Handle g_handles[kHandles];
// Live searches by number, oldest first. A search goes when the state that
// started it reaches its end or starts another one; beyond kMaxSearches
// abandoned ones the oldest goes.
std::map<uint32_t, Search> g_searches;
uint32_t g_lastSearch = 0;
const size_t kMaxSearches = 256;
const uint8_t kSearchMark = 0x5A;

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
char TypeOf(const std::string& hostPath, struct stat* out = nullptr) {
    struct stat own;
    struct stat& st = out ? *out : own;
    if (lstat(hostPath.c_str(), &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return 'd';
    if (S_ISREG(st.st_mode)) return 'f';
    return 0;
}

char TypeOfEntry(const std::string& dir, const std::string& name, unsigned char dtype) {
    if (dtype == DT_DIR) return 'd';
    if (dtype == DT_REG) return 'f';
    if (dtype != DT_UNKNOWN) return 0;
    return TypeOf(dir + "/" + name);
}

char TypeOfEntry(const std::string& dir, const struct dirent* e) {
    return TypeOfEntry(dir, e->d_name, e->d_type);
}

// The visible names of a directory that holds names not in capitals, read
// once and kept while the directory's times say it is unchanged, and until
// this program itself adds, removes or renames an entry anywhere.
struct NameIndex {
    dev_t dev;
    ino_t ino;
    struct timespec mtime, ctime;
    std::unordered_map<std::string, std::pair<std::string, char>> visible;  // DOS name -> host name, type
};
std::unordered_map<std::string, NameIndex> g_nameIndexes;
const size_t kMaxNameIndexes = 256;

void ForgetNameIndexes() { g_nameIndexes.clear(); }

// Placed first in a service that adds, removes or renames entries: the
// name indexes go once the service is done (its own lookups may have
// filled them just before the change).
struct ForgetNameIndexesAfter {
    ~ForgetNameIndexesAfter() { ForgetNameIndexes(); }
};

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The host name of the visible entry with this DOS name in a directory, or
// empty. Where several host names differ only in case, the one that sorts
// first (byte order) is the visible one; an all-capital name always does,
// so it is tried first and costs one lstat. When it is found that way and
// st is given, its stat goes there and *statted becomes true. Otherwise
// the directory's name index answers, read at most once while the
// directory is unchanged.
std::string Lookup(const std::string& hostDir, const std::string& dosName, char* type,
                   struct stat* st = nullptr, bool* statted = nullptr) {
    if (statted) *statted = false;
    char t = TypeOf(hostDir + "/" + dosName, st);
    if (t) {
        if (type) *type = t;
        if (statted) *statted = st != nullptr;
        return dosName;
    }
    if (type) *type = 0;
    struct stat ds;
    if (stat(hostDir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) return std::string();
    auto it = g_nameIndexes.find(hostDir);
    if (it == g_nameIndexes.end() || it->second.dev != ds.st_dev || it->second.ino != ds.st_ino ||
        !SameTime(it->second.mtime, ds.st_mtim) || !SameTime(it->second.ctime, ds.st_ctim)) {
        DIR* d = opendir(hostDir.c_str());
        if (!d) return std::string();
        NameIndex index;
        index.dev = ds.st_dev;
        index.ino = ds.st_ino;
        index.mtime = ds.st_mtim;
        index.ctime = ds.st_ctim;
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n[0] == '.' || !dosrules::IsValidName(n)) continue;
            char et = TypeOfEntry(hostDir, e);
            if (!et) continue;
            auto& slot = index.visible[Upper(n)];
            if (slot.first.empty() || n < slot.first) slot = {n, et};
        }
        closedir(d);
        if (g_nameIndexes.size() >= kMaxNameIndexes) g_nameIndexes.clear();
        it = g_nameIndexes.insert_or_assign(hostDir, std::move(index)).first;
    }
    auto e = it->second.visible.find(dosName);
    if (e == it->second.visible.end()) return std::string();
    if (type) *type = e->second.second;
    return e->second.first;
}

// A tree walk asks for the same directories again and again: every search
// resolves its whole path, and a directory's files and its subdirectories
// are two searches. Two small caches keep that cheap, both forgotten by
// every call that changes a drive and at the start of a run:
//
// The directory resolved last, with the host path of each of its
// prefixes, so that only the components that differ from the previous
// call's are looked up.
struct ResolvedDir {
    bool valid = false;
    int drive = -1;
    std::vector<std::string> names;  // normalised DOS names
    std::vector<std::string> hosts;  // hosts[i]: host path of the first i names
};
ResolvedDir g_resolved;

// The directory read last by a wildcard search, checked against the
// directory's identity and modification time at each use.
struct ListedEntry {
    char host[13];        // host name (a valid 8.3 name is at most 12 characters)
    char dos[13];         // the name upper-cased
    char expanded[11];    // its 11-character form, for matching
    unsigned char dtype;  // from the directory read
};
struct Listing {
    bool valid = false;
    int fd = -1;  // kept open: its entries are looked at relative to it
    std::string hostDir;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {};
    std::vector<ListedEntry> entries;
};
Listing g_listing;

void ForgetCaches() {
    g_resolved.valid = false;
    g_listing.valid = false;
    if (g_listing.fd >= 0) close(g_listing.fd);
    g_listing.fd = -1;
}

// For a valid 8.3 host name (dosrules::IsValidName): the name itself, its
// upper-case form and its 11-character form (dosrules::Expand), in one
// pass, into e; false for any other name.
bool ValidUpperExpanded(const char* name, ListedEntry& e) {
    char* x = e.expanded;
    size_t n = 0, base = 0, ext = 0;
    bool dot = false;
    for (;; ++n) {
        unsigned char c = (unsigned char)name[n];
        if (c == '\0') break;
        if (n >= 12) return false;
        e.host[n] = (char)c;
        if (c == '.') {
            if (dot || n == 0) return false;
            dot = true;
            e.dos[n] = '.';
            continue;
        }
        if (c <= 0x20) return false;
        switch (c) {
        case '"': case '*': case '+': case ',': case '/': case ':': case ';':
        case '<': case '=': case '>': case '?': case '[': case '\\': case ']':
        case '|':
            return false;
        default:
            break;
        }
        char u = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : (char)c;
        e.dos[n] = u;
        if (dot) {
            if (ext == 3) return false;
            x[8 + ext++] = u;
        } else {
            if (base == 8) return false;
            x[base++] = u;
        }
    }
    if (base == 0 || (dot && ext == 0)) return false;
    for (size_t i = base; i < 8; ++i) x[i] = ' ';
    for (size_t i = 8 + ext; i < 11; ++i) x[i] = ' ';
    e.host[n] = '\0';
    e.dos[n] = '\0';
    return true;
}

// The entries of a directory that can carry a DOS name (not yet checked
// for type or visibility); null, with errno set, when the directory cannot
// be read. dirStat is the directory's stat, taken before the call;
// openedFd, when not -1, the directory already open (dirStat is then its
// fstat), taken over by the call.
const std::vector<ListedEntry>* ReadListing(const std::string& hostDir, const struct stat& dirStat,
                                            int openedFd = -1) {
    Listing& l = g_listing;
    if (l.valid && l.dev == dirStat.st_dev && l.ino == dirStat.st_ino &&
        l.mtime.tv_sec == dirStat.st_mtim.tv_sec && l.mtime.tv_nsec == dirStat.st_mtim.tv_nsec &&
        l.hostDir == hostDir) {
        if (openedFd >= 0) close(openedFd);
        return &l.entries;
    }
    l.valid = false;
    if (l.fd >= 0) close(l.fd);
    l.fd = openedFd >= 0 ? openedFd : open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (l.fd < 0) return nullptr;
    l.entries.clear();
    // Read straight into a buffer (readdir would stat the descriptor
    // first); a read error ends the listing, as it ends readdir.
    alignas(8) char buf[32768];
    ListedEntry le;
    for (;;) {
        ssize_t got = getdents64(l.fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return &l.entries;  // used this once, not kept
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const struct dirent64* e = reinterpret_cast<const struct dirent64*>(buf + at);
            at += e->d_reclen;
            if (e->d_name[0] == '.' || !ValidUpperExpanded(e->d_name, le)) continue;
            le.dtype = e->d_type;
            l.entries.push_back(le);
        }
    }
    l.valid = true;
    l.hostDir = hostDir;
    l.dev = dirStat.st_dev;
    l.ino = dirStat.st_ino;
    l.mtime = dirStat.st_mtim;
    return &l.entries;
}

// Whether an 11-character name matches an 11-character pattern.
bool MatchesExpanded(const std::string& pattern, const char* name) {
    for (size_t i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

// Resolves directory components to a host directory; DOS names of the
// components (upper case) go to canonical. When dirStat is given and the
// resolution had to stat the directory itself, its stat goes there and
// *statted becomes true. When openedFd is given too and the last
// component had to be looked up, the directory is opened for that (its
// fstat in dirStat) and the descriptor goes to *openedFd, the caller's
// to close; otherwise *openedFd is -1.
uint16_t ResolveDir(int drive, const std::vector<std::string>& parts, size_t count,
                    std::string& host, std::vector<std::string>* canonical,
                    struct stat* dirStat = nullptr, bool* statted = nullptr, int* openedFd = nullptr) {
    if (statted) *statted = false;
    if (openedFd) *openedFd = -1;
    if (canonical) canonical->clear();
    if (count == 0) {
        // A drive whose directory is gone is not ready: no path on it exists.
        host = g_drives[drive].root;
        struct stat own;
        struct stat& st = dirStat ? *dirStat : own;
        if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOS_PATH_NOT_FOUND;
        if (statted) *statted = dirStat != nullptr;
        return DOS_OK;
    }
    ResolvedDir& r = g_resolved;
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // A name as the last resolution kept it is its own normal form.
        if (r.valid && r.drive == drive && i < r.names.size() && parts[i] == r.names[i]) {
            names.push_back(parts[i]);
            continue;
        }
        names.push_back(dosrules::NormaliseName(parts[i]));
        if (names.back().empty()) return DOS_PATH_NOT_FOUND;
    }
    size_t known = 0;
    if (r.valid && r.drive == drive) {
        while (known < count && known < r.names.size() && r.names[known] == names[known]) ++known;
        if (known == count) {
            // Nothing left to look up: make sure the directory is still there.
            struct stat own;
            struct stat& st = dirStat ? *dirStat : own;
            if (lstat(r.hosts[known].c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) known = 0;
            else if (statted) *statted = dirStat != nullptr;
        }
    }
    if (known == 0) {
        r.valid = true;
        r.drive = drive;
        r.names.clear();
        r.hosts.assign(1, g_drives[drive].root);
    } else {
        r.names.resize(known);
        r.hosts.resize(known + 1);
    }
    for (size_t i = known; i < count; ++i) {
        char t = 0;
        bool last = i + 1 == count;
        if (last && openedFd && dirStat && statted) {
            // A directory about to be read: opening it by its name in
            // capitals is the lookup (a name not in capitals, or anything
            // but a directory, is looked up as usual).
            std::string path = r.hosts[i] + "/" + names[i];
            int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0 && fstat(fd, dirStat) == 0) {
                *openedFd = fd;
                *statted = true;
                r.names.push_back(names[i]);
                r.hosts.push_back(std::move(path));
                break;
            }
            if (fd >= 0) close(fd);
        }
        std::string found = Lookup(r.hosts[i], names[i], &t, last ? dirStat : nullptr, last ? statted : nullptr);
        if (found.empty() || t != 'd') return DOS_PATH_NOT_FOUND;
        r.names.push_back(names[i]);
        r.hosts.push_back(r.hosts[i] + "/" + found);
    }
    host = r.hosts[count];
    if (canonical) *canonical = std::move(names);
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

uint32_t LittleEndian(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void PutLittleEndian(unsigned char* p, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

// What a user.DOSATTRIB value says. Two forms exist: the hex text "0x.."
// (Wine, DOSBox, and Samba ahead of its binary form), which keeps hidden,
// system and archive (read-only is the mode's); and Samba's binary
// versions 3 to 5 (after a text and its zero, at an even offset: the
// version as 16 and as 32 bits, the valid-field flags, the attribute word,
// then times and sizes that are Samba's), whose word keeps read-only too:
// Samba sets read-only there and leaves the mode alone. Anything else
// counts as no attribute at all.
struct DosAttrib {
    enum Form { kNone, kText, kBinary, kOther } form = kNone;
    bool valid = false;  // bits says something
    uint8_t bits = 0;    // of ATTR_READONLY, _HIDDEN, _SYSTEM, _ARCHIVE
    size_t flagsAt = 0;  // binary: where the valid-field flags and the word lie
    size_t wordAt = 0;
};

const uint8_t kStoredBits = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
const uint32_t kAttribValid = 1;  // Samba's flag: the attribute word is set

DosAttrib ParseDosAttrib(const unsigned char* v, ssize_t length) {
    DosAttrib a;
    if (length < 0) return a;
    size_t n = (size_t)length;
    a.form = DosAttrib::kOther;
    size_t text = 0;
    while (text < n && v[text]) ++text;
    if (text < n) {
        size_t at = (text + 2) & ~(size_t)1;  // the text, its zero, to an even offset
        uint32_t version = n >= at + 14 ? LittleEndian(v + at, 2) : 0;
        if (version >= 3 && version <= 5 && LittleEndian(v + at + 2, 4) == version) {
            a.form = DosAttrib::kBinary;
            a.flagsAt = at + 6;
            a.wordAt = at + 10;
            a.valid = (LittleEndian(v + a.flagsAt, 4) & kAttribValid) != 0;
            if (a.valid) a.bits = (uint8_t)(LittleEndian(v + a.wordAt, 4) & kStoredBits);
            return a;
        }
    }
    if (text > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        uint32_t value = 0;
        for (size_t i = 2; i < text; ++i) {
            unsigned char c = v[i];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0 || i > 9) return a;
            value = value << 4 | (uint32_t)digit;
        }
        a.form = DosAttrib::kText;
        a.valid = true;
        a.bits = (uint8_t)(value & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE));
    }
    return a;
}

// A value big enough for any DOSATTRIB Samba writes (version 4 is the
// longest, under 80 bytes with its text).
const size_t kAttribRoom = 256;

// The stored attribute's value. Given the entry's directory as a
// descriptor and the entry's name in it, getxattrat (Linux 6.13 and later)
// reads it without walking the whole host path again; without that call
// the path is used.
ssize_t ReadStored(const std::string& hostPath, int dirFd, const char* name, unsigned char* buf,
                   size_t size) {
#ifdef __linux__
    static bool haveAt = true;
    if (dirFd >= 0 && haveAt) {
        struct {
            uint64_t value;
            uint32_t size;
            uint32_t flags;
        } args = {(uint64_t)(uintptr_t)buf, (uint32_t)size, 0};
        const long kGetXattrAt = 464;
        long n = syscall(kGetXattrAt, dirFd, name, AT_SYMLINK_NOFOLLOW, kAttrName, &args, sizeof args);
        if (n >= 0) return n;
        if (errno != ENOSYS && errno != EPERM && errno != EINVAL) return -1;
        haveAt = false;  // not in this kernel, or refused by a sandbox
    }
#else
    (void)dirFd;
    (void)name;
#endif
    if (hostPath.empty()) return -2;  // the caller gives the path
    return lgetxattr(hostPath.c_str(), kAttrName, buf, size);
}

DosAttrib StoredAttrib(const std::string& hostPath) {
    unsigned char buf[kAttribRoom];
    return ParseDosAttrib(buf, ReadStored(hostPath, -1, nullptr, buf, sizeof buf));
}

uint8_t AttrFrom(const struct stat& st, const DosAttrib& stored) {
    bool dir = S_ISDIR(st.st_mode);
    uint8_t a = dir ? ATTR_DIRECTORY : 0;
    if (!(st.st_mode & S_IWUSR)) a |= ATTR_READONLY;
    if (stored.valid) a |= stored.bits;
    else if (!dir) a |= ATTR_ARCHIVE;
    return a;
}

uint8_t AttrOf(const std::string& hostPath, const struct stat& st) { return AttrFrom(st, StoredAttrib(hostPath)); }

// An entry of hostDir, relative to the directory's descriptor when there
// is one (the entry's path is only built when it is needed).
uint8_t AttrOf(const std::string& hostDir, const char* name, const struct stat& st, int dirFd) {
    unsigned char buf[kAttribRoom];
    ssize_t n = ReadStored(std::string(), dirFd, name, buf, sizeof buf);
    if (n == -2) n = lgetxattr((hostDir + "/" + name).c_str(), kAttrName, buf, sizeof buf);
    return AttrFrom(st, ParseDosAttrib(buf, n));
}

// Read-only as DOS sees it: the owner write bit clear, or Samba's word
// saying so. The value is only read for a file the mode leaves writable.
bool ReadOnly(const std::string& hostPath) {
    struct stat st;
    if (lstat(hostPath.c_str(), &st) != 0) return false;
    if (!(st.st_mode & S_IWUSR)) return true;
    return (AttrOf(hostPath, st) & ATTR_READONLY) != 0;
}

// The value that gives a file or directory the attribute bits attr (of
// kStoredBits), made from the value it holds (old, n bytes, as parsed):
// a Samba binary value keeps everything but its attribute word (and the
// flag that says the word is set), so its creation time survives;
// anything else becomes the hex text, which keeps no read-only bit.
// Empty when the value is to be removed (a directory made ordinary, with
// no binary value to keep).
std::string AttribValue(const unsigned char* old, ssize_t n, const DosAttrib& parsed, uint8_t attr, bool dir) {
    if (parsed.form == DosAttrib::kBinary) {
        std::string v((const char*)old, (size_t)n);
        unsigned char* p = reinterpret_cast<unsigned char*>(&v[0]);
        uint32_t word = (LittleEndian(p + parsed.wordAt, 4) & ~(uint32_t)kStoredBits) | (attr & kStoredBits);
        PutLittleEndian(p + parsed.wordAt, word, 4);
        PutLittleEndian(p + parsed.flagsAt, LittleEndian(p + parsed.flagsAt, 4) | kAttribValid, 4);
        return v;
    }
    uint8_t bits = attr & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE);
    if (dir && bits == 0) return std::string();
    char text[8];
    snprintf(text, sizeof text, "0x%x", bits);
    return text;
}

// A file created, or created over, carries the archive bit as DOS gives
// it. Without user extended attributes nothing is written; the archive
// bit is then what a file without a value has anyway.
void MarkCreated(int fd, bool existed) {
    unsigned char buf[kAttribRoom];
    ssize_t n = existed ? fgetxattr(fd, kAttrName, buf, sizeof buf) : -1;
    std::string v = AttribValue(buf, n, ParseDosAttrib(buf, n), ATTR_ARCHIVE, false);
    if (n == (ssize_t)v.size() && memcmp(buf, v.data(), v.size()) == 0) return;
    (void)fsetxattr(fd, kAttrName, v.data(), v.size(), 0);
}

// dosrules::PackTime, remembering the last answer for the run: files
// written together share their times.
struct PackedTime {
    bool known = false;
    time_t seconds = 0;
    uint32_t packed = 0;
};
PackedTime g_lastPacked;

uint32_t PackTime(time_t seconds) {
    PackedTime& l = g_lastPacked;
    if (!l.known || seconds != l.seconds) {
        l.packed = dosrules::PackTime(seconds);
        l.seconds = seconds;
        l.known = true;
    }
    return l.packed;
}

uint32_t Size32(off_t size) { return size > (off_t)0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size; }

void Fill(FindState& st, const Entry& e) {
    st.attr = e.attr;
    st.date = (uint16_t)(e.dateTime >> 16);
    st.time = (uint16_t)(e.dateTime & 0xFFFF);
    st.size = e.size;
    memcpy(st.name, e.name, sizeof st.name);
}

Handle* HandleOf(FileHandle h) {
    if (h < kFirstHandle || h >= kHandles || !g_handles[h].open) return nullptr;
    return &g_handles[h];
}

uint16_t OpenHandle(int fd, bool readable, bool writable, FileHandle& h) {
    for (int i = kFirstHandle; i < kHandles; ++i) {
        if (!g_handles[i].open) {
            Handle& hd = g_handles[i];
            hd.open = true;
            hd.fd = fd;
            hd.readable = readable;
            hd.writable = writable;
            struct stat st;
            if (fstat(fd, &st) == 0) {
                hd.dev = st.st_dev;
                hd.ino = st.st_ino;
                if (writable) {
                    hd.gather = true;
                    hd.pos = 0;
                    hd.reserved = st.st_size;  // the file's own blocks
                }
            }
            h = (FileHandle)i;
            return DOS_OK;
        }
    }
    close(fd);
    return DOS_TOO_MANY_OPEN;
}

// Whether a file is open for reading through a handle other than skip.
bool HeldForReading(dev_t dev, ino_t ino, int skip) {
    for (int i = kFirstHandle; i < kHandles; ++i) {
        const Handle& hd = g_handles[i];
        if (i != skip && hd.open && hd.readable && hd.ino == ino && hd.dev == dev) return true;
    }
    return false;
}

// A fault the tests ask for (HostInjectFault): the host call fails as a
// failing disk makes it fail.
HostFault g_fault = HostFault::None;
int64_t g_faultAfter = 0;

// write(2) of a handle's data at file offset at.
ssize_t WriteData(int fd, const void* p, size_t n, off_t at) {
    if (g_fault == HostFault::Write && at + (off_t)n > g_faultAfter) {
        errno = EIO;
        return -1;
    }
    return write(fd, p, n);
}

// read(2) of a handle's data, at most n bytes.
ssize_t ReadData(int fd, void* p, size_t n) {
    if (g_fault == HostFault::Read && lseek(fd, 0, SEEK_CUR) + (off_t)n > g_faultAfter) {
        errno = EIO;
        return -1;
    }
    return read(fd, p, n);
}

// Whether a host directory is the current directory of some drive (2),
// holds one (1), or neither (0). Drives may share host directories, so
// the real paths are compared.
int HoldsCurrent(const std::string& hostDir) {
    char* r = realpath(hostDir.c_str(), nullptr);
    if (!r) return 0;
    std::string dir = r;
    free(r);
    int result = 0;
    for (int d = 0; d < 26; ++d) {
        if (!g_drives[d].mapped) continue;
        std::string host;
        const std::vector<std::string>& cur = g_drives[d].current;
        if (ResolveDir(d, cur, cur.size(), host, nullptr) != DOS_OK) continue;
        char* c = realpath(host.c_str(), nullptr);
        if (!c) continue;
        std::string current = c;
        free(c);
        if (current == dir) return 2;
        if (current.compare(0, dir.size() + 1, dir + "/") == 0) result = 1;
    }
    return result;
}

// Writes the pending data out. A failure loses it: the handle then reports
// a write fault on its next write and at its close.
uint16_t WritePending(Handle& hd) {
    size_t done = 0;
    uint16_t err = DOS_OK;
    while (done < hd.pendingLen) {
        ssize_t w = WriteData(hd.fd, hd.pending.data() + done, hd.pendingLen - done, hd.pos + (off_t)done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            err = DOS_WRITE_FAULT;
            hd.lost = true;
            break;
        }
        done += (size_t)w;
    }
    hd.pos += (off_t)done;
    hd.pendingLen = 0;
    return err;
}

// Before a service looks at files by their names.
void WriteAllPending() {
    for (auto& hd : g_handles)
        if (hd.open && hd.pendingLen) WritePending(hd);
}

// A search looks at files only through the stat of each entry it finds:
// pending data goes out for the file it has just statted, and only then.
// True when there was any (the entry is then statted again).
bool WritePendingOf(const struct stat& st) {
    bool wrote = false;
    for (auto& hd : g_handles) {
        if (hd.open && hd.pendingLen && hd.ino == st.st_ino && hd.dev == st.st_dev) {
            WritePending(hd);
            wrote = true;
        }
    }
    return wrote;
}

// Room up to the offset end. False when the disk has none left or the
// file system cannot reserve (the handle then writes straight through).
bool Reserve(Handle& hd, off_t end) {
    for (;;) {
        off_t want = std::max(end, hd.reserved + hd.reserveStep);
        if (fallocate(hd.fd, FALLOC_FL_KEEP_SIZE, hd.reserved, want - hd.reserved) == 0) {
            hd.reserved = want;
            hd.reserveStep = std::min(hd.reserveStep * 2, kReserveMost);
            return true;
        }
        int e = errno;
        if (e == EINTR) continue;
        if (e != ENOSPC && e != EDQUOT && e != EFBIG) {
            hd.gather = false;
            return false;
        }
        if (want == end) return false;
        // Less room than a step: ask for less, down to the bytes of this
        // write alone.
        hd.reserveStep = hd.reserveStep > kReserveLeast ? hd.reserveStep / 2 : 0;
    }
}

// Gives back room reserved past the end of the file (truncating a file to
// its own size frees blocks past its end, also on ext4).
void ReleaseReserve(Handle& hd) {
    struct stat st;
    if (fstat(hd.fd, &st) != 0 || hd.reserved <= st.st_size) return;
    if (ftruncate(hd.fd, st.st_size) == 0) hd.reserved = st.st_size;
}

// Written-out pending data and given-back reservations for every handle
// still open, as DOS closes a program's files when it ends.
void SettleOpenFiles() {
    for (auto& h : g_handles) {
        if (!h.open || !h.writable) continue;
        if (h.pendingLen) WritePending(h);
        ReleaseReserve(h);
    }
}

}  // namespace

// ================================================================ set-up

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
                error = "VARNEL_DRIVES: the directory of drive " + std::string(1, letter) +
                        " must be an absolute path";
                return false;
            }
            g_drives[d].mapped = true;
            g_drives[d].root = dir;
            order.push_back(d);
        }
        if (order.empty()) {
            error = "VARNEL_DRIVES: no drive is given";
            return false;
        }
    }
    if (order.size() == 1 && table.empty() && hostCwd.empty()) {
        error = "the working directory cannot be read, and VARNEL_DRIVES is not set";
        return false;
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
            // The DOS path below the root, when each name on the way is the
            // visible one; otherwise the drive's root.
            std::vector<std::string> parts;
            std::string rest = cwd.substr(std::min(cwd.size(), root.size()));
            std::string host = g_drives[d].root;
            size_t i = 0;
            bool ok = true;
            while (ok && i < rest.size()) {
                while (i < rest.size() && rest[i] == '/') ++i;
                size_t j = rest.find('/', i);
                if (j == std::string::npos) j = rest.size();
                if (j > i) {
                    std::string name = rest.substr(i, j - i);
                    char type = 0;
                    ok = dosrules::IsValidName(name) && Lookup(host, Upper(name), &type) == name && type == 'd';
                    host += "/" + name;
                    parts.push_back(Upper(name));
                }
                i = j;
            }
            g_drives[d].current = ok ? parts : std::vector<std::string>();
        }
    }

    // The command tail: the words joined with blanks, as DOS would pass
    // them (split again into words by DosArg). DOS hands a program at most
    // 126 characters; the programs build paths from the words in
    // 255-character strings, which a longer tail could cut into the name
    // of another file, so a longer one is refused.
    std::string tail;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) tail += ' ';
        tail += words[i];
    }
    if (tail.size() > kTailCapacity) {
        error = "the command line has " + std::to_string(tail.size()) +
                " characters, more than the " + std::to_string(kTailCapacity) +
                " that DOS passes to a program";
        return false;
    }
    TailSet(tail.data(), (uint16_t)tail.size());
    return true;
}

void HostShutdown() {
    SettleOpenFiles();
    for (auto& h : g_handles) {
        if (h.open) close(h.fd);
        h = Handle();
    }
    g_searches.clear();
    ForgetCaches();
    g_listing = Listing();
    g_resolved = ResolvedDir();
    g_lastPacked = PackedTime();
    ForgetNameIndexes();
}

void HostInjectFault(HostFault fault, int64_t afterBytes) {
    g_fault = fault;
    g_faultAfter = afterBytes;
}

int HostDescriptorOf(FileHandle h) {
    Handle* hd = HandleOf(h);
    return hd ? hd->fd : -1;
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

namespace {

// The search a state refers to, or null. Its position is in reserved.
struct SearchRef {
    uint32_t id;
    uint32_t next;
};

bool ReadRef(const FindState& st, SearchRef& ref) {
    if (st.reserved[0] != kSearchMark) return false;
    memcpy(&ref.id, st.reserved + 1, sizeof ref.id);
    memcpy(&ref.next, st.reserved + 5, sizeof ref.next);
    return true;
}

void WriteRef(FindState& st, const SearchRef& ref) {
    st.reserved[0] = kSearchMark;
    memcpy(st.reserved + 1, &ref.id, sizeof ref.id);
    memcpy(st.reserved + 5, &ref.next, sizeof ref.next);
}

// Forgets the search this state started, when it started one.
void DropOwnSearch(const FindState& st) {
    SearchRef ref;
    if (!ReadRef(st, ref)) return;
    auto it = g_searches.find(ref.id);
    if (it != g_searches.end() && it->second.owner == &st) g_searches.erase(it);
}

}  // namespace

uint16_t DosFindFirst(const Str& pattern, uint8_t mask, FindState& st) {
    DropOwnSearch(st);
    memset(st.reserved, 0, sizeof st.reserved);
    Parsed p;
    uint16_t err = Parse(pattern, p);
    if (err) return err == DOS_INVALID_DRIVE ? DOS_PATH_NOT_FOUND : err;
    if (p.parts.empty()) return DOS_PATH_NOT_FOUND;  // a root has no entry of its own
    std::string hostDir;
    struct stat dirStat;
    bool haveDirStat = false;
    struct OpenedDir {
        int fd = -1;
        ~OpenedDir() {
            if (fd >= 0) close(fd);
        }
    } opened;  // the directory, when resolving it opened it
    bool wild = HasWildcards(p.parts.back());
    err = ResolveDir(p.drive, p.parts, p.parts.size() - 1, hostDir, nullptr, &dirStat, &haveDirStat,
                     wild ? &opened.fd : nullptr);
    if (err) return err;
    if ((mask & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_VOLUME | ATTR_DIRECTORY)) == ATTR_VOLUME)
        return DOS_NO_MORE_FILES;  // no volume labels here

    const std::string& pat = p.parts.back();
    for (char c : pat)
        if ((unsigned char)c < 0x20) return DOS_PATH_NOT_FOUND;
    std::string expanded = wild ? dosrules::Expand(pat) : std::string();

    // Candidates: the visible host name of each DOS name. One read of the
    // directory; names are matched in memory, and only those that match
    // are looked at further.
    static std::vector<const ListedEntry*> candidates;  // into the listing, or into own
    candidates.clear();
    ListedEntry own;
    int dirFd = -1;  // the directory, when its listing is open
    if (!wild) {
        std::string name = dosrules::NormaliseName(pat);
        if (name.empty()) return DOS_NO_MORE_FILES;
        std::string host = Lookup(hostDir, name, nullptr);
        if (!host.empty() && host.size() < sizeof own.host) {
            memcpy(own.dos, name.c_str(), name.size() + 1);
            memcpy(own.host, host.c_str(), host.size() + 1);
            candidates.push_back(&own);
        }
    } else {
        const std::vector<ListedEntry>* listing = nullptr;
        if (haveDirStat || stat(hostDir.c_str(), &dirStat) == 0) {
            haveDirStat = true;
            listing = ReadListing(hostDir, dirStat, opened.fd);
            opened.fd = -1;
        }
        if (!listing) return errno == ENOENT || errno == ENOTDIR ? DOS_PATH_NOT_FOUND : DOS_ACCESS_DENIED;
        dirFd = g_listing.fd;
        for (const ListedEntry& e : *listing) {
            if (!MatchesExpanded(expanded, e.expanded)) continue;
            if (!TypeOfEntry(hostDir, e.host, e.dtype)) continue;
            candidates.push_back(&e);
        }
        // In order of DOS names; of host names differing only in case the
        // first in byte order is the visible one.
        std::sort(candidates.begin(), candidates.end(), [](const ListedEntry* x, const ListedEntry* y) {
            int c = strcmp(x->dos, y->dos);
            return c != 0 ? c < 0 : strcmp(x->host, y->host) < 0;
        });
        candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                     [](const ListedEntry* x, const ListedEntry* y) {
                                         return strcmp(x->dos, y->dos) == 0;
                                     }),
                         candidates.end());
    }

    Search s;
    s.owner = &st;
    s.entries.reserve(candidates.size() + 2);
    struct stat sb;
    if (p.parts.size() > 1 && (mask & ATTR_DIRECTORY) && wild) {
        // "." and ".." of a subdirectory, first, as DOS gives them.
        if (haveDirStat || lstat(hostDir.c_str(), &dirStat) == 0) {
            uint32_t dt = PackTime(dirStat.st_mtime);
            if (MatchesExpanded(expanded, ".          ")) s.entries.push_back({".", ATTR_DIRECTORY, dt, 0});
            if (MatchesExpanded(expanded, "..         ")) s.entries.push_back({"..", ATTR_DIRECTORY, dt, 0});
        }
    }
    for (const ListedEntry* c : candidates) {
        auto statEntry = [&]() {
            return dirFd >= 0 ? fstatat(dirFd, c->host, &sb, AT_SYMLINK_NOFOLLOW)
                              : lstat((hostDir + "/" + c->host).c_str(), &sb);
        };
        int r = statEntry();
        if (r == 0 && S_ISREG(sb.st_mode) && WritePendingOf(sb)) r = statEntry();
        if (r != 0) continue;
        if (!S_ISDIR(sb.st_mode) && !S_ISREG(sb.st_mode)) continue;
        uint8_t attr = AttrOf(hostDir, c->host, sb, dirFd);
        if (!dosrules::MaskAdmits(mask, attr)) continue;
        s.entries.emplace_back();
        Entry& e = s.entries.back();
        memcpy(e.name, c->dos, sizeof e.name);
        e.attr = attr;
        e.dateTime = PackTime(sb.st_mtime);
        e.size = S_ISDIR(sb.st_mode) ? 0u : Size32(sb.st_size);
    }
    if (s.entries.empty()) return DOS_NO_MORE_FILES;
    Fill(st, s.entries[0]);
    if (s.entries.size() > 1) {
        if (++g_lastSearch == 0) ++g_lastSearch;
        if (g_searches.size() >= kMaxSearches) g_searches.erase(g_searches.begin());
        g_searches[g_lastSearch] = std::move(s);
        WriteRef(st, SearchRef{g_lastSearch, 1});
    }
    return DOS_OK;
}

uint16_t DosFindNext(FindState& st) {
    SearchRef ref;
    if (!ReadRef(st, ref)) return DOS_NO_MORE_FILES;
    auto it = g_searches.find(ref.id);
    if (it == g_searches.end()) return DOS_NO_MORE_FILES;
    const Search& s = it->second;
    if (ref.next >= s.entries.size()) {
        if (s.owner == &st) g_searches.erase(it);
        return DOS_NO_MORE_FILES;
    }
    Fill(st, s.entries[ref.next++]);
    WriteRef(st, ref);
    return DOS_OK;
}

// ================================================================ files

uint16_t DosCreate(const Str& path, FileHandle& h) {
    ForgetNameIndexesAfter forget;
    WriteAllPending();
    ForgetCaches();
    Target t;
    uint16_t err = ResolveTarget(path, t);
    if (err) return err;
    if (t.typed.empty() || t.dosName.empty()) return DOS_PATH_NOT_FOUND;
    int fd;
    if (!t.hostName.empty()) {
        if (t.type != 'f' || ReadOnly(t.hostPath())) return DOS_ACCESS_DENIED;
        // A file this program reads from is never cleared under it (a
        // hard link of a copy's own source, whatever its name).
        struct stat st;
        if (lstat(t.hostPath().c_str(), &st) == 0 && HeldForReading(st.st_dev, st.st_ino, -1)) return DOS_ACCESS_DENIED;
        fd = open(t.hostPath().c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return FromErrno(errno, DOS_ACCESS_DENIED);
        MarkCreated(fd, true);
    } else {
        std::string host = t.hostDir + "/" + t.dosName;
        fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            int e = errno;
            if (e == ENOSPC || e == EDQUOT) return DOS_ACCESS_DENIED;  // no entry free
            return FromErrno(e, DOS_ACCESS_DENIED);
        }
        MarkCreated(fd, false);
    }
    return OpenHandle(fd, true, true, h);
}

uint16_t DosOpen(const Str& path, uint8_t mode, FileHandle& h) {
    WriteAllPending();
    mode &= 7;  // the sharing and inheritance bits mean nothing here
    if (mode > OPEN_READWRITE) return DOS_INVALID_ACCESS;
    Target t;
    uint16_t err = ResolveTarget(path, t);
    if (err) return err;
    if (t.hostName.empty()) return t.typed.empty() ? DOS_ACCESS_DENIED : DOS_FILE_NOT_FOUND;
    if (t.type != 'f') return DOS_ACCESS_DENIED;
    if (mode != OPEN_READ && ReadOnly(t.hostPath())) return DOS_ACCESS_DENIED;
    int flags = mode == OPEN_READ ? O_RDONLY : mode == OPEN_WRITE ? O_WRONLY : O_RDWR;
    int fd = open(t.hostPath().c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    return OpenHandle(fd, mode != OPEN_WRITE, mode != OPEN_READ, h);
}

uint16_t DosRead(FileHandle h, void* buf, uint16_t n, uint16_t& got) {
    got = 0;
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    if (!hd->readable) return DOS_ACCESS_DENIED;
    char* p = static_cast<char*>(buf);
    if (!hd->writable) {
        while (got < n) {
            if (hd->aheadPos == hd->aheadLen) {
                if (hd->ahead.empty()) hd->ahead.resize(kReadAhead);
                ssize_t r = ReadData(hd->fd, hd->ahead.data(), hd->ahead.size());
                if (r < 0) {
                    if (errno == EINTR) continue;
                    return FromErrno(errno, DOS_READ_FAULT);
                }
                if (r == 0) break;
                hd->aheadPos = 0;
                hd->aheadLen = (size_t)r;
            }
            size_t take = std::min<size_t>(n - got, hd->aheadLen - hd->aheadPos);
            memcpy(p + got, hd->ahead.data() + hd->aheadPos, take);
            hd->aheadPos += take;
            got = (uint16_t)(got + take);
        }
        return DOS_OK;
    }
    if (hd->pendingLen) {
        uint16_t err = WritePending(*hd);
        if (err) return err;
    }
    while (got < n) {
        ssize_t r = ReadData(hd->fd, p + got, n - got);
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
    if (hd->lost) return DOS_WRITE_FAULT;
    if (hd->pendingLen) {
        // A truncation, or bytes that no longer fit the buffer or have no
        // room reserved, go after what is pending.
        off_t end = hd->pos + (off_t)(hd->pendingLen + n);
        if (n == 0 || hd->pendingLen + n > kGather || end > hd->reserved) {
            uint16_t err = WritePending(*hd);
            if (err) return err;
        }
    }
    if (n == 0) {
        if (HeldForReading(hd->dev, hd->ino, h)) return DOS_ACCESS_DENIED;
        ReleaseReserve(*hd);
        off_t pos = lseek(hd->fd, 0, SEEK_CUR);
        if (pos < 0 || ftruncate(hd->fd, pos) != 0) return FromErrno(errno, DOS_WRITE_FAULT);
        if (hd->reserved > pos) hd->reserved = pos;
        return DOS_OK;
    }
    const char* p = static_cast<const char*>(buf);
    if (hd->gather) {
        off_t end = hd->pos + (off_t)(hd->pendingLen + n);
        if (end <= hd->reserved || Reserve(*hd, end)) {
            if (hd->pending.empty()) hd->pending.resize(kGather);
            memcpy(hd->pending.data() + hd->pendingLen, p, n);
            hd->pendingLen += n;
            put = n;
            return DOS_OK;
        }
        // No room for all of it: the kernel's count says how much fits.
    }
    while (put < n) {
        ssize_t w = WriteData(hd->fd, p + put, n - put, hd->pos + put);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;  // short count
            return FromErrno(errno, DOS_WRITE_FAULT);
        }
        if (w == 0) break;
        put = (uint16_t)(put + w);
    }
    hd->pos += put;
    return DOS_OK;
}

uint16_t DosClose(FileHandle h) {
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    uint16_t err = DOS_OK;
    if (hd->writable) {
        if (hd->pendingLen) err = WritePending(*hd);
        if (hd->lost) err = DOS_WRITE_FAULT;
        ReleaseReserve(*hd);
    }
    if (hd->writable && g_verify && fsync(hd->fd) != 0 && !err) err = DOS_WRITE_FAULT;
    if (close(hd->fd) != 0 && !err) err = DOS_WRITE_FAULT;
    if (hd->writable && g_fault == HostFault::Close && !err) err = DOS_WRITE_FAULT;
    *hd = Handle();
    return err;
}

uint16_t DosGetFileTime(FileHandle h, uint32_t& dateTime) {
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    if (hd->pendingLen) WritePending(*hd);
    struct stat st;
    if (fstat(hd->fd, &st) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    dateTime = dosrules::PackTime(st.st_mtime);
    return DOS_OK;
}

uint16_t DosSetFileTime(FileHandle h, uint32_t dateTime) {
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    // Nothing may touch the file between the stamp and the close.
    if (hd->writable) {
        if (hd->pendingLen) WritePending(*hd);
        ReleaseReserve(*hd);
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = (time_t)dosrules::UnpackTime(dateTime);
    times[1].tv_nsec = 0;
    if (futimens(hd->fd, times) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    return DOS_OK;
}

uint16_t DosGetAttr(const Str& path, uint8_t& attr) {
    WriteAllPending();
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
    WriteAllPending();
    ForgetCaches();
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

    unsigned char old[kAttribRoom];
    ssize_t n = lgetxattr(host.c_str(), kAttrName, old, sizeof old);
    if (n < 0 && errno == ERANGE) n = (ssize_t)sizeof old + 1;  // present, too long for any form
    DosAttrib parsed = ParseDosAttrib(old, n <= (ssize_t)sizeof old ? n : -1);
    if (n > (ssize_t)sizeof old) parsed.form = DosAttrib::kOther;
    std::string value = AttribValue(old, n, parsed, attr, dir);
    bool present = n >= 0;
    bool change = value.empty() ? present
                                : !(present && n == (ssize_t)value.size() && memcmp(old, value.data(), value.size()) == 0);

    // Anyone but root needs write permission to change user extended
    // attributes: the write bit comes first and goes last.
    mode_t now = mode;
    if (change && !(now & S_IWUSR)) {
        if (chmod(host.c_str(), now | S_IWUSR) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
        now |= S_IWUSR;
    }
    err = DOS_OK;
    if (change && value.empty()) {
        if (lremovexattr(host.c_str(), kAttrName) != 0 && errno != ENODATA && errno != ENOTSUP &&
            errno != EOPNOTSUPP)
            err = FromErrno(errno, DOS_ACCESS_DENIED);
    } else if (change) {
        if (lsetxattr(host.c_str(), kAttrName, value.data(), value.size(), 0) != 0) {
            // Without user extended attributes only the archive bit may be lost.
            bool unsupported = errno == ENOTSUP || errno == EOPNOTSUPP;
            if (!unsupported || (attr & (ATTR_HIDDEN | ATTR_SYSTEM))) err = DOS_ACCESS_DENIED;
        }
    }
    mode_t final = err ? mode : want;  // a failure leaves the file as it was
    if (final != now && chmod(host.c_str(), final) != 0 && !err) err = FromErrno(errno, DOS_ACCESS_DENIED);
    return err;
}

uint16_t DosDelete(const Str& path) {
    ForgetNameIndexesAfter forget;
    WriteAllPending();
    ForgetCaches();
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
    ForgetNameIndexesAfter forget;
    WriteAllPending();
    ForgetCaches();
    Target a, b;
    uint16_t err = ResolveTarget(from, a);
    if (err) return err;
    if (a.typed.empty()) return DOS_PATH_NOT_FOUND;
    if (a.hostName.empty()) return DOS_FILE_NOT_FOUND;
    Parsed pb;
    err = Parse(to, pb);
    if (err == DOS_INVALID_DRIVE || (!err && pb.drive != a.drive)) return DOS_NOT_SAME_DEVICE;
    err = ResolveTarget(to, b);
    if (err) return err;
    if (b.typed.empty() || b.dosName.empty() || HasWildcards(b.typed)) return DOS_PATH_NOT_FOUND;
    if (!b.hostName.empty()) return DOS_ACCESS_DENIED;  // never replaces
    if (a.type == 'd') {
        // Directories are renamed in place, and not while a drive's current
        // directory lies in them.
        if (a.hostDir != b.hostDir) return DOS_ACCESS_DENIED;
        if (HoldsCurrent(a.hostPath())) return DOS_ACCESS_DENIED;
    }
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
    WriteAllPending();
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
    ForgetNameIndexesAfter forget;
    WriteAllPending();
    ForgetCaches();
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
    ForgetNameIndexesAfter forget;
    WriteAllPending();
    ForgetCaches();
    std::string host;
    char type = 0;
    std::vector<std::string> canonical;
    int drive = 0;
    uint16_t err = ResolveExisting(path, host, type, &canonical, &drive);
    if (err) return err == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : err;
    if (canonical.empty()) return DOS_ACCESS_DENIED;  // a root
    if (type != 'd') return DOS_PATH_NOT_FOUND;
    if (HoldsCurrent(host) == 2) return DOS_CURRENT_DIRECTORY;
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
