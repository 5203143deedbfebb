// DOS paths to host directories. A path is taken apart by the DOS rules
// (drive, current directory, "." and ".."), then resolved from the drive
// root's descriptor: the kernel walks the host names beneath the root
// and refuses any link on the way (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS), so no cached name and no directory swapped for a
// link between two services leads a path outside its drive. What a
// service then does, it does relative to the directory's descriptor.
#include "layer.h"
#include "target.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>

namespace hostfs {

namespace {

const int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// A directory that may be passed through but not read is still a place
// to resolve from.
const int kPlaceFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The directory rel (host names joined by '/') beneath the root, or -1.
// errno is ENOSYS where the kernel lacks openat2 (the caller then walks).
int OpenBeneath(int rootFd, const std::string& rel, Opening opening, bool& readable) {
    static bool have = true;
    if (!have) {
        errno = ENOSYS;
        return -1;
    }
    struct open_how how = {};
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    for (int flags : {opening == Opening::PlaceOnly ? kPlaceFlags : kDirFlags, kPlaceFlags}) {
        how.flags = (uint64_t)flags;
        long fd = syscall(SYS_openat2, rootFd, rel.c_str(), &how, sizeof how);
        readable = flags == kDirFlags;
        if (fd >= 0) return (int)fd;
        if (errno == ENOSYS || errno == EPERM) {
            have = false;  // not in this kernel, or refused by a sandbox
            errno = ENOSYS;
            return -1;
        }
        if (errno != EACCES || flags == kPlaceFlags) return -1;
    }
    return -1;
}

// One directory of a directory, never through a link.
int OpenDirAt(int dirFd, const char* name, bool* readable = nullptr) {
    int fd = openat(dirFd, name, kDirFlags | O_NOFOLLOW);
    if (readable) *readable = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = openat(dirFd, name, kPlaceFlags | O_NOFOLLOW);
    return fd;
}


}  // namespace


uint16_t Parse(const Str& path, Parsed& out) {
    const char* p = path.c_str();
    size_t n = path.length();
    out.hadDrive = false;
    out.finalSeparator = PathEndsInSeparator(p, (uint16_t)n);
    out.drive = g_currentDrive;
    size_t i = 0;
    if (n >= 2 && p[1] == ':') {
        char d = p[0];
        if (d >= 'a' && d <= 'z') d = (char)(d - 'a' + 'A');
        if (d < 'A' || d > 'Z') return DOS_INVALID_DRIVE;
        out.drive = d - 'A';
        out.hadDrive = true;
        i = 2;
    }
    if (!g_drives[out.drive].mapped) return DOS_INVALID_DRIVE;
    // A second separator right after the root (A:\\NAME) MS-DOS reads as
    // the start of a network name, and refuses the path (5; a search
    // finds nothing, 18), where FreeDOS and DOSBox take it as A:\NAME. A
    // doubled separator further in is one separator on every DOS.
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (i + 1 < n && separator(p[i]) && separator(p[i + 1])) return DOS_ACCESS_DENIED;
    out.parts.clear();
    if (i >= n || (p[i] != '\\' && p[i] != '/')) out.parts = g_drives[out.drive].current;
    for (size_t start = i;; ++i) {
        if (i == n || p[i] == '\\' || p[i] == '/') {
            size_t len = i - start;
            if (len == 2 && p[start] == '.' && p[start + 1] == '.') {
                if (!out.parts.empty()) out.parts.pop_back();
            } else if (len > 0 && !(len == 1 && p[start] == '.')) {
                out.parts.emplace_back(p + start, len);
            }
            if (i == n) break;
            start = i + 1;
        }
    }
    return DOS_OK;
}

std::string Lookup(const Dir& dir, const std::string& dosName, char* type, struct stat* st, bool* statted) {
    if (statted) *statted = false;
    char t = TypeAt(dir.fd.get(), dosName.c_str(), st);
    if (t == kLookFailed) {
        if (type) *type = t;
        return std::string();
    }
    if (t) {
        if (type) *type = t;
        if (statted) *statted = st != nullptr;
        return dosName;
    }
    if (type) *type = 0;
    const std::pair<std::string, char>* e = IndexedName(dir, dosName);
    if (!e) return std::string();
    if (type) *type = e->second;
    return e->first;
}


namespace {

// The DOS names of the first count levels into r.names, and how many of
// them the last resolution already knows (their host names are kept in
// r.hosts). A name as the last resolution kept it is its own normal form.
// r is invalid until the resolution is complete.
uint16_t TakeNames(ResolvedDir& r, int drive, const std::vector<std::string>& parts, size_t count, size_t& known) {
    bool same = r.valid && r.drive == drive;
    static std::vector<std::string> names;
    names.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (same && i < r.names.size() && parts[i] == r.names[i]) {
            names[i] = parts[i];
            continue;
        }
        names[i] = dosrules::NormaliseName(parts[i]);
        if (names[i].empty()) return DOS_PATH_NOT_FOUND;
    }
    known = 0;
    if (same)
        while (known < count && known < r.names.size() && names[known] == r.names[known]) ++known;
    r.valid = false;
    r.drive = drive;
    r.hosts.resize(known);
    r.names.swap(names);
    return DOS_OK;
}

// The levels joined by slashes: the host names found before for the first
// known ones, the DOS names after them.
const std::string& RelativePath(const ResolvedDir& r, size_t count, size_t known) {
    static std::string rel;
    rel.clear();
    for (size_t i = 0; i < count; ++i) {
        if (i) rel += '/';
        rel += i < known ? r.hosts[i] : r.names[i];
    }
    return rel;
}

// Level by level from the deepest level known (or from the root when that
// is gone too): a name not in capitals, a level gone, or no openat2. Each
// level is opened without following a link. The descriptor of the last
// level, or -1.
int OpenByLevels(int root, ResolvedDir& r, size_t count, size_t known, Dir& out) {
    Dir at;
    size_t from = known;
    if (from > 0) {
        bool readable = false;
        at.fd.reset(OpenBeneath(root, RelativePath(r, from, from), Opening::PlaceOnly, readable));
        if (!at.fd.ok() && errno == ENOSYS) at.fd.reset(-1);
        if (!at.fd.ok()) from = 0;
    }
    if (from == 0) at.fd.reset(OpenDirAt(root, "."));
    if (!at.fd.ok() || fstat(at.fd.get(), &at.st) != 0) return -1;
    r.hosts.resize(from);
    for (size_t i = from; i < count; ++i) {
        const std::string& name = r.names[i];
        int next = OpenDirAt(at.fd.get(), name.c_str(), &out.readable);
        std::string host = name;
        if (next < 0) {
            const std::pair<std::string, char>* e = IndexedName(at, name);
            if (!e || e->second != 'd') return -1;
            host = e->first;
            next = OpenDirAt(at.fd.get(), host.c_str(), &out.readable);
            if (next < 0) return -1;
        }
        at.fd.reset(next);
        if (fstat(next, &at.st) != 0) return -1;
        r.hosts.push_back(host);
    }
    return at.fd.release();
}

uint16_t ResolveFrom(int root, const Levels& levels, const Resolving& how, Dir& out) {
    size_t count = levels.count;
    if (count == 0) {
        // Opened afresh, so that reading it is allowed as the program is now.
        out.fd.reset(OpenDirAt(root, ".", &out.readable));
        if (!out.fd.ok() || fstat(out.fd.get(), &out.st) != 0) return DOS_PATH_NOT_FOUND;
        return DOS_OK;
    }
    ResolvedDir& r = g_resolved;
    size_t known;
    if (TakeNames(r, levels.drive, levels.parts, count, known) != DOS_OK) return DOS_PATH_NOT_FOUND;
    // In one call when every level is there under the names known: the
    // DOS names are capitals, always the visible ones where they exist.
    int fd = OpenBeneath(root, RelativePath(r, count, known), how.opening, out.readable);
    out.statFound = false;
    if (fd >= 0) {
        for (size_t i = known; i < count; ++i) r.hosts.push_back(r.names[i]);
        if (how.found) {
            out.st = *how.found;
            out.statFound = true;
        }
    } else {
        fd = OpenByLevels(root, r, count, known, out);
        if (fd < 0) return DOS_PATH_NOT_FOUND;
    }
    out.fd.reset(fd);
    if (!out.statFound && (fstat(fd, &out.st) != 0 || !S_ISDIR(out.st.st_mode))) return DOS_PATH_NOT_FOUND;
    r.valid = true;
    r.dev = out.st.st_dev;
    r.ino = out.st.st_ino;
    if (how.canonical) how.canonical->assign(r.names.begin(), r.names.end());
    return DOS_OK;
}

}  // namespace

