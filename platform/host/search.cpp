// Find-first and find-next. A search takes its entries at find-first, in
// the order of their DOS names, and hands them out one by one; its place
// lives in the search state itself, as in the DOS transfer area, so that
// searches never disturb one another.
#include "layer.h"
#include "target.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>

namespace hostfs {

namespace {

struct Entry {
    char name[13];  // DOS name, upper case
    uint8_t attr;
    uint32_t dateTime;
    uint32_t size;
    // A subdirectory as its stat found it: a walk that goes into it next
    // need not look at it once more before reading it.
    dev_t dev;
    ino_t ino;
    struct timespec mtime, ctime;
    // The subdirectory opened through the search's directory as it was
    // looked at, for the walk that goes into it next, and its host name;
    // -1 when it was not.
    int fd;
    char host[13];
};

// A search's entries, found at find-first. The position within them lives
// in the FindState itself (as in the DOS transfer area), so a copy of a
// state goes on by itself.
struct Search {
    std::vector<Entry> entries;
    const FindState* owner;  // the state that started it
    int drive = -1;                     // where its directory is, when it
    std::vector<std::string> dirNames;  // found subdirectories (DOS names)
    std::vector<std::string> dirHosts;  // and their host names
    unsigned forgotten = 0;             // g_forgotten when it was made
    size_t looked = 0;                  // where the last subdirectory asked for was
};

// Live searches by number, oldest first. A search goes when the state that
// started it reaches its end or starts another one; beyond kMaxSearches
// abandoned ones the oldest goes.
std::map<uint32_t, Search> g_searches;
uint32_t g_lastSearch = 0;
const size_t kMaxSearches = 256;
const uint8_t kSearchMark = 0x5A;

uint32_t Size32(off_t size) { return size > (off_t)0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size; }

void Fill(FindState& st, const Entry& e) {
    st.attr = e.attr;
    st.date = (uint16_t)(e.dateTime >> 16);
    st.time = (uint16_t)(e.dateTime & 0xFFFF);
    st.size = e.size;
    memcpy(st.name, e.name, sizeof st.name);
}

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

// The subdirectories that live searches hold open, at most kMaxKept: a
// walk holds those of the directories it is in that it has not gone into
// yet. Beyond that a subdirectory is only looked at, and a walk going
// into it resolves its path.
size_t g_kept = 0;
const size_t kMaxKept = 128;

void LetGo(Entry& e) {
    if (e.fd < 0) return;
    CloseDirectory(e.fd);
    e.fd = -1;
    --g_kept;
}

void LetGoAll(Search& s) {
    for (Entry& e : s.entries) LetGo(e);
}

// Searches that have ended, kept for the next ones to fill: their
// containers keep what they had taken, so a walk's thousands of searches
// take it once.
std::vector<Search> g_spare;
const size_t kMaxSpare = 8;

void Spare(Search&& s) {
    LetGoAll(s);
    if (g_spare.size() >= kMaxSpare) return;
    s.entries.clear();
    s.looked = 0;
    s.drive = -1;
    g_spare.push_back(std::move(s));
}

void Retire(std::map<uint32_t, Search>::iterator it) {
    Spare(std::move(it->second));
    g_searches.erase(it);
}

Search NewSearch() {
    if (g_spare.empty()) return Search();
    Search s = std::move(g_spare.back());
    g_spare.pop_back();
    return s;
}

// Forgets the search this state started, when it started one.
void DropOwnSearch(const FindState& st) {
    SearchRef ref;
    if (!ReadRef(st, ref)) return;
    auto it = g_searches.find(ref.id);
    if (it != g_searches.end() && it->second.owner == &st) Retire(it);
}

// The stat a live search took of the subdirectory parts[count - 1] of the
// directory parts[0..count - 1), when one did (the newest few are asked).
// When the search also opened it, and nothing has changed or waited
// since, into adopted as the resolution of the path: the search hands the
// descriptor over.
bool SubdirectoryFound(int drive, const std::vector<std::string>& parts, size_t count, struct stat& out,
                       Dir& adopted) {
    const std::string& name = parts[count - 1];
    int asked = 0;
    for (auto it = g_searches.rbegin(); it != g_searches.rend() && asked < 4; ++it, ++asked) {
        Search& s = it->second;
        if (s.drive != drive || s.dirNames.size() != count - 1 ||
            !IsDosPath(s.dirNames, parts))
            continue;
        if (s.forgotten != g_forgotten) LetGoAll(s);  // from before a change
        // A walk asks for them in their order: from the one after the last.
        size_t n = s.entries.size();
        for (size_t k = 0; k < n; ++k) {
            size_t i = s.looked + k < n ? s.looked + k : s.looked + k - n;
            Entry& e = s.entries[i];
            if (!(e.attr & ATTR_DIRECTORY) || e.name[0] == '.' || !IsDosName(name, e.name)) continue;
            s.looked = i + 1;
            memset(&out, 0, sizeof out);
            out.st_mode = S_IFDIR;
            out.st_dev = e.dev;
            out.st_ino = e.ino;
            out.st_mtim = e.mtime;
            out.st_ctim = e.ctime;
            if (e.fd >= 0) {
                AdoptFoundDir({drive, s.dirNames, s.dirHosts, e.name, e.host, e.fd, out}, adopted);
                e.fd = -1;
                --g_kept;
            }
            return true;
        }
    }
    return false;
}

// The path of a search taken apart; a root, or a path ending in a
// separator, has no entry of its own (as on DOS).
uint16_t ParsePattern(const Str& pattern, Parsed& p) {
    if (PatternHasSecondDot(pattern.c_str(), pattern.length())) return DOS_PATH_NOT_FOUND;
    uint16_t err = Parse(pattern, p);
    if (err) return err == DOS_INVALID_DRIVE ? DOS_PATH_NOT_FOUND : DOS_NO_MORE_FILES;  // a doubled root: 18
    if (p.parts.empty() || p.finalSeparator) return DOS_PATH_NOT_FOUND;
    return DOS_OK;
}

// The directory a search reads: what the caches keep of it (see
// KeptFor); else, for a walk, a subdirectory that a search still under
// way has just come upon (found, its stat taken as that search found
// it); or else resolved afresh. All but the held one go to resolved, and
// *dir to it.
uint16_t SearchedDir(const Parsed& p, bool wild, Dir& resolved, Dir*& dir, bool& held) {
    size_t count = p.parts.size() - 1;
    Dir* kept = nullptr;
    Kept k = wild ? KeptFor(p.drive, p.parts, count, kept) : Kept::Nothing;
    struct stat found;
    bool known = wild && k == Kept::Nothing && count > 0 && SubdirectoryFound(p.drive, p.parts, count, found, resolved);
    held = k == Kept::OpenDir;
    dir = held ? kept : &resolved;
    if (held || resolved.fd.ok()) return DOS_OK;
    Resolving how;
    how.opening = k == Kept::Listing ? Opening::PlaceOnly : Opening::ForReading;
    how.found = known ? &found : nullptr;
    return ResolveDir({p.drive, p.parts, count}, resolved, how);
}

// The candidate of a name without wildcards: its visible host name, when
// the entry is there. own holds it.
uint16_t NamedCandidate(const Dir& dir, const std::string& pat, ListedEntry& own,
                        std::vector<const ListedEntry*>& candidates) {
    std::string name = dosrules::NormaliseName(pat);
    if (name.empty()) return DOS_NO_MORE_FILES;
    char type = 0;
    std::string host = Lookup(dir, name, &type);
    if (type == kLookFailed) return FromErrno(errno, DOS_READ_FAULT);
    if (!host.empty() && host.size() < sizeof own.host) {
        memcpy(own.dos, name.c_str(), name.size() + 1);
        memcpy(own.host, host.c_str(), host.size() + 1);
        candidates.push_back(&own);
    }
    return DOS_OK;
}

// In order of DOS names. Of host names differing only in case the first
// in byte order is the visible one; there are such only where a host name
// is not in capitals.
void SortCandidates(std::vector<const ListedEntry*>& candidates, bool caseVariants) {
    if (caseVariants) {
        std::sort(candidates.begin(), candidates.end(), [](const ListedEntry* x, const ListedEntry* y) {
            int c = strcmp(x->dos, y->dos);
            return c != 0 ? c < 0 : strcmp(x->host, y->host) < 0;
        });
        candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                     [](const ListedEntry* x, const ListedEntry* y) {
                                         return strcmp(x->dos, y->dos) == 0;
                                     }),
                         candidates.end());
    } else if (candidates.size() > 1) {
        // The host names are the DOS names, and all differ.
        std::sort(candidates.begin(), candidates.end(),
                  [](const ListedEntry* x, const ListedEntry* y) { return strcmp(x->dos, y->dos) < 0; });
    }
}

