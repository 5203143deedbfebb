// Test harness: run a whole program in-process against a temporary drive
// tree with a scripted console, or run a built program end to end.
#ifndef VARNEL_TESTS_HARNESS_H
#define VARNEL_TESTS_HARNESS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "str.h"

// The attributes a fixture file is made with: the bits stored as
// user.DOSATTRIB (hidden 0x2, system 0x4, archive 0x20; none stored
// when 0), and read-only as the host keeps it, the owner's write
// permission taken away. Combined with |.
struct FileAttr {
    unsigned stored = 0;
    bool readOnly = false;
    static const FileAttr Hidden, System, ReadOnly;
    FileAttr operator|(const FileAttr& o) const { return {stored | o.stored, readOnly || o.readOnly}; }
};

// A temporary directory tree, removed with everything in it at the end.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& path() const { return root_; }
    std::string operator/(const std::string& rel) const { return root_ + "/" + rel; }

    // Creates a directory (and its parents) below the root.
    void dir(const std::string& rel) const;
    // Creates a file with the given content (parents are made).
    void file(const std::string& rel, const std::string& content = "") const;
    // user.DOSATTRIB as the hex form ("0x2" hidden, ...).
    void dosattr(const std::string& rel, unsigned bits) const;
    // user.DOSATTRIB as it stands, any bytes (see SambaDosAttrib); and
    // back, "<none>" when there is none.
    void rawattr(const std::string& rel, const std::string& value) const;
    std::string rawattr(const std::string& rel) const;
    void readOnly(const std::string& rel, bool on = true) const;
    // A file with its content and its attributes in one call:
    //   t.file("KEEP/F.WK3", "kept", FileAttr::Hidden | FileAttr::ReadOnly)
    void file(const std::string& rel, const std::string& content, FileAttr attr) const;
    // Modification time from a local date and time.
    void mtime(const std::string& rel, int year, int month, int day, int hour, int minute, int second = 0) const;

    bool exists(const std::string& rel) const;
    std::string read(const std::string& rel) const;
    // Sorted names in a directory ("" = the root).
    std::vector<std::string> list(const std::string& rel = "") const;

private:
    std::string root_;
};

// Host seconds of a local date and time, and the packed DOS date (high 16
// bits) and time of the same moment.
int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second = 0);
uint32_t PackedDosTime(int year, int month, int day, int hour, int minute, int second = 0);

// What a run left.
struct RunResult {
    int exitCode = 0;
    std::string screen;                // "\f" where the screen was cleared
    std::vector<unsigned> pauses;      // milliseconds, in order
    bool inputEnded = false;           // a key or line was awaited after the script ran out
    size_t keysLeft = 0;               // script characters not read
};

struct RunSpec {
    std::string drives;                // VARNEL_DRIVES text; "" = drive C is cwd
    std::string cwd;                   // host working directory
    std::vector<std::string> args;     // command-line words
    std::string keys;                  // keys, and lines ended by "\n"; "\n" is Enter
    // The read of the key at this offset of keys fails (a read fault on
    // redirected input); npos for none.
    size_t keyReadFailsAt = std::string::npos;
    // Free space the platform reports, by drive letter (tests only).
    std::vector<std::pair<char, int32_t>> freeSpace;
    // Every search of a path that ends in this text (a DOS path such as
    // DATA\BUDGET.FM3) fails with a read fault, 30, as a failing disk
    // makes it fail: on Linux every look at that entry (EIO), on DOS every
    // find-first of it (the test build's VARNEL_FINDFAIL). Empty for none.
    std::string searchFails;
    // Called after every write of a single character (a progress dot, a
    // key written back, a line end), so a test can strike in the middle of
    // a copy.
    std::function<void(char)> afterChar;
};

// The one way a test builds a run over its temporary trees, a call for
// each thing the run needs beyond drive C being the tree and the working
// directory its root:
//   RunVarnhlp(RunOn(c).words({"X", "NEWDIR", "C:\\RES", "C:\\NEW"}).keys("y"))
// A test file's shortcut over it is named for what it gives: one that
// describes a run returns a RunOn and is named ...On (CommandOn,
// DelDirOn), one that carries it out returns the RunResult and is named
// Run... (RunRename; a fixture's own is Run).
class RunOn {
public:
    explicit RunOn(const TempTree& c);
    // One more drive, after those already in the table.
    RunOn& drive(char letter, const std::string& folder);
    // The whole drive table as written ("" for none: drive C is the
    // working directory), in place of drive C at the tree.
    RunOn& drives(const std::string& table);
    // The working directory, below the tree ("" its root).
    RunOn& in(const std::string& rel);
    RunOn& words(std::vector<std::string> words);
    RunOn& keys(std::string keys);
    RunOn& keyReadFailsAt(size_t offset);
    RunOn& freeSpace(char letter, int32_t bytes);
    RunOn& searchFails(const std::string& pathEnd);
    RunOn& afterChar(std::function<void(char)> fn);
    operator const RunSpec&() const { return run_; }

private:
    const TempTree& tree_;
    RunSpec run_;
};

