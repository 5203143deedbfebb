// DOS paths and the services by name: the calls on one path, the names
// refused before DOS sees them, the search, files opened and created,
// attributes, the directory services, deletion and rename. Each is one
// INT 21h call (or a few), and the error numbers are the ones DOS gives.
#include "dos.h"
#include "dos16.h"
#include "target.h"

namespace {

// The room every path buffer that DOS fills is given: as much as any DOS
// may write there, whatever the call's documented limit. DOS keeps a
// current directory to 64 bytes and a canonical name to 128, but DOSBox
// 0.74 takes a current directory of up to 78 characters below the root
// and writes all of it, and DOSBox-X and dosbox-staging keep paths of
// 255: the drive, a root and such a path with its zero fit here.
const uint16_t kPathRoom = 260;

// The length of the text DOS wrote into a buffer of n bytes, or n when it
// wrote no zero there.
uint16_t TextLength(const char* p, uint16_t n) {
    uint16_t i = 0;
    while (i < n && p[i]) ++i;
    return i;
}

// A DOS call on one path in DX; a path that ends in a separator names no
// entry (only the change of directory takes one, and does not come here).
uint16_t PathCall(uint8_t function, uint8_t al, const Str& path, DosRegs& r) {
    if (EndsInSeparator(path)) return DOS_PATH_NOT_FOUND;
    r = Call(function, al);
    r.dx = Offset(path.c_str());
    return Dos(r);
}

uint16_t PathCall(uint8_t function, const Str& path) {
    DosRegs r;
    return PathCall(function, 0, path, r);
}

// Whether a path holds two dots or more anywhere: only then can its last
// name hold a second one. Most paths hold one, which one string
// instruction over the path finds, and the name's own walk is not made.
bool TwoDots(const Str& path) {
    const char* p = path.text;
    uint32_t left = path.len;
    for (uint8_t seen = 0; seen < 2; ++seen) {
        if (!left) return false;
        __asm__("repne scasb" : "+D"(p), "+c"(left) : "a"((uint8_t)'.'), "m"(*(const char(*)[Str::Capacity + 1])path.text) : "cc");
        if (p[-1] != '.') return false;   // the scan ran out without one
    }
    return true;
}

// The transfer area DOS was last given. At the start it is DOS's own, in
// the program segment prefix the program was started with (copied to the
// data segment by then): it serves the look-ups that keep no entry until
// another search has been given its own, as nobody reads their entry.
const FindState* g_transferArea = &LookUpState;

// Each search's state lives in the transfer area DOS is given, so it is
// set again when another search's state has been current since.
__attribute__((noinline)) void GiveTransferArea(FindState& st) {
    uint16_t ax;
    (void)QuickDos(0x1A00, 0, 0, Offset(&st), ax);
    g_transferArea = &st;
}

inline __attribute__((always_inline)) void SetTransferArea(FindState& st) {
    if (g_transferArea != &st) GiveTransferArea(st);
}

// DOS reports "file not found" when a search finds nothing at all; the
// programs know that case as "no more files".
uint16_t SearchResult(uint16_t err) { return err == DOS_FILE_NOT_FOUND ? DOS_NO_MORE_FILES : err; }

}  // namespace

// Whether the last name a path gives (once "." and ".." are taken away;
// a backslash or a slash between names) is one DOS refuses to create or
// rename to. DOS refuses such a name itself, but DOSBox on a mounted host
// folder takes it and makes a host file such as "?.WK3", which no DOS
// program can then name alone: so it is refused here before DOS sees it,
// with the error the Linux layer gives (3). A path that ends at a root,
// or above its own first name, names no new entry: DOS answers for it.
bool NewNameRefused(const Str& path) {
    const char* p = path.c_str();
    uint8_t from = path.at(1) == ':' ? 2 : 0;
    uint8_t end = path.length();
    uint8_t skip = 0;   // names that a ".." further on takes away
    while (end > from) {
        uint8_t start = end;
        while (start > from && p[start - 1] != '\\' && p[start - 1] != '/') --start;
        uint8_t n = (uint8_t)(end - start);
        bool here = n == 1 && p[start] == '.';
        bool up = n == 2 && p[start] == '.' && p[start + 1] == '.';
        if (up) {
            ++skip;
        } else if (n && !here) {
            if (skip == 0) return NameRefused(p + start, n);
            --skip;
        }
        if (start == from) break;
        end = (uint8_t)(start - 1);
    }
    return false;
}