// The candidates of a wildcard pattern: one read of the directory; names
// are matched in memory, and only those that match are looked at further.
// dirFd becomes the descriptor they can be looked at through.
uint16_t ListedCandidates(Dir& dir, const dosrules::Pattern& wanted, int& dirFd,
                          std::vector<const ListedEntry*>& candidates) {
    bool caseVariants;
    const std::vector<ListedEntry>* listing = SearchFaultStrikes() ? nullptr : ReadListing(dir, &dirFd, &caseVariants);
    if (!listing) {
        // Only a directory that is gone is not there; one that cannot be
        // read (access refused, a read fault, a listing cut partway) says
        // nothing of what it holds.
        int e = errno;
        if (Absent(e)) return DOS_PATH_NOT_FOUND;
        return FromErrno(e, DOS_READ_FAULT);
    }
    for (const ListedEntry& e : *listing) {
        if (!dosrules::Matches(wanted, e.dos, e.baseLength)) continue;
        char type = TypeOfEntry(dirFd, e.host, e.dtype);
        if (type == kLookFailed) return FromErrno(errno, DOS_READ_FAULT);
        if (!type) continue;
        candidates.push_back(&e);
    }
    SortCandidates(candidates, caseVariants);
    return DOS_OK;
}

// Whether a search opens the subdirectories it finds, for a walk.
enum class Subdirectories : uint8_t { LookedAt, Opened };
// How a search looks at its candidates: through dirFd, for mask.
struct Looking {
    int dirFd;
    uint8_t mask;
    Subdirectories subdirectories;
};