RunResult RunVarnhlp(const RunSpec& runSpec);
RunResult RunVarninst(const RunSpec& runSpec);

// The same scenarios also run on the DOS build, under DOSBox and on
// FreeDOS (the DOS suites, tests/dos/backend.cpp). Where a DOS machine
// does not behave as DOS on a real disk would, or a case is not for DOS
// at all, a scenario names the limit with SKIP_WHERE_DOS_CANNOT(Limit);
// each DOS suite skips it with its reason where the limit is its own
// (tests/dos/machine.h), and the Linux suite runs it as ever.
enum class DosLimit {
    HostAttributes,   // hidden, system and read-only on a mounted host folder
    ReadOnlyRefusal,  // a read-only file written, created over or deleted
    SetDates,         // the date and time a program sets on a file
    PathLength,       // paths longer than DOS takes
    CurrentDirLength, // a current directory of more than 63 characters below the root
    HostNames,        // Linux-only host names: long, twins in case, links, devices
    SharedFolder,     // one folder as two drives where it must be a FAT image
    HostFaults,       // host faults DOSBox reports in its own words (immutable files)
    OtherUser,        // a step run as another Linux user
    LinuxProgram,     // a step that runs the built Linux program itself
    LinuxFaults,      // a fault made inside the Linux run (injected, or struck mid-run)
    FullFirstWrite,   // the first write of an empty file on a FAT image with no cluster free
    SambaAttributes,  // Samba's binary user.DOSATTRIB value: how the Linux layer stores attributes
    LargeFixture,     // files of many MiB (sparse on Linux) or thousands of files: too much for a disk image each run
};
// Its reason in a DOS suite whose machine has the limit; nullptr in the
// Linux suite and where the machine has not.
const char* DosCannot(DosLimit limit);
#define SKIP_WHERE_DOS_CANNOT(limit) \
    if (const char* dosLimit_ = DosCannot(DosLimit::limit)) GTEST_SKIP() << dosLimit_
// For one case of a table: true when the DOS suite leaves it out.
bool DosSkipsCase(DosLimit limit);

// What every VARNHLP run shows: its release line, right after the first
// clear, and the last line of a run that closes normally.
extern const char kRelease[];
extern const char kReturning[];
// The screen of a VARNHLP run: the clear, the release line, its empty line,
// then these lines.
std::string VarnhlpScreen(const std::vector<std::string>& lines);
// The screen of a VARNHLP run that refuses an argument naming a file or a
// directory because it holds a wildcard (* or ?): nothing else is done.
std::string WildcardRefusedScreen(const std::string& name);
bool HoldsWildcard(const std::string& s);

// Samba's binary user.DOSATTRIB value, version 3, 4 or 5: the text and its
// zero (to an even length), the version as 16 and as 32 bits, the valid
// fields (1: the attribute word is set; 0x10: the creation time), the
// attribute word, then the version's own fields, creation time included,
// each time field filled from stamp so that a test can see it kept.
std::string SambaDosAttrib(unsigned version, uint32_t attr, uint32_t valid = 0x11, const std::string& text = "",
                           uint64_t stamp = 0x01D9A1B2C3D4E5F6ull);

// A string of the programs' type from a test string, and back.
Str ToStr(const std::string& s);
std::string ToText(const Str& s);

// Deterministic content that differs from byte to byte and seed to seed.
std::string PseudoRandomBytes(size_t n, unsigned seed);

// Lines joined with "\n", each ended by it.
std::string Lines(const std::vector<std::string>& lines);

// The screen after the last clear.
std::string LastScreen(const std::string& screen);

// Runs a built program as a child process with piped input and output.
struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    double seconds = 0;
};
ProcessResult RunProcess(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& cwd, const std::string& drives, const std::string& input,
                         bool setDrives = true);

#endif