namespace {

// The drive a path names, as a capital letter (the current drive when it
// names none).
char DriveOf(const Str& path) {
    if (path.at(1) != ':') return (char)('A' + DosGetDrive() - 1);
    char letter = path.first();
    return letter >= 'a' && letter <= 'z' ? (char)(letter - 'a' + 'A') : letter;
}

// The full name DOS itself uses for a path (INT 21h 60h): drive, root and
// every name in capitals, "." and ".." resolved, without a final
// backslash unless it is a root.
// A name that could only be used cut (with a backslash and an 8.3 name
// after it, it would not fit a string) is refused as one that is not
// there (3): a cut name is another file's or directory's.
uint16_t CanonicalName(const Str& path, char (&name)[kPathRoom]) {
    // A bare drive (C:) is its current directory: asked for as "C:.", as
    // MS-DOS refuses "C:" here (2) and FreeDOS gives its root.
    Str here;
    const Str* p = &path;
    if (path.length() == 2 && path.at(1) == ':') p = &here.set(path).add('.');
    DosRegs r = Call(0x60);
    r.si = Offset(p->c_str());
    r.di = Offset(name);
    uint16_t err = Dos(r);
    if (err) return err;
    uint16_t n = TextLength(name, kPathRoom);
    if (n + 1 + 12 > Str::Capacity) return DOS_PATH_NOT_FOUND;
    if (n > 3 && name[n - 1] == '\\') name[n - 1] = '\0';
    return 0;
}

// Whether a canonical name names a directory or a file, and whether it
// exists; a root exists, as a directory, when its drive can be searched.
uint16_t Kind(const char* canonical, bool& directory) {
    Str path;
    path.set(canonical);
    directory = true;
    if (path.length() == 3) {
        FindState st;
        path.add("*.*");
        uint16_t err = DosFindFirst(path, ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY, st);
        return err == DOS_NO_MORE_FILES ? 0 : err;
    }
    uint8_t attr = 0;
    uint16_t err = DosGetAttr(path, attr);
    directory = (attr & ATTR_DIRECTORY) != 0;
    return err;
}

// Where the last name of a canonical name starts (after its last
// backslash).
uint8_t LastNameAt(const char* canonical) {
    uint8_t at = 0;
    for (uint8_t i = 0; canonical[i]; ++i)
        if (canonical[i] == '\\') at = (uint8_t)(i + 1);
    return at;
}

// A canonical directory name as a prefix for a name in it: with one
// final backslash (a root has it already).
void DirectoryPrefix(const char* canonical, uint8_t n, Str& prefix) {
    prefix.clear().add(canonical, n);
    if (prefix.last() != '\\') prefix.add('\\');
}

// Whether two directories whose canonical names differ are one directory
// reached through two drives (one host folder mounted twice in DOSBox, a
// network share under two letters): DOS gives each drive's own name. A
// file of the programs' own name (the copy's, kCopyTempName) is made in the
// one (a create over one that a power cut left there takes it over) and
// looked for in the other; they are one when it is seen there and is gone
// from there once deleted (a file of that name that was there already
// stays). A fixed name, not one DOS makes up (INT 21h 5Ah): a power cut
// in between leaves a file that the next probe or copy into that
// directory takes over, never one of a name no run knows. It is looked
// for by its attributes, not by a search: DOSBox searches a mounted
// folder through a list of names it read before and would not see it.
// When no file can be made there (a full or write-protected disk),
// false: the canonical names decide.
bool OneDirectory(const Str& made, const Str& seen) {
    FileHandle h;
    Str probe, there;
    probe.set(made).add(kCopyTempName);
    there.set(seen).add(kCopyTempName);
    if (DosCreate(probe, h)) return false;
    // An end of the run in between deletes the file, as it deletes a copy.
    DosGuardCopy(h, probe);
    uint8_t attr;
    bool found = DosGetAttr(there, attr) == 0;
    (void)DosClose(h);
    bool deleted = DosDelete(probe) == 0;
    DosReleaseCopy();
    bool stays = deleted && DosGetAttr(there, attr) == 0;
    return found && !stays;
}

}  // namespace

// ------------------------------------------------------- directory search

uint16_t DosFindFirst(const Str& pattern, uint8_t mask, FindState& st) {
    // Refused here as DOSBox refuses it, whatever DOS it runs on; and a
    // pattern ending in a separator as DOS refuses it (DOSBox says 18).
    if (TwoDots(pattern) && PatternHasSecondDot(pattern.c_str(), pattern.length())) return DOS_PATH_NOT_FOUND;
    if (EndsInSeparator(pattern)) return DOS_PATH_NOT_FOUND;
    if (FindFaultStrikes(pattern)) return kFindFault;
    SetTransferArea(st);
    uint16_t ax;
    return SearchResult(QuickDos(0x4E00, 0, mask, Offset(pattern.c_str()), ax));
}

