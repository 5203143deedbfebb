// What the rooms of the Linux layer share. Each room is one file, and
// calls only the rooms above it here:
//
//   testbuild.cpp   the faults and figures the tests set, or real.cpp,
//     or real.cpp   where there are none (the programs link that one),
//                   over nothing but the host
//   signals.cpp     the ending signals: one handler, which runs the step
//                   each room registers
//   common.cpp      what every room uses: the DOS error of an errno, names
//                   in capitals and DOS names as typed, the lengths of DOS
//                   paths, the type of an entry, the gathered closing of
//                   directories
//   dosrules.cpp    the DOS rules themselves (names, the one wildcard rule,
//                   times), and the day of the last time packed in a run
//   unnamed.cpp     a file made for a name it gets once whole: unnamed or
//                   under a helper name, then published or discarded
//   drives.cpp      the drive table and each drive's root
//   caches.cpp      what the layer remembers of directories, and which of
//                   it a search may take
//   paths.cpp       DOS paths taken apart and resolved to host directories
//   handles.cpp     the handle table, read-ahead and gathered writes, and
//                   the guard every changing service goes through (which
//                   writes the gathered data out first)
//   attributes.cpp  DOS attributes over the mode and user.DOSATTRIB
//   files.cpp       files opened and created by name
//   search.cpp      find-first and find-next
//   dirs.cpp        the directory services, deletion and rename, free space
//   guard.cpp       the copy under way: made unnamed or under a name DOS
//                   never shows, named when whole, deleted by a signal
//   run.cpp         the start and end of a run
//
// Beside them, over host.h only: console.cpp (the screen and the keys),
// pieces.cpp (ConLine's line put together, written by the console) and
// main.cpp. Only host.h and dos.h are seen outside platform/host.
#ifndef VARNEL_PLATFORM_HOST_LAYER_H
#define VARNEL_PLATFORM_HOST_LAYER_H

#include <cerrno>
#include <stdint.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "dos.h"
#include "host.h"
#include "target.h"