// The entry of a candidate, when it is a file or a directory the mask
// admits; sb gets its stat. Data still gathered for the file goes out
// first. A candidate gone meanwhile is none; a look that fails otherwise
// sets failed (errno says why): the search cannot say what it holds.
// A subdirectory (the listing says so) is opened through dirFd when they
// are Opened and there is room: it is then looked at through its own
// descriptor, which the entry keeps for the walk that goes into it.
bool EntryOf(const Looking& look, const ListedEntry& c, Entry& e, struct stat& sb, bool& failed) {
    const int dirFd = look.dirFd;
    auto statEntry = [&]() { return StatAt(dirFd, c.host, &sb); };
    int r;
    int sub = -1;
    if (look.subdirectories == Subdirectories::Opened && c.dtype == DT_DIR && g_kept < kMaxKept) {
        if (StatFaultStrikes(dirFd, c.host)) {
            r = -1;
        } else {
            // Not a directory that may be read (or one no longer): looked at
            // by its name, as any other entry.
            sub = openat(dirFd, c.host, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            r = sub >= 0 ? fstat(sub, &sb) : fstatat(dirFd, c.host, &sb, AT_SYMLINK_NOFOLLOW);
        }
    } else {
        r = statEntry();
    }
    if (r == 0 && S_ISREG(sb.st_mode) && WritePendingOf(sb)) r = statEntry();
    if (r != 0) {
        failed = !Absent(errno);
        if (sub >= 0) close(sub);
        return false;
    }
    if (!S_ISDIR(sb.st_mode) && !S_ISREG(sb.st_mode)) return false;
    uint8_t attr = sub >= 0 ? AttrAt(sub, "", sb) : AttrAt(dirFd, c.host, sb);
    if (!dosrules::MaskAdmits(look.mask, attr)) {
        if (sub >= 0) close(sub);
        return false;
    }
    if (sub >= 0) {
        ++g_kept;
        memcpy(e.host, c.host, sizeof e.host);
    }
    e.fd = sub;
    memcpy(e.name, c.dos, sizeof e.name);
    e.attr = attr;
    e.dateTime = PackTimeOfRun(sb.st_mtime);
    e.size = S_ISDIR(sb.st_mode) ? 0u : Size32(sb.st_size);
    e.dev = sb.st_dev;
    e.ino = sb.st_ino;
    e.mtime = sb.st_mtim;
    e.ctime = sb.st_ctim;
    return true;
}

// What a search asks for: its path taken apart, its mask, and, for a
// name with wildcards (wild), the pattern.
struct Asked {
    const Parsed& p;
    uint8_t mask;
    bool wild;
    const dosrules::Pattern& wanted;
};
// What it has found: the candidates in its directory dir, looked at
// through dirFd.
struct Found {
    const Dir& dir;
    int dirFd;
    const std::vector<const ListedEntry*>& candidates;
};

// The entries of a search, from its candidates. 0, or the error of a
// look that failed.
uint16_t TakeEntries(Search& s, const Asked& asked, const Found& found) {
    const Parsed& p = asked.p;
    const uint8_t mask = asked.mask;
    const dosrules::Pattern& wanted = asked.wanted;
    s.entries.reserve(found.candidates.size() + 2);
    if (p.parts.size() > 1 && (mask & ATTR_DIRECTORY) && asked.wild) {
        // "." and ".." of a subdirectory, first, as DOS gives them.
        uint32_t dt = PackTimeOfRun(found.dir.st.st_mtime);
        if (dosrules::Matches(wanted, ".", 1)) s.entries.push_back({".", ATTR_DIRECTORY, dt, 0, 0, 0, {}, {}, -1, {}});
        if (dosrules::Matches(wanted, "..", 2)) s.entries.push_back({"..", ATTR_DIRECTORY, dt, 0, 0, 0, {}, {}, -1, {}});
    }
    s.forgotten = g_forgotten;
    struct stat sb;
    // Subdirectories are opened for a walk only by a search of several
    // names (a walk's).
    const Looking look = {found.dirFd, mask,
                          asked.wild && (mask & ATTR_DIRECTORY) ? Subdirectories::Opened : Subdirectories::LookedAt};
    for (const ListedEntry* c : found.candidates) {
        Entry e;
        bool failed = false;
        if (!EntryOf(look, *c, e, sb, failed)) {
            if (failed) return FromErrno(errno, DOS_READ_FAULT);
            continue;
        }
        s.entries.push_back(e);
        if (S_ISDIR(sb.st_mode) && s.drive < 0) {
            // The path of the directory is the one just resolved for it; a
            // root's is none (resolving a root leaves that of another).
            s.drive = p.drive;
            s.dirNames.clear();
            s.dirHosts.clear();
            if (p.parts.size() > 1) {
                s.dirNames.assign(g_resolved.names.begin(), g_resolved.names.end());
                s.dirHosts.assign(g_resolved.hosts.begin(), g_resolved.hosts.end());
            }
        }
    }
    return DOS_OK;
}

// Hands out the first entry of a search and keeps the search when there
// are more. A search of one entry is over at once: the state holds it all.
uint16_t StartHandingOut(FindState& st, Search&& s) {
    uint16_t result = DOS_NO_MORE_FILES;
    if (!s.entries.empty()) {
        Fill(st, s.entries[0]);
        result = DOS_OK;
    }
    if (s.entries.size() > 1) {
        if (++g_lastSearch == 0) ++g_lastSearch;
        if (g_searches.size() >= kMaxSearches) Retire(g_searches.begin());
        g_searches[g_lastSearch] = std::move(s);
        WriteRef(st, SearchRef{g_lastSearch, 1});
    } else {
        Spare(std::move(s));
    }
    return result;
}

}  // namespace