uint16_t ResolveDir(const Levels& levels, Dir& out, const Resolving& how) {
    DropSearchedDir();  // something else is looked at now
    if (how.canonical) how.canonical->clear();
    out.fd.reset();
    // A drive whose directory is gone is not ready: no path on it exists.
    // A path not found may be one on a root that was removed and made
    // again (a disk changed): the root is then looked for once more. The
    // root itself is always rechecked: is it still there?
    int drive = levels.drive;
    int root = RootFd(drive, levels.count == 0 ? RootCheck::Rechecked : RootCheck::AsKept);
    unsigned opened = g_drives[drive].rootOpens;
    uint16_t err = root < 0 ? DOS_PATH_NOT_FOUND : ResolveFrom(root, levels, how, out);
    if (err == DOS_PATH_NOT_FOUND) {
        int again = RootFd(drive, RootCheck::Rechecked);
        if (again >= 0 && g_drives[drive].rootOpens != opened) err = ResolveFrom(again, levels, how, out);
    }
    return err;
}

void AdoptFoundDir(const FoundDir& found, Dir& out) {
    DropSearchedDir();  // something else is looked at now
    ResolvedDir& r = g_resolved;
    r.drive = found.drive;
    r.names.assign(found.names.begin(), found.names.end());
    r.names.emplace_back(found.name);
    r.hosts.assign(found.hosts.begin(), found.hosts.end());
    r.hosts.emplace_back(found.host);
    r.dev = found.st.st_dev;
    r.ino = found.st.st_ino;
    r.valid = true;
    out.fd.reset(found.fd);
    out.st = found.st;
    out.readable = true;
    out.statFound = true;  // its entries are read afresh
}

