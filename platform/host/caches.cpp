// What the layer remembers of directories within a run. A tree walk asks
// for the same directories again and again: every search resolves its
// whole path, and a directory's files and its subdirectories are two
// searches. Four small caches keep that cheap:
//
// - the directory resolved last (kept by the resolution, paths.cpp), so
//   that a walk one level deeper only looks up the new level;
// - the entries of the directory read last by a wildcard search, used
//   again while the directory just resolved is the same one (device and
//   inode, taken through its descriptor) with the same modification time;
// - the visible names of directories that hold names not in capitals;
// - the directory the last wildcard search read, still open, for the
//   search that follows it at once in the same directory.
//
// Every check is made through the descriptor that the service's own
// resolution has just opened (its device, inode and modification time),
// never through a path; a walk's first search in a directory takes them
// from the search of its parent that has just found it. Every service
// that changes a drive forgets them all (ChangeGuard, in handles.cpp),
// and so does the start of a run.
#include "layer.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <unordered_map>

namespace hostfs {

ResolvedDir g_resolved;
unsigned g_forgotten = 0;

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct NameIndex {
    struct timespec mtime, ctime;
    std::unordered_map<std::string, std::pair<std::string, char>> visible;  // DOS name -> host name, type
};
std::map<std::pair<dev_t, ino_t>, NameIndex> g_nameIndexes;
const size_t kMaxNameIndexes = 256;

struct Listing {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {};
    std::vector<ListedEntry> entries;
    bool caseVariants = false;   // a host name is not in capitals
};
Listing g_listing;

struct Held {
    int drive = -1;
    Dir dir;
};
Held g_held;

// Reads the entries of the directory open as fd that can carry a DOS
// name into l, straight into a buffer (readdir would stat the descriptor
// first). False, with errno set, when it cannot: a read error partway is
// the listing's failure, since what it has read so far would pass for the
// whole directory.
bool ReadEntries(int fd, Listing& l) {
    alignas(8) char buf[32768];
    ListedEntry le;
    for (bool first = true;; first = false) {
        ssize_t got = !first && ListingFaultStrikes() ? -1 : getdents64(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EBADF && l.entries.empty()) {
            errno = EACCES;  // a directory that may only be passed through, not read
            return false;
        }
        if (got < 0) {
            int e = errno;
            errno = Absent(e) ? EIO : e;  // read partway: not a directory that is gone
            return false;
        }
        if (got == 0) return true;
        for (ssize_t at = 0; at < got;) {
            const struct dirent64* e = reinterpret_cast<const struct dirent64*>(buf + at);
            at += e->d_reclen;
            if (e->d_name[0] == '.' || !dosrules::CheckName(e->d_name, le.dos, &le.baseLength)) continue;
            size_t n = strlen(e->d_name);
            memcpy(le.host, e->d_name, n + 1);
            if (memcmp(le.host, le.dos, n) != 0) l.caseVariants = true;
            le.dtype = e->d_type;
            l.entries.push_back(le);
        }
    }
}

}  // namespace

const std::pair<std::string, char>* IndexedName(const Dir& dir, const std::string& dosName) {
    const struct stat& ds = dir.st;
    auto key = std::make_pair(ds.st_dev, ds.st_ino);
    auto it = g_nameIndexes.find(key);
    if (it == g_nameIndexes.end() || !SameTime(it->second.mtime, ds.st_mtim) ||
        !SameTime(it->second.ctime, ds.st_ctim)) {
        int fd = openat(dir.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
        if (!d) {
            if (fd >= 0) close(fd);
            return nullptr;
        }
        NameIndex index;
        index.mtime = ds.st_mtim;
        index.ctime = ds.st_ctim;
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n[0] == '.' || !dosrules::IsValidName(n)) continue;
            char et = TypeOfEntry(dirfd(d), e->d_name, e->d_type);
            if (!et) continue;
            auto& slot = index.visible[Upper(n)];
            if (slot.first.empty() || n < slot.first) slot = {n, et};
        }
        closedir(d);
        if (g_nameIndexes.size() >= kMaxNameIndexes) g_nameIndexes.clear();
        it = g_nameIndexes.insert_or_assign(key, std::move(index)).first;
    }
    auto e = it->second.visible.find(dosName);
    return e == it->second.visible.end() ? nullptr : &e->second;
}

const std::vector<ListedEntry>* ReadListing(Dir& dir, int* entriesFd, bool* caseVariants) {
    Listing& l = g_listing;
    const struct stat& ds = dir.st;
    *entriesFd = dir.fd.get();
    *caseVariants = l.caseVariants;
    if (l.valid && !dir.statFound && l.dev == ds.st_dev && l.ino == ds.st_ino && SameTime(l.mtime, ds.st_mtim))
        return &l.entries;
    l.valid = false;
    l.entries.clear();
    l.caseVariants = false;
    *caseVariants = false;
    if (!dir.readable) {
        // Resolved as a place only, in the hope of this listing: opened
        // for reading now, relative to itself.
        int fd = openat(dir.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        dir.fd.reset(fd);
        dir.readable = true;
        *entriesFd = fd;
    }
    bool whole = ReadEntries(dir.fd.get(), l);
    *caseVariants = l.caseVariants;
    if (!whole) {
        l.entries.clear();
        return nullptr;
    }
    l.valid = true;
    l.dev = ds.st_dev;
    l.ino = ds.st_ino;
    l.mtime = ds.st_mtim;
    return &l.entries;
}

void HoldSearchedDir(int drive, Dir&& dir) {
    g_held.dir.fd = std::move(dir.fd);
    g_held.dir.st = dir.st;
    g_held.dir.readable = dir.readable;
    g_held.dir.statFound = false;
    g_held.drive = g_held.dir.fd.ok() ? drive : -1;
}

void DropSearchedDir() {
    g_held.dir.fd.reset();
    g_held.drive = -1;
}

namespace {

bool ListingIsOf(dev_t dev, ino_t ino) { return g_listing.valid && g_listing.dev == dev && g_listing.ino == ino; }

// The held directory when it is this one (device and inode) and its
// modification and change times are still those it had, or null.
Dir* HeldSearchedDir(int drive, dev_t dev, ino_t ino) {
    Held& h = g_held;
    if (h.drive < 0 || h.drive != drive || h.dir.st.st_dev != dev || h.dir.st.st_ino != ino) return nullptr;
    // Changed in the meantime (an entry made or removed, the directory
    // itself renamed or moved: its change time): resolved again instead.
    struct stat now;
    if (fstat(h.dir.fd.get(), &now) != 0 || now.st_dev != dev || now.st_ino != ino ||
        !SameTime(now.st_mtim, h.dir.st.st_mtim) || !SameTime(now.st_ctim, h.dir.st.st_ctim)) {
        DropSearchedDir();
        return nullptr;
    }
    return &h.dir;
}

}  // namespace

Kept KeptFor(int drive, const std::vector<std::string>& parts, size_t count, Dir*& held) {
    held = nullptr;
    const ResolvedDir& r = g_resolved;
    if (!r.valid || r.drive != drive || r.names.size() != count || !IsDosPath(r.names, parts) ||
        !ListingIsOf(r.dev, r.ino))
        return Kept::Nothing;
    held = HeldSearchedDir(drive, r.dev, r.ino);
    return held ? Kept::OpenDir : Kept::Listing;
}

void ForgetCaches() {
    ++g_forgotten;
    DropSearchedDir();
    g_resolved.valid = false;
    g_listing.valid = false;
    g_nameIndexes.clear();
}

}  // namespace hostfs