namespace hostfs {

// ----------------------------------------------- testbuild.cpp or real.cpp

// What the tests set, linked in by the test binaries only (testbuild.cpp:
// HostInjectFault, HostOverrideFreeSpace, HostNamedCopiesOnly); the
// programs link real.cpp, where nothing is ever set. Each fault makes the
// host call fail as a failing disk makes it fail (the caller sets EIO).
// A write of n bytes at offset at of its file.
bool WriteFaultStrikes(off_t at, size_t n);
// A read of n bytes from where the descriptor stands.
bool ReadFaultStrikes(int fd, size_t n);
// The close of a file open for writing.
bool CloseFaultStrikes();
// This reading of a directory by a search (errno is then EIO).
bool SearchFaultStrikes();
// A status look at the entry name of the directory dirFd (errno is then
// the error the test chose).
bool StatFaultStrikes(int dirFd, const char* name);
// A reading of a directory's entries after its first one (errno EIO): the
// listing fails partway.
bool ListingFaultStrikes();
// The setting of an open file's date and time (errno EIO).
bool SetTimeFaultStrikes();
// The moment between the naming of two copies that go together.
void BetweenNames();
// The free space set for a drive (0 = A), when there is one.
bool FreeSpaceOverride(int drive, int32_t& bytes);
// Free space set is forgotten (the start of a run).
void ForgetFreeSpaceOverrides();
// Files made for a name (copies, a name's own file) are made under their
// helper name, never unnamed.
bool NamedCopiesOnly();

// ------------------------------------------------------------ common.cpp

// Whether a DOS path of this many characters fits the programs' strings.
bool FitsStr(size_t length);
// The length of the DOS text "C:\A\B" of a drive's directory.
size_t DosPathLength(const std::vector<std::string>& parts);

// The DOS error for an errno value, or fallback.
uint16_t FromErrno(int e, uint16_t fallback);
// The DOS error of a failed create of a new name: a disk or directory
// with no entry free is access denied, as DOS says; else as FromErrno.
uint16_t FromCreateErrno(int e);
std::string Upper(std::string s);
bool HasWildcards(const std::string& s);
// Whether a name as typed is this DOS name (in capitals): it is when only
// the case differs.
bool IsDosName(const std::string& typed, const char* dos);
// Whether the DOS names of a directory's levels are the levels of a path
// as typed, which has at least as many.
bool IsDosPath(const std::vector<std::string>& dos, const std::vector<std::string>& typed);

// The status of an entry of a directory (fstatat, links not followed):
// 0, or -1 with errno set.
int StatAt(int dirFd, const char* name, struct stat* st);
// Whether a failed status look or listing says only that the entry is not
// there (ENOENT, ENOTDIR); any other errno says nothing of it.
inline bool Absent(int e) { return e == ENOENT || e == ENOTDIR; }
// The host type of an entry of a directory: 'd', 'f', or 0 when it is
// missing or neither (links, devices, sockets are not part of a drive);
// kLookFailed when the look itself failed (errno says why).
const char kLookFailed = '!';
char TypeAt(int dirFd, const char* name, struct stat* out = nullptr);
char TypeOfEntry(int dirFd, const char* name, unsigned char dtype);

// A path through a directory's descriptor that the kernel resolves to the
// entry itself, for the calls that have no form relative to a directory.
std::string ProcPath(int dirFd, const char* name);

// Closes a directory's descriptor. The closing is gathered: a tree walk
// opens two directories for every directory it reads, and close_range(2)
// closes a run of them in one call. CloseDirectories closes what is left.
void CloseDirectory(int fd);
void CloseDirectories();

// A directory's descriptor, owned by its holder and closed with it.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) CloseDirectory(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// ----------------------------------------------------------- dosrules.cpp

// The rules themselves are in host.h (namespace dosrules), for the tests.
// dosrules::PackTime, with the last time packed and the local day it fell
// on remembered for the run: a search packs the times of every entry it
// finds, and most of a directory's entries share a day.
uint32_t PackTimeOfRun(time_t seconds);
// Forgotten at the start of a run (the time zone may be another).
void ForgetPackedTimes();

// ----------------------------------------------------------- unnamed.cpp

// The layer's own helper names, one fixed dot name per directory and use,
// which DOS never shows: a file made for a name is written under one
// where the file system has no unnamed files. A name's own file while it
// is made (see DosSetAttr, attributes.cpp); a copy while it is written
// (the second while a whole copy is held under the first; guard.cpp). A
// run cut short may leave one behind: the next run that makes one there
// takes it over, and a removal of the directory removes them first (DOS
// would find it empty).
const char kOwnFileName[] = ".varnel-own";
const char kCopyName[] = ".varnel-copy";
const char kNextCopyName[] = ".varnel-copy2";
// Removes a helper file of that name from a directory, an empty directory
// of that name too; a name that is not there counts as removed.
void RemoveHelper(int dirFd, const char* name);

// A file made to get its name only once whole.
struct NewFile {
    int fd = -1;                   // open for reading and writing
    int dirFd = -1;                // the directory it is made in (the caller's)
    const char* helper = nullptr;  // its helper name there
    bool named = false;            // it stands under that name (else it has none)
};
// Makes one in dirFd: unnamed where the file system can (and the tests
// do not ask otherwise), else under the helper name, after whatever a cut
// run left under that name. False, with errno set, when it cannot.
bool MakeNewFile(int dirFd, const char* helper, mode_t mode, NewFile& out);
// Gives a new file the name name in toDir (its own directory). Its
// descriptor stays open for the caller to close. False, with errno set,
// when it cannot: the file is then as it was.
bool PublishNewFile(NewFile& f, int toDir, const char* name, Earlier earlier);
// Removes a new file's helper name, if it has one (an unnamed one goes
// with its descriptor, which the caller closes). False, with errno set,
// when the name stays.
bool DiscardNewFile(NewFile& f);

// ------------------------------------------------------------ drives.cpp

struct Drive {
    bool mapped = false;
    std::string root;                   // host directory, as given
    std::vector<std::string> current;   // current directory, DOS names
    int rootFd = -1;                    // the root, opened when first needed
    unsigned rootOpens = 0;             // how often it was opened
};
extern Drive g_drives[26];
extern int g_currentDrive;
extern bool g_verify;

// The root directory of a drive (0 = A) as a descriptor kept for the run;
// -1 when the drive's directory is not there (not ready). Rechecked, a
// root removed meanwhile (a disk taken out and another put in) is opened
// again; a resolution asks for that for a root, and when a path was not
// found.
enum class RootCheck : uint8_t { AsKept, Rechecked };
int RootFd(int drive, RootCheck check = RootCheck::AsKept);
// Closes the roots opened (the end of a run, and a wait).
void CloseRoots();


struct Dir;  // a resolved directory (paths.cpp)

// ------------------------------------------------------------ caches.cpp

// The visible names of a directory that holds names not in capitals:
// DOS name -> host name and type, read at most once while the directory
// is unchanged.
const std::pair<std::string, char>* IndexedName(const Dir& dir, const std::string& dosName);

// The resolution remembered from the last call: the DOS names of a
// directory and the host names they were found under, so that a walk
// that goes one level deeper does not look up the levels above again.
struct ResolvedDir {
    bool valid = false;
    int drive = -1;
    std::vector<std::string> names;  // DOS names
    std::vector<std::string> hosts;  // host names, one per DOS name
    dev_t dev = 0;                   // the directory they lead to
    ino_t ino = 0;
};
extern ResolvedDir g_resolved;

// The entries of the directory read last by a wildcard search.
struct ListedEntry {
    char host[13];        // host name (a valid 8.3 name is at most 12 characters)
    char dos[13];         // the name upper-cased
    uint8_t baseLength;   // of its base name, before any dot
    unsigned char dtype;  // from the directory read
};
// The entries of dir that can carry a DOS name (not yet checked for type
// or visibility), read once while the directory is the same one, with the
// same modification time: a directory that a walk has just opened and
// read is not read again for the next search in it. Two host names give
// one DOS name only where one of them is not in capitals: *caseVariants
// tells whether the directory holds such a name. Null, with errno set,
// when it cannot be read.
// The descriptor the entries can be looked at through goes to *entriesFd.
const std::vector<ListedEntry>* ReadListing(Dir& dir, int* entriesFd, bool* caseVariants);
// The directory the last wildcard search resolved and read, kept open
// until anything else is resolved, the program waits, or a drive
// changes (HoldSearchedDir). A tree walk searches each directory twice in
// a row (its files, then its subdirectories); the second search takes the
// directory as the first one has just opened it, with nothing resolved
// in between, once its descriptor shows it unchanged. The descriptor was
// reached beneath the drive's root, so whatever happens to the path
// meanwhile it still is that directory.
void HoldSearchedDir(int drive, Dir&& dir);
void DropSearchedDir();
// What the caches keep for a wildcard search of the directory of the
// first count levels of parts (as typed) on a drive: nothing; the listing
// of the directory the last search resolved, whose entries are then most
// likely unchanged (Listing: it is resolved again as a place only, not
// opened for reading); or that directory still open, held as the last
// search read it and unchanged since (OpenDir: held is it).
enum class Kept : uint8_t { Nothing, Listing, OpenDir };
Kept KeptFor(int drive, const std::vector<std::string>& parts, size_t count, Dir*& held);

// Everything above is forgotten: every change the program makes (before
// and after it) and the start of a run. Each forgetting counts one more
// in g_forgotten, so that what a search keeps beyond the caches (the
// subdirectories it has opened) can tell it is from before.
void ForgetCaches();
extern unsigned g_forgotten;

// ------------------------------------------------------------- paths.cpp

// A DOS path taken apart: the drive (0 = A) and its components below the
// root, "." and ".." already applied. The last component is kept as typed.
struct Parsed {
    int drive = 0;
    bool hadDrive = false;
    // The path ends in a separator after a name (C:\DATA\): it names no
    // entry, and only the change of directory takes it (PathEndsInSeparator).
    bool finalSeparator = false;
    std::vector<std::string> parts;
};
// 15 for a drive that is not mapped; 5 for a second separator right after
// the root (A:\\NAME), which MS-DOS refuses.
uint16_t Parse(const Str& path, Parsed& out);

// A directory of a drive, resolved: open as a descriptor that was reached
// from the drive's root without following any link and without leaving
// it, so that whatever is done relative to it stays where the DOS path
// pointed when it was resolved.
struct Dir {
    Fd fd;
    struct stat st;        // its stat, taken through the descriptor
    bool readable = false; // the descriptor is open for reading (not a place only)
    bool statFound = false;  // st is what a search found just before, not taken again
};

// The directory of the first count components of parts on a drive.
struct Levels {
    int drive;
    const std::vector<std::string>& parts;
    size_t count;
};
// Whether a directory resolved is to be read, or is a place only (its
// descriptor may then be one, which costs the kernel less to open;
// ReadListing opens it for reading when it must).
enum class Opening : uint8_t { ForReading, PlaceOnly };
// What a resolution gives beside the directory, and what it may take.
struct Resolving {
    std::vector<std::string>* canonical = nullptr;  // gets the DOS names of the levels
    Opening opening = Opening::ForReading;
    // The directory's stat as a search took it a moment before; it is
    // then used for st instead of another look (ReadListing reads such a
    // directory afresh in any case).
    const struct stat* found = nullptr;
};
// Resolves levels to a directory. 3 when any of them is missing, not a
// directory, a link or not valid for DOS.
uint16_t ResolveDir(const Levels& levels, Dir& out, const Resolving& how = Resolving());
// A subdirectory that a search has just come upon and opened through its
// own directory (fd, readable, st its stat through it): names and hosts
// are the DOS and host names of the levels above it, name and host its
// own.
struct FoundDir {
    int drive;
    const std::vector<std::string>& names;
    const std::vector<std::string>& hosts;
    const char* name;
    const char* host;
    int fd;
    const struct stat& st;
};
// Takes it as the resolution of its path instead of resolving that path
// again: a tree walk going into it. out owns its descriptor.
void AdoptFoundDir(const FoundDir& found, Dir& out);

// A path to one entry: the directory it lies in, the name as typed, and,
// when the entry exists, its host name and type.
struct Target {
    int drive = 0;
    Dir dir;
    std::vector<std::string> dirParts;  // canonical DOS names of the directory
    std::string typed;     // last component as typed ("" for a root)
    std::string dosName;   // normalised; "" when DOS would refuse the name
    std::string hostName;  // "" when the entry does not exist
    char type = 0;         // 'f', 'd' or 0
    int dirFd() const { return dir.fd.get(); }
};
// A path that ends in a separator names no entry (3, as on DOS), unless
// it is taken as naming the directory before it (DosSameFile: DOS's
// canonical name takes it).
enum class FinalSeparator : uint8_t { NamesNoEntry, NamesTheDirectory };
uint16_t ResolveTarget(const Str& path, Target& t, FinalSeparator separator = FinalSeparator::NamesNoEntry);
// The same for a name that must be there (no name is access denied, a
// wildcard or nothing of that name not found), and for one to be made (a
// wildcard: not found, as on MS-DOS; no name: the path is not found).
// A second separator right after the root (A:\\NAME) is refused by
// Parse, as MS-DOS refuses it: 5.
uint16_t ResolveNamed(const Str& path, Target& t);
uint16_t ResolveNew(const Str& path, Target& t);
// An existing entry, a drive root included (its hostName is then empty
// and its type 'd'); 2 when the entry is missing.
uint16_t ResolveExisting(const Str& path, Target& t, FinalSeparator separator = FinalSeparator::NamesNoEntry);


// The host name of the visible entry with this DOS name in a directory,
// or empty. Where several host names differ only in case, the one that
// sorts first (byte order) is the visible one; an all-capital name always
// is, so it is tried first and costs one stat (into st, when given, and
// then *statted is true).
std::string Lookup(const Dir& dir, const std::string& dosName, char* type, struct stat* st = nullptr,
                   bool* statted = nullptr);


// ----------------------------------------------------------- handles.cpp

// Writes out the data gathered for every open file (before a service
// looks at files by their names).
void WriteAllPending();
// A search comes upon a file: its gathered data goes out first. True
// when there was any (the file is then looked at again).
bool WritePendingOf(const struct stat& st);
// Written-out data and given-back reservations for every open file, as
// DOS closes a program's files when it ends.
void SettleOpenFiles();
// Closes every handle (the start and end of a run).
void ResetHandles();
// What a handle may do with its file.
enum class Access : uint8_t { Read, Write, ReadWrite };
// A handle over a descriptor just opened (closed when there is no free
// handle).
uint16_t OpenHandle(int fd, Access access, FileHandle& h);
// Whether a file is open for reading through a handle other than skip.
bool HeldForReading(dev_t dev, ino_t ino, int skip);
// A handle open for reading and writing over a descriptor just made.
uint16_t AdoptDescriptor(int fd, FileHandle& h);
// Everything a close does but the close itself: the gathered data is
// written out, the reservation given back, the data flushed to the disk
// while the verify flag is on. The handle is gone afterwards and its
// descriptor, still open, is handed to the caller (in fd, also after a
// failure), which names the file and closes it.
uint16_t FinishHandle(FileHandle h, int& fd);

// The guard every service that changes a drive goes through, first: data
// still gathered for any open file is written out (the change may be to
// that file), and once the service is done every cache is forgotten (its
// own lookups may have filled them just before the change).
class ChangeGuard {
public:
    ChangeGuard();
    ~ChangeGuard();
    ChangeGuard(const ChangeGuard&) = delete;
    ChangeGuard& operator=(const ChangeGuard&) = delete;
};

// --------------------------------------------------------- attributes.cpp

// The attribute byte of an entry of a directory, from its stat and its
// stored value.
uint8_t AttrAt(int dirFd, const char* name, const struct stat& st);
// Read-only as DOS sees it: the owner write bit clear, or Samba's word
// saying so.
bool ReadOnlyAt(int dirFd, const char* name);
// Whether a file was made new or created over an earlier one.
enum class Creation : uint8_t { New, OverEarlier };
// A file created, or created over, carries the archive bit.
void MarkCreated(int fd, Creation creation);

// -------------------------------------------------------------- dirs.cpp

// Whether a directory is the current directory of some drive (2), holds
// one (1), or neither (0).
int HoldsCurrent(const struct stat& dir);


// ------------------------------------------------------------ search.cpp

void ForgetSearches();
// The subdirectories that searches under way have opened for a walk are
// let go (a wait: nothing of a drive stays open); a walk going into one
// of them afterwards resolves its path.
void LetGoOfFoundDirs();

// ------------------------------------------------------------- guard.cpp

// The copies of the run are forgotten, not deleted (the end of a run).
void ForgetCopies();


}  // namespace hostfs

#endif