uint16_t ResolveTarget(const Str& path, Target& t, FinalSeparator separator) {
    Parsed p;
    uint16_t err = Parse(path, p);
    if (err) return err;
    if (p.finalSeparator && separator == FinalSeparator::NamesNoEntry) return DOS_PATH_NOT_FOUND;  // as DOS
    t.drive = p.drive;
    t.dirParts.clear();
    t.typed.clear();
    t.dosName.clear();
    t.hostName.clear();
    t.type = 0;
    if (p.parts.empty()) {
        // A root: no entry of its own, which every caller refuses.
        t.dir.fd.reset();
        return DOS_OK;
    }
    Resolving how;
    how.canonical = &t.dirParts;
    err = ResolveDir({p.drive, p.parts, p.parts.size() - 1}, t.dir, how);
    if (err) return err;
    t.typed = p.parts.back();
    t.dosName = dosrules::NormaliseName(t.typed);
    if (!t.dosName.empty()) t.hostName = Lookup(t.dir, t.dosName, &t.type);
    // A look that failed says nothing of whether the entry is there.
    if (t.type == kLookFailed) return FromErrno(errno, DOS_READ_FAULT);
    return DOS_OK;
}

uint16_t ResolveNamed(const Str& path, Target& t) {
    uint16_t err = ResolveTarget(path, t);
    if (err) return err;
    if (t.typed.empty()) return DOS_ACCESS_DENIED;
    return t.hostName.empty() ? DOS_FILE_NOT_FOUND : DOS_OK;
}

uint16_t ResolveNew(const Str& path, Target& t) {
    uint16_t err = ResolveTarget(path, t);
    if (err) return err;
    // A wildcard in the name is "not found" on MS-DOS (FreeDOS: 3).
    if (HasWildcards(t.typed)) return DOS_FILE_NOT_FOUND;
    return t.typed.empty() || t.dosName.empty() ? DOS_PATH_NOT_FOUND : DOS_OK;
}

uint16_t ResolveExisting(const Str& path, Target& t, FinalSeparator separator) {
    uint16_t err = ResolveTarget(path, t, separator);
    if (err) return err;
    if (t.typed.empty()) {
        // The root itself; when its directory is not there, every look at
        // it through the descriptor fails.
        static const std::vector<std::string> none;
        (void)ResolveDir({t.drive, none, 0}, t.dir);
        t.type = 'd';
        return DOS_OK;
    }
    if (t.hostName.empty()) return DOS_FILE_NOT_FOUND;
    t.dirParts.push_back(t.dosName);
    return DOS_OK;
}

}  // namespace hostfs

using namespace hostfs;

std::string HostPathOf(const char* dosPath) {
    Str p;
    p.set(dosPath);
    Target t;
    if (ResolveExisting(p, t) != DOS_OK) return std::string();
    // The entry's directory is the one resolved last.
    std::string host = g_drives[t.drive].root;
    if (!t.typed.empty()) {
        size_t levels = t.dirParts.size() - 1;  // the entry's own name is the last
        for (size_t i = 0; i < levels && i < g_resolved.hosts.size(); ++i) host.append("/").append(g_resolved.hosts[i]);
        host.append("/").append(t.hostName);
    }
    return host;
}