void LetGoOfFoundDirs() {
    for (auto& it : g_searches) LetGoAll(it.second);
}

void ForgetSearches() {
    for (auto& it : g_searches) LetGoAll(it.second);
    g_searches.clear();
    g_spare.clear();
    ForgetPackedTimes();
}

}  // namespace hostfs

using namespace hostfs;

uint16_t DosFindFirst(const Str& pattern, uint8_t mask, FindState& st) {
    DropOwnSearch(st);
    memset(st.reserved, 0, sizeof st.reserved);
    static Parsed p;  // kept: a walk parses thousands of paths
    uint16_t err = ParsePattern(pattern, p);
    if (err) return err;
    bool wild = HasWildcards(p.parts.back());
    Dir resolved;
    Dir* dir;
    bool held;
    err = SearchedDir(p, wild, resolved, dir, held);
    if (err) return err;
    if ((mask & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_VOLUME | ATTR_DIRECTORY)) == ATTR_VOLUME)
        return DOS_NO_MORE_FILES;  // no volume labels here

    const std::string& pat = p.parts.back();
    for (char c : pat)
        if ((unsigned char)c < 0x20) return DOS_PATH_NOT_FOUND;
    dosrules::Pattern wanted = {};
    if (wild) dosrules::MakePattern(pat, wanted);
    static std::vector<const ListedEntry*> candidates;  // into the listing, or into own
    candidates.clear();
    ListedEntry own;
    int dirFd = dir->fd.get();
    err = wild ? ListedCandidates(*dir, wanted, dirFd, candidates) : NamedCandidate(*dir, pat, own, candidates);
    if (err) return err;

    Search s = NewSearch();
    s.owner = &st;
    err = TakeEntries(s, {p, mask, wild, wanted}, {*dir, dirFd, candidates});
    if (err) {
        Spare(std::move(s));
        return err;
    }
    if (wild && !held) HoldSearchedDir(p.drive, std::move(resolved));
    return StartHandingOut(st, std::move(s));
}

uint16_t DosFindSizes(const Str& pattern, uint8_t mask, uint32_t& sum) {
    FindState st;
    sum = 0;
    uint16_t err = DosFindFirst(pattern, mask, st);
    for (; err == DOS_OK; err = DosFindNext(st)) sum = st.size > DOS_MOST_BYTES - sum ? DOS_MOST_BYTES : sum + st.size;
    return err;
}

uint16_t DosFindNext(FindState& st) {
    SearchRef ref;
    if (!ReadRef(st, ref)) return DOS_NO_MORE_FILES;
    auto it = g_searches.find(ref.id);
    if (it == g_searches.end()) return DOS_NO_MORE_FILES;
    const Search& s = it->second;
    if (ref.next >= s.entries.size()) {
        if (s.owner == &st) Retire(it);
        return DOS_NO_MORE_FILES;
    }
    Fill(st, s.entries[ref.next++]);
    WriteRef(st, ref);
    return DOS_OK;
}