uint16_t DosFindNext(FindState& st) {
    SetTransferArea(st);
    return SearchResult(QuickDos(0x4F00));
}

namespace {
// The sum of DosFindSizes while its loop runs: in memory, where DOS
// cannot touch it.
uint32_t g_sizes;
}  // namespace

// The entries' sizes are added in one loop of the find-next's own, with
// every register saved once around the whole loop: DOS keeps the 16-bit
// BX that points at the entry's size, and the sum is in memory, so an
// entry costs the call and the addition.
uint16_t DosFindSizes(const Str& pattern, uint8_t mask, uint32_t& sum) {
    FindState st;
    g_sizes = 0;
    uint16_t err = DosFindFirst(pattern, mask, st);
    if (!err) {
        __asm__ volatile("pushal\n\tpushw %%ds\n\tpushw %%es\n"
                         "1:\tmovl (%%bx), %%eax\n\t"
                         "addl %%eax, %1\n\t"
                         "jc 2f\n\t"
                         "cmpl $0x7fffffff, %1\n\t"   // DOS_MOST_BYTES
                         "jbe 3f\n"
                         "2:\tmovl $0x7fffffff, %1\n"
                         "3:\tmovw $0, g_criticalError\n\t"
                         "movw $0x4f00, %%ax\n\t"
                         "int $0x21\n\t"
                         "jnc 1b\n\t"
                         "popw %%es\n\tpopw %%ds\n\tmovw %%ax, 28(%%esp)\n\tpopal"
                         : "=a"(err), "+m"(g_sizes)
                         : "b"(&st.size)
                         : "memory", "cc");
        err = SearchResult(err);
    }
    sum = g_sizes;
    return err;
}
static_assert(DOS_MOST_BYTES == 0x7fffffff, "the sum's cap in DosFindSizes");

// ------------------------------------------------------------------ files

namespace {
// The last name DosCreate let through. Its looks depend on the name
// alone, so a name created again (a completion file, once a copy) is
// not looked at again.
UNCLEARED Str g_created;   // read only while g_createdKnown
bool g_createdKnown = false;
}  // namespace

uint16_t DosCreate(const Str& path, FileHandle& h) {
    if (!g_createdKnown || !path.equals(g_created)) {
        if (NewNameRefused(path) || EndsInSeparator(path)) return DOS_PATH_NOT_FOUND;
        g_created.set(path);
        g_createdKnown = true;
    }
    return CreateAsBuilt(path, h);
}

uint16_t CreateAsBuilt(const Str& path, FileHandle& h) {
    uint16_t ax;   // CX = 0: ordinary attributes
    uint16_t err = QuickDos(0x3C00, 0, 0, Offset(path.c_str()), ax);
    if (!err) h = (FileHandle)ax;
    // A directory without room for another entry (a full root): FreeDOS
    // says 4, as if the handles had run out (the programs never hold more
    // than a few open).
    if (err == DOS_TOO_MANY_OPEN) err = DOS_DIRECTORY_FULL;
    return err;
}

uint16_t DosOpen(const Str& path, uint8_t mode, FileHandle& h) {
    if (EndsInSeparator(path)) return DOS_PATH_NOT_FOUND;
    uint16_t ax;
    uint16_t err = QuickDos((uint16_t)(0x3D00 | mode), 0, 0, Offset(path.c_str()), ax);
    if (!err) h = (FileHandle)ax;
    return err;
}

uint16_t DosGetAttr(const Str& path, uint8_t& attr) {
    DosRegs r;
    uint16_t err = PathCall(0x43, 0, path, r);
    if (!err) attr = (uint8_t)r.cx;
    return err;
}

uint16_t DosSetAttr(const Str& path, uint8_t attr) {
    if (EndsInSeparator(path)) return DOS_PATH_NOT_FOUND;
    DosRegs r = Call(0x43, 1);
    r.cx = attr;
    r.dx = Offset(path.c_str());
    return Dos(r);
}

// A directory given to delete is refused with 5 (FreeDOS); MS-DOS says 2,
// as if it were not there: an entry that is there is never "not found".
uint16_t DosDelete(const Str& path) {
    if (EndsInSeparator(path)) return DOS_PATH_NOT_FOUND;
    uint16_t ax;
    uint16_t err = QuickDos(0x4100, 0, 0, Offset(path.c_str()), ax);
    uint8_t attr;
    if (err == DOS_FILE_NOT_FOUND && DosGetAttr(path, attr) == 0) err = DOS_ACCESS_DENIED;
    return err;
}

uint16_t DosRename(const Str& from, const Str& to) {
    if (EndsInSeparator(from)) return DOS_PATH_NOT_FOUND;
    if (NewNameRefused(to) || EndsInSeparator(to)) {
        // Refused as the Linux layer refuses it: a source that is not
        // there first, then a target on another drive, then the name.
        uint8_t attr;
        uint16_t err = DosGetAttr(from, attr);
        if (err) return err;
        return DriveOf(from) == DriveOf(to) ? DOS_PATH_NOT_FOUND : DOS_NOT_SAME_DEVICE;
    }
    return RenameAsBuilt(from, to);
}

uint16_t RenameAsBuilt(const Str& from, const Str& to) {
    // DOS refuses a target that exists (5); it never replaces one.
    DosRegs r = Call(0x56);
    r.dx = Offset(from.c_str());
    r.di = Offset(to.c_str());
    uint16_t err = Dos(r);
    return err == DOS_FILE_EXISTS ? DOS_ACCESS_DENIED : err;
}

uint16_t DosSameFile(const Str& a, const Str& b, bool& same) {
    same = false;
    char na[kPathRoom], nb[kPathRoom];
    bool dirA, dirB;
    uint16_t err = CanonicalName(a, na);
    if (!err) err = CanonicalName(b, nb);
    if (!err) err = Kind(na, dirA);
    if (!err) err = Kind(nb, dirB);
    if (err) return err;
    same = StrEq(na, nb);
    if (same || dirA != dirB) return 0;
    // DOS has no hard links: two files are one exactly when their names
    // are equal and their directories are one.
    uint8_t lastA = dirA ? StrLen(na) : LastNameAt(na);
    uint8_t lastB = dirB ? StrLen(nb) : LastNameAt(nb);
    if (!dirA && !StrEq(na + lastA, nb + lastB)) return 0;
    Str dirOfA, dirOfB;
    DirectoryPrefix(na, lastA, dirOfA);
    DirectoryPrefix(nb, lastB, dirOfB);
    // Made in the second, usually the one about to be written.
    same = OneDirectory(dirOfB, dirOfA);
    return 0;
}

uint16_t DosLinkedFiles(const Str&, const Str&, bool& same) {
    same = false;
    return 0;
}

// ------------------------------------------------------------ directories

uint16_t DosMkDir(const Str& path) {
    if (NewNameRefused(path)) return DOS_PATH_NOT_FOUND;
    return PathCall(0x39, path);
}
uint16_t DosRmDir(const Str& path) { return PathCall(0x3A, path); }

uint16_t DosChDir(const Str& path) {
    if (path.empty()) return DOS_PATH_NOT_FOUND;
    bool hasDrive = path.at(1) == ':';
    // A bare drive is its current directory.
    Str here;
    const Str* dir = &path;
    if (hasDrive && path.length() == 2) dir = &here.set(path).add('.');
    // DOS takes a path that ends in a separator here, as the directory
    // before it: PathCall, which refuses one, is not used.
    uint16_t ax;
    uint16_t err = QuickDos(0x3B00, 0, 0, Offset(dir->c_str()), ax);
    if (err || !hasDrive) return err;
    char letter = path.first();
    if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
    (void)QuickDosAx(0x0E00, (uint16_t)(letter - 'A'));
    return 0;
}

uint8_t DosGetDrive() { return (uint8_t)((QuickDosAx(0x1900) & 0xFF) + 1); }

// A current directory that does not fit a string with its drive and root
// is refused (3), never handed out cut: a cut one names another
// directory (one letter fewer is the sibling's name).
uint16_t DosGetCurDir(uint8_t drive, Str& path) {
    path.clear();
    if (drive == 0) drive = DosGetDrive();
    char dir[kPathRoom];
    DosRegs r = Call(0x47);
    r.dx = drive;
    r.si = Offset(dir);
    uint16_t err = Dos(r);
    if (err) return err;
    uint16_t n = TextLength(dir, kPathRoom);
    if (3 + n > Str::Capacity) return DOS_PATH_NOT_FOUND;
    path.add((char)('A' + drive - 1)).add(":\\").add(dir, n);
    return 0;
}
