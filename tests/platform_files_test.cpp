// The DOS file and directory services over real temporary drive trees:
// paths, current directories, names, finds, attributes, read-only, rename,
// error numbers, free space, full disks, dates and sizes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "dos.h"
#include "harness.h"
#include "host.h"

namespace {

// Tests the DOS file layer from both ends. FindAll, Content, WriteDos and the like go through the
// DOS calls, while StoredAttr, OwnerWritable and Inode examine the host entry behind a DOS name.
// The fixture gives each test its own tree as drive C and shuts the layer down afterwards; tests
// that need other drives or a clean start call Init again. Errors come back as values or as text
// such as "<error 3>", so tables of cases can be compared in one loop. Found holds one search
// result, copied out because the search state is reused for the next one.
struct Found {
    std::string name;
    uint8_t attr;
    uint32_t size;
    uint32_t dateTime;
};

// Runs a search to its end. firstError receives the result of DosFindFirst alone, which tells an
// empty search from one that ended normally. Only DOS_NO_MORE_FILES counts as an end, so a pattern
// whose directory is missing fails the calling test here, with the pattern in the message.
std::vector<Found> FindAll(const std::string& pattern, uint8_t mask, uint16_t* firstError = nullptr) {
    std::vector<Found> out;
    FindState st;
    uint16_t err = DosFindFirst(ToStr(pattern), mask, st);
    if (firstError) *firstError = err;
    for (; err == DOS_OK; err = DosFindNext(st)) out.push_back({st.name, st.attr, st.size, st.dateTime()});
    EXPECT_EQ(err, DOS_NO_MORE_FILES) << pattern;
    return out;
}

// Keeps the order in which the search gave the entries, so comparing with a list checks the
// sorting too.
std::vector<std::string> Names(const std::string& pattern, uint8_t mask, uint16_t* firstError = nullptr) {
    std::vector<std::string> names;
    for (auto& f : FindAll(pattern, mask, firstError)) names.push_back(f.name);
    return names;
}

// The whole content of a file read through the DOS services, or the error.
uint16_t ReadDos(const std::string& path, std::string& content) {
    // Emptied before the open, so that a failing open does not leave the caller with earlier text.
    content.clear();
    FileHandle h;
    uint16_t err = DosOpen(ToStr(path), OPEN_READ, h);
    if (err) return err;
    char buf[512];
    uint16_t got = 0;
    // A count below 512 marks the end of the file. A file of exactly 512 bytes takes a second
    // read, which brings 0 bytes and ends the loop.
    do {
        err = DosRead(h, buf, sizeof buf, got);
        // Leaves the loop instead of returning, because the handle still has to be closed.
        if (err) break;
        content.append(buf, got);
    } while (got == sizeof buf);
    uint16_t closeErr = DosClose(h);
    // An error from reading takes precedence over one from closing.
    return err ? err : closeErr;
}

// Puts text and error into one string, so a table can expect "data f" in one row and "<error 2>"
// in the next. What was read before an error is dropped.
std::string Content(const std::string& path) {
    std::string content;
    uint16_t err = ReadDos(path, content);
    return err ? "<error " + std::to_string(err) + ">" : content;
}

// Writes everything with one call whose count has 16 bits, so the content must not exceed 65535
// bytes. The file is closed whatever the write returned.
uint16_t WriteDos(const std::string& path, const std::string& content) {
    FileHandle h;
    uint16_t err = DosCreate(ToStr(path), h);
    if (err) return err;
    uint16_t put = 0;
    err = DosWrite(h, content.data(), (uint16_t)content.size(), put);
    uint16_t closeErr = DosClose(h);
    // DosWrite reports a full disk through a short count and no error. It is turned into an error
    // here, so callers need to look at one value only.
    if (!err && put != content.size()) return DOS_DISK_FULL;
    return err ? err : closeErr;
}

// For tests that want to know whether a path opens in a given mode. The handle is closed at once,
// so that repeated use does not run into the limit on open files.
uint16_t OpenClose(const std::string& path, uint8_t mode) {
    FileHandle h;
    uint16_t err = DosOpen(ToStr(path), mode, h);
    if (!err) DosClose(h);
    return err;
}

// Drive 0 stands for the current drive, 3 for C. An error becomes text in the same form that
// Content uses.
std::string CurDir(uint8_t drive = 0) {
    Str p;
    uint16_t err = DosGetCurDir(drive, p);
    return err ? "<error " + std::to_string(err) + ">" : ToText(p);
}

// The user.DOSATTRIB value of a host file, or "<none>".
std::string StoredAttr(const std::string& host) {
    char buf[256];
    ssize_t n = lgetxattr(host.c_str(), "user.DOSATTRIB", buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, (size_t)n);
}

// Creates the value or replaces it. ASSERT needs a function returning void and leaves only this
// helper, so the calling test goes on after a failure.
void SetRawAttr(const std::string& host, const std::string& value) {
    ASSERT_EQ(lsetxattr(host.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0) << host;
}

// Reports the owner's write bit in the mode, not whether the caller could write; root could do so
// without the bit. An entry that cannot be examined counts as not writable.
bool OwnerWritable(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

// Identifies a host file independently of its name. 0 stands for an entry that cannot be examined.
ino_t Inode(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs fn in a child process as the unprivileged user 65534 and returns
// its result (0..255), so that a step meets the host's real permissions.
int AsNobody(const std::function<int()>& fn) {
    // The child starts with a copy of the layer's state, so the drives set up by Init work in it
    // at once. Changes to that state end with the child, while changes to host files remain and
    // can be checked by the parent.
    pid_t pid = fork();
    if (pid == 0) {
        // The order matters: after setuid the process no longer has the right to change its
        // groups. If a step fails, as it does when the tests are not run as root, the child ends
        // with 254.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(254);
        // _exit skips the exit handlers and the flushing of output buffers copied from the parent.
        // Only eight bits get through: DOS error numbers fit, but -1 would arrive as 255, the same
        // value as for a child that did not end normally.
        _exit(fn() & 0xFF);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// A small file system mounted for one test and unmounted after it, even
// when the test fails.
struct Mount {
    std::string dir;
    // Stays false when mounting fails, which tells the test to skip and the destructor that there
    // is nothing to unmount.
    bool ok = false;
    Mount(const std::string& where, const char* type, const char* options) : dir(where) {
        // The result is not looked at: if there is no directory to mount on, the mount below fails
        // and ok says so.
        mkdir(dir.c_str(), 0777);
        ok = mount(type, dir.c_str(), type, 0, options) == 0;
    }
    ~Mount() {
        // MNT_DETACH takes the mount out of the tree even while files in it are open, as they may
        // be after a failed assertion. A Mount is local to its test, so this runs before the
        // fixture's tree c is destroyed.
        if (ok) umount2(dir.c_str(), MNT_DETACH);
    }
};

// Holds the host tree that SetUp makes drive C. As a member it outlives TearDown, so the layer is
// shut down before the tree is destroyed.
struct Platform : ::testing::Test {
    TempTree c;
    // May be called again in the middle of a test, which replaces the drive table, the starting
    // directory and the command words. Both cwd and the directories in the table are host paths. A
    // failing ASSERT ends only this function; the test itself goes on.
    void Init(const std::string& drives, const std::string& cwd, const std::vector<std::string>& words = {}) {
        std::string error;
        ASSERT_TRUE(HostInit(drives.c_str(), cwd, words, error)) << error;
    }
    void SetUp() override { Init("C=" + c.path(), c.path()); }
    void TearDown() override { HostShutdown(); }
};

// ------------------------------------------------------------------ paths

TEST_F(Platform, PathsResolveAgainstTheDriveAndItsCurrentDirectory) {
    c.file("ROOT.TXT", "root");
    c.file("DATA/F.TXT", "data f");
    c.file("DATA/SUB/G.TXT", "sub g");
    c.file("DATA/SUB/DEEP/H.TXT", "deep h");
    // The bare G.TXT and the form C:G.TXT reach the same file only because C is the current drive
    // and stands in \DATA\SUB.
    ASSERT_EQ(DosChDir(ToStr("C:\\DATA\\SUB")), DOS_OK);
    struct Case {
        const char* path;
        const char* content;
    } cases[] = {
        {"C:\\DATA\\F.TXT", "data f"},
        {"C:/DATA/F.TXT", "data f"},            // / is accepted as well
        {"C:\\DATA/SUB\\G.TXT", "sub g"},
        {"C:\\\\DATA\\\\F.TXT", "data f"},      // a doubled separator is one
        {"C:\\DATA\\.\\F.TXT", "data f"},
        {"C:\\DATA\\SUB\\..\\F.TXT", "data f"},
        {"C:\\..\\..\\ROOT.TXT", "root"},        // .. at the root stays there
        {"C:\\DATA\\..\\..\\..\\DATA\\F.TXT", "data f"},
        {"\\ROOT.TXT", "root"},                 // the current drive's root
        {"G.TXT", "sub g"},                     // the current directory
        {".\\G.TXT", "sub g"},
        {"DEEP\\H.TXT", "deep h"},
        {"..\\F.TXT", "data f"},
        {"..\\..\\..\\..\\ROOT.TXT", "root"},
        {"C:G.TXT", "sub g"},                   // the drive's current directory
        {"c:\\data\\f.txt", "data f"},          // lookups ignore case
        {"C:\\Data\\Sub\\Deep\\h.Txt", "deep h"},
        {"C:\\DATA\\SUB\\DEEP\\..\\..\\SUB\\.\\G.TXT", "sub g"},
        {"C:\\NOPE\\F.TXT", "<error 3>"},
        {"C:\\DATA\\NOPE.TXT", "<error 2>"},
        {"C:\\ROOT.TXT\\F.TXT", "<error 3>"},    // a file is no directory
        {"NOPE\\G.TXT", "<error 3>"},
    };
    // The longest row goes down to DEEP, back over SUB to DATA, into SUB again, stays there for
    // the single dot and ends at G.TXT. NOPE\G.TXT fails with 3 since NOPE is sought below
    // \DATA\SUB.
    for (auto& k : cases) EXPECT_EQ(Content(k.path), k.content) << k.path;
}

// OUT.TXT lies on the host one level above the root of C. If .. were handed on to the host it
// would be found; error 2 and not 3 shows that C:\.. was taken as the root, in which there is no
// such file.
TEST_F(Platform, NoPathReachesOutsideTheDrivesDirectory) {
    TempTree t;
    t.file("OUT.TXT", "outside");
    t.file("DRV/IN.TXT", "inside");
    // The / of a tree binds more tightly than +, so this joins "C=" with the finished host path of
    // DRV.
    Init("C=" + t / "DRV", t / "DRV");
    EXPECT_EQ(Content("C:\\..\\OUT.TXT"), "<error 2>");
    EXPECT_EQ(Content("..\\..\\OUT.TXT"), "<error 2>");
    EXPECT_EQ(Content("C:\\..\\IN.TXT"), "inside");
    // Mask 63 admits directories as well, so a listing of the outer directory would give itself
    // away by DRV and OUT.TXT.
    EXPECT_EQ(Names("C:\\..\\*.*", 63), std::vector<std::string>{"IN.TXT"});
    EXPECT_EQ(DosChDir(ToStr("C:\\..\\..")), DOS_OK);
    EXPECT_EQ(CurDir(), "C:\\");
    // Creating obeys the same rule as reading: C:\..\NEW.TXT means C:\NEW.TXT, which is
    // DRV/NEW.TXT on the host.
    EXPECT_EQ(WriteDos("C:\\..\\NEW.TXT", "x"), DOS_OK);
    EXPECT_TRUE(t.exists("DRV/NEW.TXT"));
    EXPECT_FALSE(t.exists("NEW.TXT"));
}

// Walks back and forth between two drives and looks after each change at the current drive and at
// a directory that should or should not have moved. Each step starts from the state left by the
// one before.
TEST_F(Platform, EachDriveKeepsItsOwnCurrentDirectory) {
    TempTree d;
    c.file("DATA/F.TXT", "c data");
    c.dir("DATA/DEEP");
    d.file("WORK/F.TXT", "d work");
    d.file("F.TXT", "d root");
    Init("C=" + c.path() + ";D=" + d.path(), c.path());
    EXPECT_EQ(DosGetDrive(), 3);
    EXPECT_EQ(CurDir(), "C:\\");

    // Typed in small letters but reported in capitals. D has not been visited yet and stands at
    // its root.
    EXPECT_EQ(DosChDir(ToStr("data")), DOS_OK);          // no letter: the current drive
    EXPECT_EQ(CurDir(), "C:\\DATA");
    EXPECT_EQ(CurDir(4), "D:\\");

    EXPECT_EQ(DosChDir(ToStr("D:\\work")), DOS_OK);      // a letter also selects the drive
    EXPECT_EQ(DosGetDrive(), 4);
    EXPECT_EQ(CurDir(), "D:\\WORK");
    EXPECT_EQ(CurDir(3), "C:\\DATA");
    // The three files named F.TXT have different texts, so these lines show that a bare name uses
    // D's \WORK, C: alone uses C's \DATA, and D:.. climbs from \WORK to D's root.
    EXPECT_EQ(Content("F.TXT"), "d work");
    EXPECT_EQ(Content("C:F.TXT"), "c data");       // C's own current directory
    EXPECT_EQ(Content("D:..\\F.TXT"), "d root");

    EXPECT_EQ(DosChDir(ToStr("C:DEEP")), DOS_OK);        // relative to C's directory
    EXPECT_EQ(DosGetDrive(), 3);
    EXPECT_EQ(CurDir(), "C:\\DATA\\DEEP");
    EXPECT_EQ(CurDir(4), "D:\\WORK");

    // A letter with nothing after it selects the drive without changing its directory. D is still
    // in \WORK from its earlier visit.
    EXPECT_EQ(DosChDir(ToStr("D:")), DOS_OK);            // just the drive
    EXPECT_EQ(DosGetDrive(), 4);
    EXPECT_EQ(CurDir(), "D:\\WORK");
    EXPECT_EQ(DosChDir(ToStr("\\")), DOS_OK);
    EXPECT_EQ(CurDir(), "D:\\");

    // Failures change nothing.
    const char* bad[] = {"C:\\NOPE", "C:\\DATA\\F.TXT", "", "Q:\\", "C:\\DA*"};
    // After each refusal the drive and both directories are compared with the values reached
    // above. C:\DA* would lead to C:\DATA if the change of directory expanded patterns.
    for (const char* p : bad) {
        EXPECT_NE(DosChDir(ToStr(p)), DOS_OK) << p;
        EXPECT_EQ(DosGetDrive(), 4) << p;
        EXPECT_EQ(CurDir(3), "C:\\DATA\\DEEP") << p;
        EXPECT_EQ(CurDir(4), "D:\\") << p;
    }
    EXPECT_EQ(DosChDir(ToStr("Q:\\")), DOS_INVALID_DRIVE);
    EXPECT_EQ(CurDir(17), "<error 15>");
    EXPECT_EQ(CurDir(27), "<error 15>");
}

// The host's working directory decides the first drive and directory: the drive whose tree holds
// it is chosen, the closest if several do, and the rest of the path becomes the DOS directory. If
// no drive holds it, the first drive in the table starts at its root.
TEST_F(Platform, TheStartingDriveAndDirectoryComeFromTheWorkingDirectory) {
    TempTree d;
    c.dir("DATA/SUB");
    c.dir("LongerName/X");
    c.dir("lower/inner");
    d.dir("WORK");
    const std::string cp = c.path(), dp = d.path();
    // Gives the first tree a second host path through a link in the other one. In the row with
    // LINK the working directory is spelled without the link, so the two match only once the link
    // has been resolved.
    symlink(cp.c_str(), (d / "LINK").c_str());
    struct Case {
        std::string drives, cwd, expected;
    } cases[] = {
        {"C=" + cp + ";D=" + dp, cp + "/DATA/SUB", "C:\\DATA\\SUB"},
        {"D=" + dp + ";C=" + cp, cp + "/DATA", "C:\\DATA"},     // not simply the first drive
        {"C=" + cp + ";D=" + dp, dp, "D:\\"},
        {"C=" + cp + ";D=" + dp, dp + "/WORK", "D:\\WORK"},
        {"C=" + cp + ";D=" + dp, "/", "C:\\"},                  // outside every drive
        {"D=" + dp + ";C=" + cp, "/", "D:\\"},
        {"C=" + cp, cp + "/LongerName/X", "C:\\"},                // below an invisible name
        {"C=" + cp, cp + "/lower/inner", "C:\\LOWER\\INNER"},
        {"C=" + cp + ";E=" + cp + "/DATA", cp + "/DATA/SUB", "E:\\SUB"},  // the closest drive
        {"C=" + cp + "//", cp + "/DATA", "C:\\DATA"},
        {"c=" + cp, cp + "/DATA", "C:\\DATA"},
        {"C=" + dp + "/LINK", cp + "/DATA", "C:\\DATA"},       // a drive given through a link
        {"", cp + "/DATA", "C:\\"},                             // no table: C is the directory
    };
    // The working directory is passed to Init as text, so the process itself does not change
    // directory. In the row for LongerName/X no valid DOS name leads to the directory, and the
    // drive starts at its root.
    for (auto& k : cases) {
        SCOPED_TRACE(k.drives + " in " + k.cwd);
        Init(k.drives, k.cwd);
        EXPECT_EQ(CurDir(), k.expected);
    }
    // CurDir alone could not tell which host directory stands behind C:\, so the mapping is
    // checked too: without a table, C:\SUB is SUB below the working directory.
    Init("", cp + "/DATA");
    EXPECT_EQ(HostPathOf("C:\\SUB"), cp + "/DATA/SUB");
}

// The refused tables cover a missing = or directory, a wrong or double letter, a path that does
// not begin with /, the same letter twice in either case, an empty entry between others, a leading
// blank and a lone separator.
TEST_F(Platform, AMalformedDriveTableIsRefusedWithOneLine) {
    const char* bad[] = {"C",        "C:",          "C=",          "C:/srv",    "1=/srv", "CC=/srv", "=/srv",
                         "C=srv/dos", "C=/a;C=/b", "C=/a;c=/b", "C=/a;;D", " C=/a", ";"};
    for (const char* table : bad) {
        std::string error;
        EXPECT_FALSE(HostInit(table, c.path(), {}, error)) << table;
        // The message has to name VARNEL_DRIVES and contain no line break, so it can be printed as
        // a single line.
        EXPECT_NE(error.find("VARNEL_DRIVES"), std::string::npos) << table;
        EXPECT_EQ(error.find('\n'), std::string::npos) << table;
    }
    std::string error;
    // An empty table makes C out of the working directory. With that empty as well, there is
    // nothing to make a drive from.
    EXPECT_FALSE(HostInit("", "", {}, error)) << "no table and no working directory";
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // One empty entry at the start or the end is accepted, unlike one in the middle. Letters may
    // be small, and A is a drive like the others.
    const char* good[] = {"C=/a;", ";C=/a", "c=/a;d=/b", "A=/media/floppy;C=/srv/dos/c"};
    for (const char* table : good) {
        std::string error;
        EXPECT_TRUE(HostInit(table, c.path(), {}, error)) << table << ": " << error;
    }
}

// The words go in through Init and come back through DosArg, numbered from 1. The division into
// host arguments does not survive: blanks, tabs and control characters separate words, wherever
// they stand.
TEST_F(Platform, TheCommandTailIsSplitAtBlanksAndControlCharacters) {
    // In the row with \x01 the literal is broken before F, because F would otherwise be read as
    // another hexadecimal digit. The control character then separates E from F.
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    } cases[] = {
        {{"X", "C", "C:\\RES"}, {"X", "C", "C:\\RES"}},
        {{"", "A", ""}, {"A"}},                  // empty arguments disappear
        {{"B C"}, {"B", "C"}},                   // a blank splits one argument
        {{"  D\tE\x01" "F  "}, {"D", "E", "F"}},
        {{}, {}},
        {{std::string(126, 'w')}, {std::string(126, 'w')}},  // all DOS's command tail holds
        {{"X", std::string(124, 'w')}, {"X", std::string(124, 'w')}},
    };
    for (auto& k : cases) {
        Init("C=" + c.path(), c.path(), k.words);
        // No row expects more than three words, so counting to 8 also shows that a number past the
        // last word gives an empty string.
        for (uint8_t n = 1; n <= 8; ++n) {
            Str w;
            DosArg(n, w);
            EXPECT_EQ(ToText(w), n <= k.expected.size() ? k.expected[n - 1] : "") << "word " << (int)n;
        }
        // Number 0 is tested apart from the loop, as it names no word and has to come back empty.
        Str w;
        DosArg(0, w);
        EXPECT_TRUE(w.empty());
    }
}

TEST_F(Platform, ACommandTailLongerThanDosAllowsIsRefusedWithOneLine) {
    // The limit is 126 characters for the whole tail. "X", a blank and 125 letters make 127 and
    // are refused; with 124 letters the tail is exactly 126 and is accepted in the test above.
    const std::vector<std::string> tooLong[] = {
        {std::string(127, 'w')},
        {"X", std::string(125, 'w')},  // the blank between the words counts
        {std::string(300, 'w')},
    };
    for (auto& words : tooLong) {
        std::string error;
        EXPECT_FALSE(HostInit(("C=" + c.path()).c_str(), c.path(), words, error));
        // The message has to state the limit itself, not merely that the tail is too long.
        EXPECT_NE(error.find("126"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// ------------------------------------------------------------------ names

TEST_F(Platform, OnlyValid83HostNamesAreVisibleAndTheOthersAreNeverTouched) {
    // Three entries can be seen from DOS: budget.wk3, NOEXT and sub. The other plain names each
    // break a rule: too many characters, a blank, a leading dot, a plus sign, a trailing dot.
    c.file("budget.wk3", "budget");
    c.file("NOEXT", "noext");
    c.dir("sub");
    c.file("LongFileName.txt", "long");
    c.file("with blank.txt", "blank");
    c.file(".hidden", "dot");
    c.file("A+B.TXT", "plus");
    c.file("TRAIL.", "trail");
    // These three links and the FIFO have names that DOS would accept, so it is the kind of entry
    // that keeps them out. They point at a file, at a directory and at nothing.
    symlink("budget.wk3", (c / "LINK.TXT").c_str());
    symlink("sub", (c / "LDIR").c_str());
    symlink("/nonexistent/target", (c / "DANGLE").c_str());
    mkfifo((c / "FIFO").c_str(), 0666);

    EXPECT_EQ(Names("C:\\*.*", 63), (std::vector<std::string>{"BUDGET.WK3", "NOEXT", "SUB"}));
    // Without a dot in the pattern only names without an extension fit, so BUDGET.WK3 drops out.
    EXPECT_EQ(Names("C:\\*", 63), (std::vector<std::string>{"NOEXT", "SUB"}));
    EXPECT_EQ(Content("c:\\Budget.Wk3"), "budget");

    // Not matched...
    const char* invisible[] = {"C:\\LINK.TXT", "C:\\LDIR", "C:\\DANGLE", "C:\\FIFO", "C:\\LongFileName.txt",
                               "C:\\TRAIL"};
    // Searching, reading attributes and opening must agree that the entry is not there. The search
    // says so with DOS_NO_MORE_FILES, the other two with DOS_FILE_NOT_FOUND.
    for (const char* p : invisible) {
        uint16_t err = 0;
        EXPECT_TRUE(Names(p, 63, &err).empty()) << p;
        EXPECT_EQ(err, DOS_NO_MORE_FILES) << p;
        uint8_t attr;
        EXPECT_EQ(DosGetAttr(ToStr(p), attr), DOS_FILE_NOT_FOUND) << p;
        EXPECT_EQ(OpenClose(p, OPEN_READ), DOS_FILE_NOT_FOUND) << p;
    }
    // Used as a directory, the link is a missing path, although the directory it points to exists
    // and is visible as SUB.
    EXPECT_EQ(DosChDir(ToStr("C:\\LDIR")), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(Content("C:\\LDIR\\X"), "<error 3>");
    // A search is never led through a link either, and finds its way into
    // a directory whose host name is not in capitals.
    c.file("sub/IN.TXT", "in");
    FindState through;
    EXPECT_EQ(DosFindFirst(ToStr("C:\\LDIR\\*.*"), 63, through), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(Names("C:\\SUB\\*.TXT", 63), (std::vector<std::string>{"IN.TXT"}));

    // ...and not touched.
    EXPECT_EQ(DosDelete(ToStr("C:\\LINK.TXT")), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(DosDelete(ToStr("C:\\FIFO")), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\LINK.TXT"), 33), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(DosRmDir(ToStr("C:\\LDIR")), DOS_PATH_NOT_FOUND);
    FileHandle h;
    // For creating, an entry that cannot be seen still occupies its name. Lookups answer that
    // nothing is there, but a new file, a new directory or a rename onto the name is denied, since
    // the host name is taken.
    EXPECT_EQ(DosCreate(ToStr("C:\\LINK.TXT"), h), DOS_ACCESS_DENIED);   // never through a link
    EXPECT_EQ(DosCreate(ToStr("C:\\DANGLE"), h), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosMkDir(ToStr("C:\\LDIR")), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosRename(ToStr("C:\\NOEXT"), ToStr("C:\\LINK.TXT")), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosRename(ToStr("C:\\NOEXT"), ToStr("C:\\FIFO")), DOS_ACCESS_DENIED);
    // LINK.TXT points to budget.wk3. Had the DosSetAttr with 33 or the creation gone through the
    // link, its write bit or its text would be lost.
    EXPECT_EQ(c.read("budget.wk3"), "budget");
    EXPECT_TRUE(OwnerWritable(c / "budget.wk3"));
    EXPECT_EQ(c.read("NOEXT"), "noext");
    // The whole top level is compared, so both a lost and an added entry would be noticed. The
    // names stand in byte order, capitals before small letters.
    EXPECT_EQ(c.list(), (std::vector<std::string>{".hidden", "A+B.TXT", "DANGLE", "FIFO", "LDIR", "LINK.TXT",
                                                  "LongFileName.txt", "NOEXT", "TRAIL.", "budget.wk3", "sub",
                                                  "with blank.txt"}));
}

// At most eight characters stay before the dot and three after it: VeryLongName.Text becomes
// VERYLONG.TEX and LongDirectoryName becomes LONGDIRE. A dot with nothing behind it falls away, so
// dotted. is stored as DOTTED.
TEST_F(Platform, NewNamesAreUpperCaseAndCutTo83) {
    EXPECT_EQ(WriteDos("C:\\newfile.txt", "n"), DOS_OK);
    EXPECT_EQ(WriteDos("C:\\VeryLongName.Text", "l"), DOS_OK);
    EXPECT_EQ(WriteDos("C:\\dotted.", "d"), DOS_OK);
    EXPECT_EQ(DosMkDir(ToStr("C:\\newdir")), DOS_OK);
    EXPECT_EQ(DosMkDir(ToStr("C:\\LongDirectoryName")), DOS_OK);
    EXPECT_EQ(c.list(), (std::vector<std::string>{"DOTTED", "LONGDIRE", "NEWDIR", "NEWFILE.TXT", "VERYLONG.TEX"}));
    EXPECT_EQ(Content("C:\\VERYLONG.TEX"), "l");
    EXPECT_EQ(Content("C:\\VeryLongName.Textual"), "l");  // typed long again: the same file

    // Names DOS refuses are not created.
    const char* refused[] = {"C:\\A*B.TXT", "C:\\A?.TXT", "C:\\A+B.TXT", "C:\\A B", "C:\\A.B.C",
                             "C:\\A|B", "C:\\A<B", "C:\\A=B", "C:\\A;B", "C:\\A,B", "C:\\[A]", "C:\\A\"B"};
    // A new name can arise by creating, by mkdir and by renaming, so each refused name is tried in
    // all three ways. The test asks only for some error, as the number may depend on the service.
    for (const char* p : refused) {
        FileHandle h;
        EXPECT_NE(DosCreate(ToStr(p), h), DOS_OK) << p;
        EXPECT_NE(DosMkDir(ToStr(p)), DOS_OK) << p;
        EXPECT_NE(DosRename(ToStr("C:\\DOTTED"), ToStr(p)), DOS_OK) << p;
    }
    // The same list as before the loop: no refused name was made in a shortened form, and DOTTED
    // was not moved.
    EXPECT_EQ(c.list(), (std::vector<std::string>{"DOTTED", "LONGDIRE", "NEWDIR", "NEWFILE.TXT", "VERYLONG.TEX"}));
}

// In byte order REPORT.TXT comes before Report.txt and that before report.txt. All three read as
// the same DOS name, so only the first is visible, and deleting it uncovers the next.
TEST_F(Platform, OfHostNamesDifferingOnlyInCaseTheFirstInByteOrderIsTheVisibleOne) {
    c.file("DIR/report.txt", "lower");
    c.file("DIR/Report.txt", "mixed");
    c.file("DIR/REPORT.TXT", "upper");
    EXPECT_EQ(Names("C:\\DIR\\*.*", 32), std::vector<std::string>{"REPORT.TXT"});
    EXPECT_EQ(Content("C:\\DIR\\report.txt"), "upper");
    EXPECT_EQ(DosDelete(ToStr("C:\\DIR\\REPORT.TXT")), DOS_OK);
    EXPECT_FALSE(c.exists("DIR/REPORT.TXT"));
    // After the deletion the DOS name is still listed, now for the file with the text "mixed". A
    // program therefore sees the name again right after deleting it.
    EXPECT_EQ(Names("C:\\DIR\\*.*", 32), std::vector<std::string>{"REPORT.TXT"});
    EXPECT_EQ(Content("C:\\DIR\\REPORT.TXT"), "mixed");
    EXPECT_EQ(Names("C:\\DIR\\REPORT.TXT", 32), std::vector<std::string>{"REPORT.TXT"});
    EXPECT_EQ(DosDelete(ToStr("C:\\DIR\\REPORT.TXT")), DOS_OK);
    EXPECT_EQ(c.list("DIR"), std::vector<std::string>{"report.txt"});
    EXPECT_EQ(Content("C:\\DIR\\REPORT.TXT"), "lower");
    // By now report.txt is the last of the three, so once it is renamed nothing is left that
    // answers to REPORT.TXT.
    EXPECT_EQ(DosRename(ToStr("C:\\DIR\\REPORT.TXT"), ToStr("C:\\DIR\\FINAL.TXT")), DOS_OK);
    EXPECT_EQ(Content("C:\\DIR\\REPORT.TXT"), "<error 2>");
    EXPECT_EQ(Content("C:\\DIR\\FINAL.TXT"), "lower");

    // A file and a directory: the same rule, whatever their kinds.
    c.dir("MIX/data");
    c.file("MIX/Data", "file");
    // Two dots and one DATA make three entries. Data precedes data in byte order, so the file is
    // the visible one and the directory is hidden behind it.
    auto found = FindAll("C:\\MIX\\*.*", 16);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2].name, "DATA");
    EXPECT_EQ(found[2].attr, ATTR_ARCHIVE);
    EXPECT_EQ(Content("C:\\MIX\\DATA"), "file");
    // The directory data cannot be entered, as its DOS name now belongs to a file; the change
    // fails in the same way as for a missing path.
    EXPECT_EQ(DosChDir(ToStr("C:\\MIX\\DATA")), DOS_PATH_NOT_FOUND);
}

// Asks about names first, changes the directory on the host behind the layer's back and asks
// again. Answers kept from the first round must not be given in the second.
TEST_F(Platform, LookupsFollowChangesMadeBesideTheProgram) {
    c.file("low/old.txt", "old");
    // Dates the directory far back, so the changes below give it a clearly different modification
    // time however quickly the test runs.
    c.mtime("low", 2000, 1, 1, 12, 0, 0);
    // One miss and one hit before the change. Afterwards each is reversed, so a remembered answer
    // of either sort would fail.
    EXPECT_EQ(Content("C:\\LOW\\NEW.TXT"), "<error 2>");
    EXPECT_EQ(Content("C:\\LOW\\OLD.TXT"), "old");
    c.file("low/new.txt", "new");              // another program at work
    ASSERT_EQ(unlink((c / "low/old.txt").c_str()), 0);
    EXPECT_EQ(Content("C:\\LOW\\NEW.TXT"), "new");
    EXPECT_EQ(Content("C:\\LOW\\OLD.TXT"), "<error 2>");
    EXPECT_EQ(Names("C:\\LOW\\*.*", 32), std::vector<std::string>{"NEW.TXT"});
}

// ------------------------------------------------------------------ finds

TEST_F(Platform, FindsReturnAscendingDosNamesWithDotsFirstInSubdirectories) {
    // By host bytes the order would be ALPHA.TXT, SUBB, aaa, mid, zeta.txt. The expected lists
    // begin with AAA and put MID before SUBB, so sorting has to follow the conversion to capitals.
    c.file("DIR/zeta.txt", "zz");
    c.file("DIR/ALPHA.TXT", "aaaa");
    c.file("DIR/mid", "");
    c.dir("DIR/SUBB");
    c.dir("DIR/aaa");
    c.file("TOP.TXT");
    typedef std::vector<std::string> V;
    // Masks 16 and 55 give the same list because nothing here is hidden or system. Without 16 the
    // dots vanish together with the directories, and an empty subdirectory then yields nothing at
    // all.
    struct Case {
        const char* pattern;
        uint8_t mask;
        V expected;
    } cases[] = {
        {"C:\\DIR\\*.*", 16, {".", "..", "AAA", "ALPHA.TXT", "MID", "SUBB", "ZETA.TXT"}},
        {"C:\\DIR\\*.*", 55, {".", "..", "AAA", "ALPHA.TXT", "MID", "SUBB", "ZETA.TXT"}},
        {"C:\\DIR\\*.*", 32, {"ALPHA.TXT", "MID", "ZETA.TXT"}},  // no directories, no dots
        {"C:\\DIR\\*.*", 0, {"ALPHA.TXT", "MID", "ZETA.TXT"}},
        {"C:\\DIR\\*", 16, {".", "..", "AAA", "MID", "SUBB"}},
        {"C:\\DIR\\*.", 16, {".", "..", "AAA", "MID", "SUBB"}},
        {"C:\\DIR\\*.TXT", 16, {"ALPHA.TXT", "ZETA.TXT"}},       // the dots do not match
        {"C:\\DIR\\A*.*", 16, {"AAA", "ALPHA.TXT"}},
        {"C:\\DIR\\alpha.txt", 32, {"ALPHA.TXT"}},
        {"C:\\DIR\\SUBB", 16, {"SUBB"}},
        {"C:\\DIR\\SUBB", 32, {}},                                // a directory needs 16
        {"C:\\DIR\\SUBB\\*.*", 16, {".", ".."}},
        {"C:\\DIR\\SUBB\\*.*", 32, {}},
        {"C:\\*.*", 16, {"DIR", "TOP.TXT"}},                      // a root has no dots
        {"\\*.*", 63, {"DIR", "TOP.TXT"}},
    };
    for (auto& k : cases) {
        uint16_t err = 0;
        EXPECT_EQ(Names(k.pattern, k.mask, &err), k.expected) << k.pattern << " mask " << (int)k.mask;
        // A search that matches nothing fails in its first call; rows with an empty list therefore
        // expect the error and the others DOS_OK.
        EXPECT_EQ(err, k.expected.empty() ? DOS_NO_MORE_FILES : DOS_OK) << k.pattern;
    }
    auto all = FindAll("C:\\DIR\\*.*", 16);
    // Seven entries are needed before the indexing below: two dots, two directories and three
    // files.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].attr, ATTR_DIRECTORY);
    EXPECT_EQ(all[1].attr, ATTR_DIRECTORY);
    EXPECT_EQ(all[2].attr, ATTR_DIRECTORY);
    EXPECT_EQ(all[3].attr, ATTR_ARCHIVE);
    EXPECT_EQ(all[3].size, 4u);
    EXPECT_EQ(all[6].size, 2u);
}

// Nests two searches in one directory, then copies, zeroes and reuses a state. What is tested
// throughout is that the position belongs to the state handed in.
TEST_F(Platform, SearchesAreIndependentOfOneAnother) {
    for (const char* n : {"A", "B", "C", "D"}) c.file(std::string("DIR/") + n + ".TXT");
    FindState outer, inner;
    std::vector<std::string> seen;
    ASSERT_EQ(DosFindFirst(ToStr("C:\\DIR\\*.TXT"), 32, outer), DOS_OK);
    do {
        std::string pairs = outer.name;
        ASSERT_EQ(DosFindFirst(ToStr("C:\\DIR\\*.TXT"), 32, inner), DOS_OK);
        // The first match is counted before the loop, so the loop itself adds three.
        int n = 1;
        while (DosFindNext(inner) == DOS_OK) ++n;
        EXPECT_EQ(n, 4);
        seen.push_back(pairs);
    } while (DosFindNext(outer) == DOS_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    EXPECT_EQ(DosFindNext(outer), DOS_NO_MORE_FILES);  // stays at the end
    EXPECT_EQ(DosFindNext(outer), DOS_NO_MORE_FILES);

    // A copy of a search state goes on by itself, as a copy of the DOS
    // transfer area does.
    FindState a;
    ASSERT_EQ(DosFindFirst(ToStr("C:\\DIR\\*.TXT"), 32, a), DOS_OK);
    ASSERT_EQ(DosFindNext(a), DOS_OK);
    // Taken while a stands at B.TXT. The copy moves first and a follows, and both arrive at C.TXT.
    FindState b = a;
    ASSERT_EQ(DosFindNext(b), DOS_OK);
    EXPECT_STREQ(b.name, "C.TXT");
    ASSERT_EQ(DosFindNext(a), DOS_OK);
    EXPECT_STREQ(a.name, "C.TXT");

    // A state that never started a search finds nothing.
    FindState fresh;
    // Zero bytes must read as no search begun. Left uninitialised, the state would hold arbitrary
    // values and the outcome could not be foretold.
    memset(&fresh, 0, sizeof fresh);
    EXPECT_EQ(DosFindNext(fresh), DOS_NO_MORE_FILES);

    // Starting again on a used state starts afresh.
    ASSERT_EQ(DosFindFirst(ToStr("C:\\DIR\\C*.*"), 32, a), DOS_OK);
    EXPECT_STREQ(a.name, "C.TXT");
    // D.TXT was still ahead in the search this state held before. The new pattern C*.* must have
    // replaced it completely.
    EXPECT_EQ(DosFindNext(a), DOS_NO_MORE_FILES);
}

TEST_F(Platform, AttributeMasksSelectEntriesByTheirHiddenSystemAndDirectoryBits) {
    c.file("M/PLAIN");
    c.file("M/RO");
    // Read-only is set by a different helper than the hidden and system bits. It does not
    // influence the selection: RO is listed even with mask 0.
    c.readOnly("M/RO");
    c.file("M/HID");
    c.dosattr("M/HID", 0x2);
    c.file("M/SYS");
    c.dosattr("M/SYS", 0x4);
    c.file("M/HIDSYS");
    c.dosattr("M/HIDSYS", 0x6);
    c.file("M/ARCH");
    c.dosattr("M/ARCH", 0x20);
    c.dir("M/DIR");
    c.dir("M/HDIR");
    // HDIR is hidden as well as a directory, so mask 16 passes it over and it takes 16 and 2
    // together to list it.
    c.dosattr("M/HDIR", 0x2);
    typedef std::vector<std::string> V;
    struct Case {
        uint8_t mask;
        V expected;
    } cases[] = {
        {0, {"ARCH", "PLAIN", "RO"}},
        {32, {"ARCH", "PLAIN", "RO"}},
        {33, {"ARCH", "PLAIN", "RO"}},
        {2, {"ARCH", "HID", "PLAIN", "RO"}},
        {16, {".", "..", "ARCH", "DIR", "PLAIN", "RO"}},
        {35, {"ARCH", "HID", "PLAIN", "RO"}},
        {55, {".", "..", "ARCH", "DIR", "HDIR", "HID", "HIDSYS", "PLAIN", "RO", "SYS"}},
        {63, {".", "..", "ARCH", "DIR", "HDIR", "HID", "HIDSYS", "PLAIN", "RO", "SYS"}},
        {8, {}},  // labels only: the host has none
    };
    // Masks 55 and 63 differ by the label bit 8, which adds nothing to the other entries. Mask 8
    // alone selects labels and leaves out even the plain files.
    for (auto& k : cases) EXPECT_EQ(Names("C:\\M\\*", k.mask), k.expected) << "mask " << (int)k.mask;
}

// ------------------------------------------------------------- attributes

TEST_F(Platform, AttributesComeFromTheOwnerWriteBitAndUserDosattrib) {
    // Two sources are combined. The owner's write bit gives read-only 1, and the stored value
    // gives hidden 2, system 4 and archive 32. A file without a usable value counts as archive, so
    // RO is 32+1=33, while HID with 0x2 stored is just 2. Directories add 16.
    c.file("PLAIN");
    c.dir("DIR");
    c.file("RO");
    c.readOnly("RO");
    c.file("HID");
    c.dosattr("HID", 0x2);
    c.file("HIDARCH");
    c.dosattr("HIDARCH", 0x22);
    c.file("HIDSYS");
    c.dosattr("HIDSYS", 0x6);
    c.file("ROHID");
    c.dosattr("ROHID", 0x3);  // a stored read-only bit counts for nothing: the mode decides
    c.dir("HDIR");
    c.dosattr("HDIR", 0x12);
    c.file("JUNK");
    // A value that cannot be understood is treated as if there were none: the file reads as 32.
    SetRawAttr(c / "JUNK", "junk");
    // Samba's own binary form: an empty text, the version twice, the valid
    // fields and the attribute word.
    auto samba = [](uint16_t version, uint32_t valid, uint32_t attr, const std::string& hex) {
        std::string v = hex;
        // The text ends with a zero byte, and a second one fills up to an even length. The empty
        // text thus takes 2 bytes, while "0x2" with its zero byte has 4 and needs no filling.
        v += '\0';
        if (v.size() % 2) v += '\0';
        // Appends the low n bytes of x, the lowest first: le(0x22, 4) gives the bytes 22 00 00 00.
        auto le = [&v](uint64_t x, int n) {
            for (int i = 0; i < n; ++i) v += (char)((x >> (8 * i)) & 0xFF);
        };
        le(version, 2);
        le(version, 4);
        le(valid, 4);
        le(attr, 4);
        le(0x01D0000000000000ull, 8);
        // Version 4 has one more 8-byte field than 3 and 5 have, so a reader has to go by the
        // version to know the length.
        if (version == 4) le(0x01D0000000000000ull, 8);
        return v;
    };
    c.file("SAMBA5");
    SetRawAttr(c / "SAMBA5", samba(5, 1, 0x22, ""));
    c.file("SAMBA4");
    SetRawAttr(c / "SAMBA4", samba(4, 1, 0x06, ""));
    c.file("SAMBAHEX");
    SetRawAttr(c / "SAMBAHEX", samba(3, 1, 0x02, "0x2"));
    c.file("SAMBANOA");
    SetRawAttr(c / "SAMBANOA", samba(5, 0x10, 0x02, ""));  // the attribute word is not valid
    struct Case {
        const char* name;
        uint8_t attr;
    } cases[] = {
        {"PLAIN", 32}, {"DIR", 16},    {"RO", 33},       {"HID", 2},        {"HIDARCH", 34},
        {"HIDSYS", 6}, {"ROHID", 2},   {"HDIR", 18},     {"JUNK", 32},      {"SAMBA5", 34},
        {"SAMBA4", 6}, {"SAMBAHEX", 2}, {"SAMBANOA", 32},
    };
    for (auto& k : cases) {
        // 0xFF is not expected in any row, so an attribute the call failed to set would be
        // noticed.
        uint8_t attr = 0xFF;
        EXPECT_EQ(DosGetAttr(ToStr(std::string("C:\\") + k.name), attr), DOS_OK) << k.name;
        EXPECT_EQ(attr, k.attr) << k.name;
        // The same entry is also looked up by a search with its exact name. Mask 63 lets hidden,
        // system and directory entries through, and the attribute must agree with the one from
        // DosGetAttr.
        auto found = FindAll(std::string("C:\\") + k.name, 63);
        ASSERT_EQ(found.size(), 1u) << k.name;
        EXPECT_EQ(found[0].attr, k.attr) << k.name;
    }
}

// The value set is split between two places: bit 1 goes to the mode and the rest to the text.
// Setting 39 (32+4+2+1) clears the write bit and stores 0x26. A file gets a text even for 0, while
// a directory with nothing beyond 16 has none.
TEST_F(Platform, SettingAttributesWritesTheModeAndTheHexForm) {
    struct Case {
        const char* what;
        bool dir;
        int storedBefore;  // user.DOSATTRIB set up through the host, -1 none
        bool readOnlyBefore;
        uint8_t set;
        uint8_t after;
        const char* stored;
    } cases[] = {
        {"read-only", false, -1, false, 33, 33, "0x20"},  // archive, as DOS keeps it
        {"back to ordinary", false, 0x22, true, 32, 32, "0x20"},  // writable, hidden gone
        {"hidden", false, -1, false, 2, 2, "0x2"},
        {"hidden with archive", false, -1, false, 34, 34, "0x22"},
        {"everything", false, -1, false, 39, 39, "0x26"},
        {"nothing", false, 0x22, false, 0, 0, "0x0"},
        {"a directory", true, -1, false, 16, 16, "<none>"},
        {"a hidden directory", true, -1, false, 18, 18, "0x2"},
        {"a directory made ordinary", true, 0x2, false, 16, 16, "<none>"},
    };
    int i = 0;
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each row gets an entry of its own, E0, E1 and so on, so no row inherits a value or a
        // mode from another.
        std::string name = "E" + std::to_string(i++);
        if (k.dir) {
            c.dir(name);
        } else {
            c.file(name, "content");
        }
        if (k.storedBefore >= 0) c.dosattr(name, (unsigned)k.storedBefore);
        if (k.readOnlyBefore) c.readOnly(name);
        EXPECT_EQ(DosSetAttr(ToStr("C:\\" + name), k.set), DOS_OK);
        uint8_t attr = 0xFF;
        EXPECT_EQ(DosGetAttr(ToStr("C:\\" + name), attr), DOS_OK);
        EXPECT_EQ(attr, k.after);
        EXPECT_EQ(StoredAttr(c / name), k.stored);
        // The write bit must follow the read-only bit of the result in both directions. The row
        // that starts read-only and sets 32 gets it back.
        EXPECT_EQ(OwnerWritable(c / name), !(k.after & 1));
        if (!k.dir) {
            EXPECT_EQ(c.read(name), "content");
        }
    }
    c.file("F");
    // 48 is 32+16 and 40 is 32+8. The directory and label bits cannot be given to a file, and the
    // whole request is refused, not just the extra bit.
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F"), 48), DOS_ACCESS_DENIED);   // a file cannot become a directory
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F"), 40), DOS_ACCESS_DENIED);   // nor a label
    EXPECT_EQ(DosSetAttr(ToStr("C:\\"), 32), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\NOPE"), 32), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\NODIR\\F"), 32), DOS_PATH_NOT_FOUND);
    // The refused requests must not have stored even the part that would have been allowed.
    EXPECT_EQ(StoredAttr(c / "F"), "<none>");
}

// The host lets a user attribute be written only by someone who may write the file, and changing
// the mode takes ownership. Root is bound by neither, so the steps run as user 65534, including
// the awkward one of adding hidden when the write bit is already off.
TEST_F(Platform, TheOwnerOfAFileCanChangeItsAttributesWithoutBeingRoot) {
    // Opens the tree to everyone, so that the owner of OWN.TXT can later delete it. Deleting
    // depends on the directory's permissions, not on those of the file.
    chmod(c.path().c_str(), 0777);
    c.file("OWN.TXT", "mine");
    c.file("ROOTS.TXT", "root's");
    chown((c / "OWN.TXT").c_str(), 65534, 65534);
    chmod((c / "OWN.TXT").c_str(), 0644);

    // The DOS error returned in the child arrives here as its exit status. The effect on the file
    // is then examined from the parent.
    EXPECT_EQ(AsNobody([] { return DosSetAttr(ToStr("C:\\OWN.TXT"), 1); }), DOS_OK);
    EXPECT_FALSE(OwnerWritable(c / "OWN.TXT"));
    // Hidden added to a file that is already read-only.
    EXPECT_EQ(AsNobody([] { return DosSetAttr(ToStr("C:\\OWN.TXT"), 3); }), DOS_OK);
    // 3 is hidden plus read-only. Only hidden goes into the text, while read-only stays in the
    // mode.
    EXPECT_EQ(StoredAttr(c / "OWN.TXT"), "0x2");
    EXPECT_FALSE(OwnerWritable(c / "OWN.TXT"));
    // And cleared again before a deletion, as the commands do.
    EXPECT_EQ(AsNobody([] { return DosSetAttr(ToStr("C:\\OWN.TXT"), 32); }), DOS_OK);
    EXPECT_EQ(StoredAttr(c / "OWN.TXT"), "0x20");
    EXPECT_TRUE(OwnerWritable(c / "OWN.TXT"));
    EXPECT_EQ(AsNobody([] { return DosDelete(ToStr("C:\\OWN.TXT")); }), DOS_OK);
    EXPECT_FALSE(c.exists("OWN.TXT"));

    // Someone else's file: the host refuses, and that is access denied.
    EXPECT_EQ(AsNobody([] { return DosSetAttr(ToStr("C:\\ROOTS.TXT"), 33); }), DOS_ACCESS_DENIED);
    EXPECT_EQ(AsNobody([] { return DosSetAttr(ToStr("C:\\ROOTS.TXT"), 34); }), DOS_ACCESS_DENIED);
    EXPECT_TRUE(OwnerWritable(c / "ROOTS.TXT"));
    EXPECT_EQ(StoredAttr(c / "ROOTS.TXT"), "<none>");
    // Now others may no longer change the directory. Under the earlier 0777 the host would have
    // let them delete ROOTS.TXT although it is not theirs.
    chmod(c.path().c_str(), 0755);
    EXPECT_EQ(AsNobody([] { return DosDelete(ToStr("C:\\ROOTS.TXT")); }), DOS_ACCESS_DENIED);
    EXPECT_EQ(AsNobody([] {
                  FileHandle h;
                  return DosCreate(ToStr("C:\\NEW.TXT"), h);
              }),
              DOS_ACCESS_DENIED);
    // The text is read after all the refused calls, to show that the file was neither removed nor
    // emptied.
    EXPECT_EQ(c.read("ROOTS.TXT"), "root's");
}

// ramfs keeps no user attributes, so hidden and system have nowhere to be stored. Read-only lives
// in the mode and goes on working.
TEST_F(Platform, WithoutUserExtendedAttributesHiddenAndSystemCannotBeSet) {
    Mount m(c / "ram", "ramfs", "");
    if (!m.ok) GTEST_SKIP() << "cannot mount ramfs here";
    Init("C=" + m.dir, m.dir);
    // Creating succeeds although the archive bit cannot be stored; a file without a value reads as
    // archive anyway.
    ASSERT_EQ(WriteDos("C:\\F.TXT", "x"), DOS_OK);
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\F.TXT"), attr), DOS_OK);
    EXPECT_EQ(attr, 32);
    // 34 is archive plus hidden and 36 archive plus system. Both are refused, so the caller is not
    // told of a success that left the bit out.
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F.TXT"), 34), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F.TXT"), 36), DOS_ACCESS_DENIED);
    // 33 needs only the write bit and the archive bit, and the latter is already what a file
    // without a value shows.
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F.TXT"), 33), DOS_OK);
    EXPECT_EQ(DosGetAttr(ToStr("C:\\F.TXT"), attr), DOS_OK);
    EXPECT_EQ(attr, 33);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F.TXT"), 32), DOS_OK);
    EXPECT_EQ(DosGetAttr(ToStr("C:\\F.TXT"), attr), DOS_OK);
    EXPECT_EQ(attr, 32);
    EXPECT_EQ(Names("C:\\*.*", 32), std::vector<std::string>{"F.TXT"});
}

// Samba keeps read-only in the attribute word of its binary value and
// leaves the mode alone; that file is read-only here too, for root as
// well. Setting 32 clears the word's read-only, hidden and system bits and
// sets archive, and keeps everything else of the value (its version, its
// flags, its creation time).
TEST_F(Platform, SambaBinaryValuesKeepReadOnlyAndSettingAttributesKeepsTheRestOfThem) {
    // The host does not stop root from writing these files, so the refusals below must come from
    // the layer.
    ASSERT_EQ(getuid(), 0u);
    // Of the word, the bits 0x27 count as DOS attributes: read-only 1, hidden 2, system 4 and
    // archive 0x20. So 0x23 reads as 35, 0x27 as 39, and 0x81 as 1.
    struct Case {
        unsigned version;
        uint32_t word;
        uint8_t attr;
    } cases[] = {
        {3, 0x21, 33}, {4, 0x01, 1}, {5, 0x23, 35}, {5, 0x27, 39}, {5, 0x81, 1},  // 0x80: Samba's "normal"
    };
    for (auto& k : cases) {
        SCOPED_TRACE("version " + std::to_string(k.version) + " word " + std::to_string(k.word));
        c.file("SAMBA.WK3", "keep");
        const std::string value = SambaDosAttrib(k.version, k.word);
        c.rawattr("SAMBA.WK3", value);
        // The write bit has to be on, or read-only could come from the mode and the test would say
        // nothing about the word.
        ASSERT_TRUE(OwnerWritable(c / "SAMBA.WK3"));
        uint8_t attr = 0;
        EXPECT_EQ(DosGetAttr(ToStr("C:\\SAMBA.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, k.attr);
        // Mask 39 is 32+4+2+1, so the rows with hidden or system set are found as well.
        auto found = FindAll("C:\\*.WK3", 39);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].attr, k.attr);
        FileHandle h;
        EXPECT_EQ(DosDelete(ToStr("C:\\SAMBA.WK3")), DOS_ACCESS_DENIED);
        EXPECT_EQ(DosCreate(ToStr("C:\\SAMBA.WK3"), h), DOS_ACCESS_DENIED);
        EXPECT_EQ(OpenClose("C:\\SAMBA.WK3", OPEN_WRITE), DOS_ACCESS_DENIED);
        EXPECT_EQ(OpenClose("C:\\SAMBA.WK3", OPEN_READWRITE), DOS_ACCESS_DENIED);
        EXPECT_EQ(Content("C:\\SAMBA.WK3"), "keep");
        // Compared byte for byte: none of the refused calls may have rewritten the value.
        EXPECT_EQ(c.rawattr("SAMBA.WK3"), value);

        EXPECT_EQ(DosSetAttr(ToStr("C:\\SAMBA.WK3"), 32), DOS_OK);
        EXPECT_EQ(DosGetAttr(ToStr("C:\\SAMBA.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, 32);
        // Clears the four DOS bits and sets archive: 0x27 becomes 0x20, and 0x81 becomes 0x80 and
        // then 0xA0. The version is unchanged.
        EXPECT_EQ(c.rawattr("SAMBA.WK3"), SambaDosAttrib(k.version, (k.word & ~0x27u) | 0x20));
        EXPECT_TRUE(OwnerWritable(c / "SAMBA.WK3"));
        // Read-only set from here goes into the word as well, for Samba to see.
        EXPECT_EQ(DosSetAttr(ToStr("C:\\SAMBA.WK3"), 35), DOS_OK);
        // 35 is 0x23. Here read-only is kept in both places: in the word, and in the mode as the
        // next line shows.
        EXPECT_EQ(c.rawattr("SAMBA.WK3"), SambaDosAttrib(k.version, (k.word & ~0x27u) | 0x23));
        EXPECT_FALSE(OwnerWritable(c / "SAMBA.WK3"));
        // Takes read-only out of the word and the mode again; otherwise the deletion below would
        // be refused.
        EXPECT_EQ(DosSetAttr(ToStr("C:\\SAMBA.WK3"), 32), DOS_OK);
        EXPECT_EQ(DosDelete(ToStr("C:\\SAMBA.WK3")), DOS_OK);
        EXPECT_TRUE(c.list().empty());
    }
    // A value whose word Samba has not set: setting 32 sets the word and
    // says so in the flags; the creation time stays.
    c.file("NOWORD");
    // The flags 0x10 lack the bit 1 that marks the word as valid. The read-only bit in the word
    // must therefore be ignored, and the deletion below succeeds.
    c.rawattr("NOWORD", SambaDosAttrib(5, 0x01, 0x10));
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\NOWORD"), attr), DOS_OK);
    EXPECT_EQ(attr, 32);  // no valid word: an ordinary file
    EXPECT_EQ(DosDelete(ToStr("C:\\NOWORD")), DOS_OK);
    // Built anew because the deletion took the file away. This time the attributes are set on it.
    c.file("NOWORD");
    c.rawattr("NOWORD", SambaDosAttrib(5, 0x01, 0x10));
    EXPECT_EQ(DosSetAttr(ToStr("C:\\NOWORD"), 34), DOS_OK);
    // 34 is stored as the word 0x22, and the flags grow from 0x10 to 0x11, since the word is valid
    // from now on. The read-only bit that was in the unused word does not come back.
    EXPECT_EQ(c.rawattr("NOWORD"), SambaDosAttrib(5, 0x22, 0x11));
    // A Samba directory made ordinary keeps its value too.
    c.dir("SDIR");
    c.rawattr("SDIR", SambaDosAttrib(4, 0x12));
    EXPECT_EQ(DosGetAttr(ToStr("C:\\SDIR"), attr), DOS_OK);
    EXPECT_EQ(attr, 18);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\SDIR"), 16), DOS_OK);
    // 0x12 is directory plus hidden; without hidden 0x10 remains. Unlike a hex text, which is
    // removed when a directory becomes ordinary, the binary value stays.
    EXPECT_EQ(c.rawattr("SDIR"), SambaDosAttrib(4, 0x10));
}

// A file created, or created over, carries the archive bit as DOS gives
// it: in a Samba binary value its word alone changes, anything else
// becomes the hex text.
TEST_F(Platform, ACreatedFileCarriesTheArchiveBit) {
    // In the version 3 row the word goes from 0x80 to 0xA0 while the text "0x80" in front stays as
    // it was. In the version 4 row the flags change from 0x10 to 0x11 because the word becomes
    // valid.
    struct Case {
        const char* what;
        std::string before;  // "" none
        std::string after;
    } cases[] = {
        {"a new file", "", "0x20"},
        {"over a hidden file", "0x2", "0x20"},
        {"over an unknown value", "junk", "0x20"},
        {"over a Samba hidden system file", SambaDosAttrib(5, 0x26), SambaDosAttrib(5, 0x20)},
        {"over a Samba version 3 value", SambaDosAttrib(3, 0x80, 0x11, "0x80"), SambaDosAttrib(3, 0xA0, 0x11, "0x80")},
        {"over a Samba version 4 value without a word", SambaDosAttrib(4, 0, 0x10), SambaDosAttrib(4, 0x20, 0x11)},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        // An empty before means that no file is made, so the first row creates a file that was not
        // there.
        if (!k.before.empty()) {
            c.file("NEW.WK3", "old");
            c.rawattr("NEW.WK3", k.before);
        }
        EXPECT_EQ(WriteDos("C:\\NEW.WK3", "new"), DOS_OK);
        EXPECT_EQ(c.read("NEW.WK3"), "new");
        EXPECT_EQ(c.rawattr("NEW.WK3"), k.after);
        uint8_t attr = 0;
        EXPECT_EQ(DosGetAttr(ToStr("C:\\NEW.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, 32);
        // Frees the name for the next row. ASSERT stops the test here, as later rows would
        // otherwise start from a leftover file.
        ASSERT_EQ(DosDelete(ToStr("C:\\NEW.WK3")), DOS_OK);
    }
}

// The program never creates over or cuts a file it is reading from, by
// whatever name (a hard link of it): that is access denied, the file
// untouched. Once it is closed the file may be created over as usual.
TEST_F(Platform, AFileOpenForReadingIsNeverCreatedOverNorCut) {
    c.file("DATA/BUDGET.FM3", "format");
    // A hard link gives the same file a second name in another directory. Comparing paths would
    // miss it, so the guard has to recognise the file itself.
    ASSERT_EQ(link((c / "DATA/BUDGET.FM3").c_str(), (c / "SAVE.FM3").c_str()), 0);
    FileHandle in, rw, out;
    ASSERT_EQ(DosOpen(ToStr("C:\\DATA\\BUDGET.FM3"), OPEN_READ, in), DOS_OK);
    // The three attempts use the name it was opened by, the linked name and the linked name in
    // small letters.
    EXPECT_EQ(DosCreate(ToStr("C:\\DATA\\BUDGET.FM3"), out), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosCreate(ToStr("C:\\SAVE.FM3"), out), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosCreate(ToStr("C:\\save.fm3"), out), DOS_ACCESS_DENIED);
    // Cutting it through another handle is refused as well.
    ASSERT_EQ(DosOpen(ToStr("C:\\SAVE.FM3"), OPEN_READWRITE, rw), DOS_OK);
    uint16_t put = 1;
    // Opening for reading and writing beside the reader is allowed; it is the write of no bytes,
    // which would cut the file at position 0, that is refused.
    EXPECT_EQ(DosWrite(rw, "", 0, put), DOS_ACCESS_DENIED);
    EXPECT_EQ(c.read("DATA/BUDGET.FM3"), "format");
    char buf[16];
    uint16_t got = 0;
    // The reader still gets the full text, so nothing it had open was disturbed.
    EXPECT_EQ(DosRead(in, buf, sizeof buf, got), DOS_OK);
    EXPECT_EQ(std::string(buf, got), "format");
    EXPECT_EQ(DosClose(in), DOS_OK);
    // Its own handle alone may cut it.
    EXPECT_EQ(DosWrite(rw, "", 0, put), DOS_OK);
    EXPECT_EQ(DosClose(rw), DOS_OK);
    EXPECT_EQ(c.read("SAVE.FM3"), "");
    EXPECT_EQ(WriteDos("C:\\SAVE.FM3", "new"), DOS_OK);
    // Written under one name and read under the other: creating over the file kept the host file
    // and with it the link.
    EXPECT_EQ(c.read("DATA/BUDGET.FM3"), "new");
}

TEST_F(Platform, ReadOnlyHoldsForRootToo) {
    ASSERT_EQ(getuid(), 0u) << "this test shows that the layer itself enforces read-only";
    // The file has no write bit, which the host disregards for root. Delete, create and open for
    // writing have to be refused by the layer's own check.
    c.file("RO.TXT", "keep");
    c.readOnly("RO.TXT");
    FileHandle h;
    EXPECT_EQ(DosDelete(ToStr("C:\\RO.TXT")), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosCreate(ToStr("C:\\RO.TXT"), h), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosCreate(ToStr("C:\\ro.txt"), h), DOS_ACCESS_DENIED);
    EXPECT_EQ(OpenClose("C:\\RO.TXT", OPEN_WRITE), DOS_ACCESS_DENIED);
    EXPECT_EQ(OpenClose("C:\\RO.TXT", OPEN_READWRITE), DOS_ACCESS_DENIED);
    EXPECT_EQ(c.read("RO.TXT"), "keep");
    EXPECT_EQ(Content("C:\\RO.TXT"), "keep");  // reading is allowed

    // Renaming alters the directory entry and not the file, so read-only does not prevent it, and
    // the attribute goes along to the new name.
    EXPECT_EQ(DosRename(ToStr("C:\\RO.TXT"), ToStr("C:\\MOVED.TXT")), DOS_OK);  // and renaming
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\MOVED.TXT"), attr), DOS_OK);
    EXPECT_EQ(attr, 33);
    // Read-only has to be taken off before the file can be deleted, the order a DOS program has to
    // follow as well.
    EXPECT_EQ(DosSetAttr(ToStr("C:\\MOVED.TXT"), 32), DOS_OK);
    EXPECT_EQ(DosDelete(ToStr("C:\\MOVED.TXT")), DOS_OK);
    EXPECT_TRUE(c.list().empty());
}

// ----------------------------------------------------------------- rename

TEST_F(Platform, RenameNeverReplacesAndReportsAsDosDoes) {
    // A second tree is needed for the rows that cross drives. It must still be empty at the end,
    // as no rename may carry a file over to D.
    TempTree d;
    Init("C=" + c.path() + ";D=" + d.path(), c.path());
    c.file("DATA/A.WK3", "a");
    c.file("DATA/B.WK3", "b");
    c.dir("DATA/SUBD");
    c.dir("OTHER");
    c.dir("CUR/IN");
    // DosChDir with a letter also selects the drive, so C has to come first. The test then runs
    // with D current and C standing in \CUR\IN.
    ASSERT_EQ(DosChDir(ToStr("C:\\CUR\\IN")), DOS_OK);
    ASSERT_EQ(DosChDir(ToStr("D:\\")), DOS_OK);
    struct Case {
        const char* from;
        const char* to;
        uint16_t err;
    } cases[] = {
        {"C:\\DATA\\A.WK3", "C:\\DATA\\B.WK3", DOS_ACCESS_DENIED},     // a file in the way
        {"C:\\DATA\\A.WK3", "C:\\DATA\\b.wk3", DOS_ACCESS_DENIED},
        {"C:\\DATA\\A.WK3", "C:\\DATA\\a.wk3", DOS_ACCESS_DENIED},     // itself
        {"C:\\DATA\\A.WK3", "C:\\DATA\\SUBD", DOS_ACCESS_DENIED},      // a directory in the way
        {"C:\\DATA\\SUBD", "C:\\DATA\\B.WK3", DOS_ACCESS_DENIED},
        {"C:\\DATA\\SUBD", "C:\\OTHER\\SUBD", DOS_ACCESS_DENIED},      // directories do not move
        {"C:\\CUR\\IN", "C:\\CUR\\OUT", DOS_ACCESS_DENIED},            // C's current directory
        {"C:\\CUR", "C:\\CUR2", DOS_ACCESS_DENIED},                    // and what holds it
        {"C:\\DATA\\NOPE.WK3", "C:\\DATA\\X.WK3", DOS_FILE_NOT_FOUND},
        {"C:\\NODIR\\A.WK3", "C:\\DATA\\X.WK3", DOS_PATH_NOT_FOUND},
        {"C:\\DATA\\A.WK3", "C:\\NODIR\\X.WK3", DOS_PATH_NOT_FOUND},
        {"C:\\DATA\\A.WK3", "D:\\A.WK3", DOS_NOT_SAME_DEVICE},
        {"C:\\DATA\\A.WK3", "D:\\NODIR\\A.WK3", DOS_NOT_SAME_DEVICE},
        {"C:\\DATA\\A.WK3", "Q:\\A.WK3", DOS_NOT_SAME_DEVICE},
        {"C:\\DATA\\A.WK3", "C:\\DATA\\A*.WK3", DOS_PATH_NOT_FOUND},
        {"C:\\DATA\\A.WK3", "C:\\DATA\\A+B.WK3", DOS_PATH_NOT_FOUND},
        {"C:\\DATA\\A.WK3", "C:\\", DOS_PATH_NOT_FOUND},
        {"C:\\", "C:\\X", DOS_PATH_NOT_FOUND},
    };
    // B.WK3 and b.wk3 are the same entry for DOS, so a change of case alone does not make the
    // target free. Even a file's own name in small letters counts as taken.
    for (auto& k : cases) EXPECT_EQ(DosRename(ToStr(k.from), ToStr(k.to)), k.err) << k.from << " -> " << k.to;
    EXPECT_EQ(c.read("DATA/A.WK3"), "a");
    EXPECT_EQ(c.read("DATA/B.WK3"), "b");
    EXPECT_EQ(c.list("DATA"), (std::vector<std::string>{"A.WK3", "B.WK3", "SUBD"}));
    // SUBD must not have arrived in OTHER: files may change directory by a rename, directories may
    // not.
    EXPECT_EQ(c.list("OTHER"), std::vector<std::string>{});
    EXPECT_EQ(c.list("CUR"), std::vector<std::string>{"IN"});
    EXPECT_TRUE(d.list().empty());
}

// The renames form chains, each starting from the name the one before produced. A failing step
// therefore makes the later ones fail too.
TEST_F(Platform, RenameMovesTheEntryItself) {
    c.file("DATA/A.WK3", "a");
    c.file("DATA/low.wk3", "low");
    c.dir("DATA/SUBD");
    c.file("DATA/SUBD/INSIDE", "i");
    c.dir("OTHER");
    // The inode number is the proof that the entry itself was moved. The text alone would look the
    // same after a copy.
    ino_t inode = Inode(c / "DATA/A.WK3");
    EXPECT_EQ(DosRename(ToStr("C:\\DATA\\A.WK3"), ToStr("C:\\DATA\\C.WK3")), DOS_OK);
    EXPECT_EQ(Inode(c / "DATA/C.WK3"), inode);  // the same file, not a copy
    EXPECT_EQ(DosRename(ToStr("C:\\DATA\\C.WK3"), ToStr("C:\\OTHER\\C.WK3")), DOS_OK);  // into another directory
    EXPECT_EQ(Inode(c / "OTHER/C.WK3"), inode);
    EXPECT_EQ(DosRename(ToStr("C:\\OTHER\\C.WK3"), ToStr("C:\\OTHER\\VeryLongName.Text")), DOS_OK);
    EXPECT_EQ(DosRename(ToStr("C:\\DATA\\LOW.WK3"), ToStr("C:\\DATA\\new.wk3")), DOS_OK);
    EXPECT_EQ(DosRename(ToStr("C:\\DATA\\SUBD"), ToStr("C:\\DATA\\NEWD")), DOS_OK);  // a directory, in place
    // Both names below are given without a path, so source and target are resolved in \DATA.
    ASSERT_EQ(DosChDir(ToStr("C:\\DATA")), DOS_OK);
    EXPECT_EQ(DosRename(ToStr("NEW.WK3"), ToStr("REL.WK3")), DOS_OK);                // relative paths
    EXPECT_EQ(c.list("DATA"), (std::vector<std::string>{"NEWD", "REL.WK3"}));
    EXPECT_EQ(c.list("OTHER"), std::vector<std::string>{"VERYLONG.TEX"});
    EXPECT_EQ(c.read("OTHER/VERYLONG.TEX"), "a");
    EXPECT_EQ(c.read("DATA/REL.WK3"), "low");
    // The directory was renamed with what it holds, so INSIDE is reached under the new name.
    EXPECT_EQ(c.read("DATA/NEWD/INSIDE"), "i");
}

// --------------------------------------------------------- error numbers

TEST_F(Platform, ErrorNumbersAreTheOnesDosGives) {
    TempTree d;
    Init("C=" + c.path() + ";D=" + d.path(), c.path());
    c.file("DATA/F.TXT", "f");
    c.dir("EMPTY");
    c.dir("CUR");
    c.dir("DCUR");
    c.file("FULL/X.TXT");
    c.file("SHADOW/.keep");  // only an invisible entry
    c.dir("ANC/CHILD");
    d.dir("DDIR");
    ASSERT_EQ(DosChDir(ToStr("C:\\ANC\\CHILD")), DOS_OK);
    ASSERT_EQ(DosChDir(ToStr("D:\\DDIR")), DOS_OK);
    // Ends with C current in \CUR. D has been left in \DDIR, and the table expects 16 for removing
    // either, also when \CUR is named by a single dot.
    ASSERT_EQ(DosChDir(ToStr("C:\\CUR")), DOS_OK);
    // The create rows store into this handle. None of them opens a file, so nothing is closed
    // afterwards.
    FileHandle h;
    struct Case {
        const char* what;
        std::function<uint16_t()> op;
        uint16_t err;
    } cases[] = {
        {"mkdir, the directory exists", [] { return DosMkDir(ToStr("C:\\EMPTY")); }, 5},
        {"mkdir, another case", [] { return DosMkDir(ToStr("C:\\empty")); }, 5},
        {"mkdir, a file of that name", [] { return DosMkDir(ToStr("C:\\DATA\\F.TXT")); }, 5},
        {"mkdir, parent missing", [] { return DosMkDir(ToStr("C:\\NOPE\\NEW")); }, 3},
        {"mkdir, a root", [] { return DosMkDir(ToStr("C:\\")); }, 5},
        {"mkdir, wildcards", [] { return DosMkDir(ToStr("C:\\NE*")); }, 3},
        {"mkdir, no such drive", [] { return DosMkDir(ToStr("Q:\\NEW")); }, 3},
        {"rmdir, not empty", [] { return DosRmDir(ToStr("C:\\FULL")); }, 5},
        {"rmdir, only invisible entries", [] { return DosRmDir(ToStr("C:\\SHADOW")); }, 5},
        {"rmdir, a root", [] { return DosRmDir(ToStr("C:\\")); }, 5},
        {"rmdir, the current directory", [] { return DosRmDir(ToStr("C:\\CUR")); }, 16},
        {"rmdir, the current directory, relative", [] { return DosRmDir(ToStr(".")); }, 16},
        {"rmdir, another drive's current directory", [] { return DosRmDir(ToStr("D:\\DDIR")); }, 16},
        {"rmdir, holds a current directory", [] { return DosRmDir(ToStr("C:\\ANC")); }, 5},
        {"rmdir, missing", [] { return DosRmDir(ToStr("C:\\NOPE")); }, 3},
        {"rmdir, a file", [] { return DosRmDir(ToStr("C:\\DATA\\F.TXT")); }, 3},
        {"delete, a directory", [] { return DosDelete(ToStr("C:\\EMPTY")); }, 5},
        {"delete, missing", [] { return DosDelete(ToStr("C:\\DATA\\NOPE")); }, 2},
        {"delete, path missing", [] { return DosDelete(ToStr("C:\\NOPE\\F.TXT")); }, 3},
        {"delete, a root", [] { return DosDelete(ToStr("C:\\")); }, 5},
        {"open, a directory", [] { return OpenClose("C:\\EMPTY", OPEN_READ); }, 5},
        {"open, a root", [] { return OpenClose("C:\\", OPEN_READ); }, 5},
        {"open, missing", [] { return OpenClose("C:\\DATA\\NOPE", OPEN_READ); }, 2},
        {"open, path missing", [] { return OpenClose("C:\\NOPE\\F.TXT", OPEN_READ); }, 3},
        {"open, bad access code", [] { return OpenClose("C:\\DATA\\F.TXT", 3); }, 12},
        {"create over a directory", [&h] { return DosCreate(ToStr("C:\\EMPTY"), h); }, 5},
        {"create, path missing", [&h] { return DosCreate(ToStr("C:\\NOPE\\F.TXT"), h); }, 3},
        {"create, wildcards", [&h] { return DosCreate(ToStr("C:\\F?.TXT"), h); }, 3},
        {"create, a root", [&h] { return DosCreate(ToStr("C:\\"), h); }, 3},
        {"find, path missing", [] { FindState st; return DosFindFirst(ToStr("C:\\NOPE\\*.*"), 63, st); }, 3},
        {"find, nothing matches", [] { FindState st; return DosFindFirst(ToStr("C:\\DATA\\*.WK3"), 63, st); }, 18},
        {"find, no such drive", [] { FindState st; return DosFindFirst(ToStr("Q:\\*.*"), 63, st); }, 3},
        {"find, a root itself", [] { FindState st; return DosFindFirst(ToStr("C:\\"), 16, st); }, 3},
        {"find, through a file", [] { FindState st; return DosFindFirst(ToStr("C:\\DATA\\F.TXT\\*.*"), 63, st); }, 3},
        {"chdir, no such drive", [] { return DosChDir(ToStr("Q:\\")); }, 15},
        {"get attributes, missing", [] { uint8_t a; return DosGetAttr(ToStr("C:\\NOPE"), a); }, 2},
        {"get attributes, path missing", [] { uint8_t a; return DosGetAttr(ToStr("C:\\NOPE\\X"), a); }, 3},
        {"same file, missing", [] { bool s; return DosSameFile(ToStr("C:\\DATA\\F.TXT"), ToStr("C:\\NOPE"), s); }, 2},
        {"read, no such handle", [] { char b[4]; uint16_t g; return DosRead(99, b, 4, g); }, 6},
        {"write, no such handle", [] { uint16_t p; return DosWrite(3, "x", 1, p); }, 6},
        {"close, no such handle", [] { return DosClose(-1); }, 6},
    };
    // The rows share one tree and all of them are refused, so their order is of no importance as
    // long as that holds.
    for (auto& k : cases) EXPECT_EQ(k.op(), k.err) << k.what;
    EXPECT_EQ(c.list(), (std::vector<std::string>{"ANC", "CUR", "DATA", "DCUR", "EMPTY", "FULL", "SHADOW"}));
    // SHADOW holds just .keep, which DOS cannot see. Its removal is denied as not empty, and the
    // file must still be there, not cleared away to make the removal possible.
    EXPECT_TRUE(c.exists("SHADOW/.keep"));
    EXPECT_TRUE(c.exists("CUR"));

    // Once it is no longer current, the directory goes.
    ASSERT_EQ(DosChDir(ToStr("C:\\")), DOS_OK);
    EXPECT_EQ(DosRmDir(ToStr("C:\\CUR")), DOS_OK);
    // EMPTY appeared in refused rows above, for mkdir, delete, open and create. That it can be
    // removed now shows that nothing was left in it.
    EXPECT_EQ(DosRmDir(ToStr("EMPTY")), DOS_OK);
    EXPECT_FALSE(c.exists("CUR"));
    EXPECT_FALSE(c.exists("EMPTY"));
}

// A handle remembers its access mode and is no longer valid once closed, even though the variable
// still holds the number.
TEST_F(Platform, HandlesAreCheckedAndLimited) {
    c.file("F.TXT", "f");
    FileHandle h;
    ASSERT_EQ(DosOpen(ToStr("C:\\F.TXT"), OPEN_READ, h), DOS_OK);
    uint16_t put = 0;
    EXPECT_EQ(DosWrite(h, "x", 1, put), DOS_ACCESS_DENIED);  // opened for reading
    EXPECT_EQ(put, 0);
    EXPECT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(DosClose(h), DOS_INVALID_HANDLE);  // closed already
    ASSERT_EQ(DosOpen(ToStr("C:\\F.TXT"), OPEN_WRITE, h), DOS_OK);
    char buf[4];
    // 9 is a value the failing read has to replace by 0; a caller may look at the count without
    // minding the error.
    uint16_t got = 9;
    EXPECT_EQ(DosRead(h, buf, sizeof buf, got), DOS_ACCESS_DENIED);  // opened for writing
    EXPECT_EQ(got, 0);
    EXPECT_EQ(DosClose(h), DOS_OK);

    std::vector<FileHandle> open;
    uint16_t err = DOS_OK;
    // Opens the same file over and over until the layer refuses. 40 is merely an upper bound
    // against an endless loop, and reaching it fails the next check.
    for (int i = 0; i < 40 && err == DOS_OK; ++i) {
        err = DosOpen(ToStr("C:\\F.TXT"), OPEN_READ, h);
        if (err == DOS_OK) open.push_back(h);
    }
    EXPECT_EQ(err, DOS_TOO_MANY_OPEN);
    EXPECT_GE(open.size(), 10u);
    // Every handle is closed before the last open, which would otherwise meet the same limit.
    for (FileHandle o : open) EXPECT_EQ(DosClose(o), DOS_OK);
    EXPECT_EQ(DosOpen(ToStr("C:\\F.TXT"), OPEN_READ, h), DOS_OK);
    DosClose(h);
}

// ------------------------------------------------------------------ files

TEST_F(Platform, FilesAreWrittenReadAndCut) {
    // Goes through the life of one file: written, shortened, read back. Each stage closes its
    // handle before the host content is compared.
    FileHandle h;
    ASSERT_EQ(DosCreate(ToStr("C:\\F.TXT"), h), DOS_OK);
    uint16_t put = 0;
    EXPECT_EQ(DosWrite(h, "HELLO WORLD", 11, put), DOS_OK);
    EXPECT_EQ(put, 11);
    EXPECT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(c.read("F.TXT"), "HELLO WORLD");

    ASSERT_EQ(DosOpen(ToStr("C:\\F.TXT"), OPEN_READWRITE, h), DOS_OK);
    char buf[64];
    uint16_t got = 0;
    EXPECT_EQ(DosRead(h, buf, 5, got), DOS_OK);
    // The position is now 5, and the write of no bytes below uses it as the new end of the file.
    EXPECT_EQ(got, 5);
    EXPECT_EQ(DosWrite(h, buf, 0, put), DOS_OK);  // no bytes: cut here
    // Asks for 64 bytes behind the cut. WORLD must not come back, and finding nothing is not an
    // error.
    EXPECT_EQ(DosRead(h, buf, sizeof buf, got), DOS_OK);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(c.read("F.TXT"), "HELLO");

    ASSERT_EQ(DosOpen(ToStr("C:\\F.TXT"), OPEN_READ, h), DOS_OK);
    EXPECT_EQ(DosRead(h, buf, sizeof buf, got), DOS_OK);
    EXPECT_EQ(got, 5);  // short only at the end
    DosClose(h);

    // Creating over a file starts it afresh with ordinary attributes and
    // keeps the host name it had.
    c.file("old.txt", "old content");
    c.dosattr("old.txt", 0x2);
    EXPECT_EQ(WriteDos("C:\\OLD.TXT", "new"), DOS_OK);
    EXPECT_EQ(c.read("old.txt"), "new");
    // If the capital spelling were created beside old.txt there would be two host files for one
    // DOS name.
    EXPECT_FALSE(c.exists("OLD.TXT"));
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\OLD.TXT"), attr), DOS_OK);
    EXPECT_EQ(attr, 32);
}

TEST_F(Platform, DatesComeFromTheModificationTimeAndSetIt) {
    c.file("OLD.TXT", "o");
    // DOS times count in steps of two seconds, so 31 seconds are reported as 30.
    c.mtime("OLD.TXT", 1994, 3, 15, 13, 45, 31);
    c.file("ANCIENT.TXT");
    // DOS dates begin with 1980, so a time in 1975 is reported as the first moment of that year.
    c.mtime("ANCIENT.TXT", 1975, 6, 1, 12, 0, 0);
    auto found = FindAll("C:\\*.TXT", 32);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "ANCIENT.TXT");
    EXPECT_EQ(found[0].dateTime, PackedDosTime(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(found[1].dateTime, PackedDosTime(1994, 3, 15, 13, 45, 30));

    FileHandle h;
    ASSERT_EQ(DosOpen(ToStr("C:\\OLD.TXT"), OPEN_READ, h), DOS_OK);
    uint32_t dt = 0;
    // The time read through an open handle is rounded like the one a search reports.
    EXPECT_EQ(DosGetFileTime(h, dt), DOS_OK);
    EXPECT_EQ(dt, PackedDosTime(1994, 3, 15, 13, 45, 30));
    DosClose(h);

    // Set after the last write, the date stands when the file is closed.
    ASSERT_EQ(DosCreate(ToStr("C:\\NEW.TXT"), h), DOS_OK);
    uint16_t put;
    ASSERT_EQ(DosWrite(h, "data", 4, put), DOS_OK);
    // The date is set after the write, as writing would date the file to the present. 4 seconds is
    // an even number and so survives the packing unchanged.
    EXPECT_EQ(DosSetFileTime(h, PackedDosTime(2001, 9, 8, 7, 6, 4)), DOS_OK);
    EXPECT_EQ(DosClose(h), DOS_OK);
    struct stat st;
    ASSERT_EQ(stat((c / "NEW.TXT").c_str(), &st), 0);
    // DOS times carry no time zone. The host's time is compared with the same date and time taken
    // as local.
    EXPECT_EQ((int64_t)st.st_mtime, LocalSeconds(2001, 9, 8, 7, 6, 4));
    EXPECT_EQ(FindAll("C:\\NEW.TXT", 32)[0].dateTime, PackedDosTime(2001, 9, 8, 7, 6, 4));
}

// A size that is simply cut to 32 bits would make FOURGIG and HUGE look empty, as the low 32 bits
// of both are 0. JUST and EDGE stand directly below the limit and on it.
TEST_F(Platform, SizesBeyond32BitsReadAsTheLargest32BitValue) {
    struct Case {
        const char* name;
        off_t size;
        uint32_t reported;
    } cases[] = {
        {"SMALL", 1234, 1234},
        {"JUST", 0xFFFFFFFEll, 0xFFFFFFFEu},
        {"EDGE", 0xFFFFFFFFll, 0xFFFFFFFFu},
        {"FOURGIG", 0x100000000ll, 0xFFFFFFFFu},
        {"HUGE", 5ll << 32, 0xFFFFFFFFu},
    };
    for (auto& k : cases) {
        c.file(k.name);
        // truncate sets the length without writing data, so files of many gigabytes take hardly
        // any room.
        ASSERT_EQ(truncate((c / k.name).c_str(), k.size), 0) << "sparse file " << k.name;
    }
    for (auto& k : cases) {
        auto found = FindAll(std::string("C:\\") + k.name, 32);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].size, k.reported) << k.name;
    }
}

TEST_F(Platform, SameFileSeesThroughSpellingsAndDrives) {
    c.file("DATA/F.TXT");
    c.file("DATA/G.TXT");
    // Maps the same host directory twice, as C:\DATA and as D:\. The root of D and the directory
    // on C are then one entry, which the table also checks.
    Init("C=" + c.path() + ";D=" + c.path() + "/DATA", c.path());
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"C:\\DATA\\F.TXT", "c:/data/./f.txt", true},
        {"C:\\DATA\\F.TXT", "D:\\F.TXT", true},
        {"C:\\DATA\\F.TXT", "C:\\DATA\\G.TXT", false},
        {"C:\\DATA", "D:\\", true},
        {"C:\\DATA", "C:\\DATA\\..\\DATA", true},
        {"C:\\", "C:\\DATA", false},
    };
    for (auto& k : cases) {
        // Preset to the wrong answer, so that an untouched variable cannot pass for a result.
        bool same = !k.same;
        EXPECT_EQ(DosSameFile(ToStr(k.a), ToStr(k.b), same), DOS_OK) << k.a << " " << k.b;
        EXPECT_EQ(same, k.same) << k.a << " " << k.b;
    }
}

// ------------------------------------------------------------- the drives

TEST_F(Platform, FreeSpaceIsCappedAndMinusOneForADriveThatIsNotThere) {
    TempTree t;
    t.file("AFILE");
    t.dir("LOCKED");
    // LOCKED is closed to everyone but its owner, while the tree above it is opened by the next
    // line. What the child meets is thus the lock on G's own directory.
    chmod((t / "LOCKED").c_str(), 0700);
    chmod(t.path().c_str(), 0755);
    // E, F and G are accepted in the table although E's directory is missing and F is a file. The
    // fault shows when the drive is asked for, as -1.
    Init("C=" + c.path() + ";E=" + t / "MISSING" + ";F=" + t / "AFILE" + ";G=" + t / "LOCKED", c.path());
    int32_t free = DosFreeSpace(3);
    EXPECT_GT(free, 0);
    EXPECT_EQ(DosFreeSpace(0), free);  // 0 is the current drive
    EXPECT_EQ(DosFreeSpace(1), -1);    // not in the table
    EXPECT_EQ(DosFreeSpace(26), -1);
    EXPECT_EQ(DosFreeSpace(27), -1);
    EXPECT_EQ(DosFreeSpace(5), -1);    // its directory is missing
    EXPECT_EQ(DosFreeSpace(6), -1);    // not a directory
    // Returning the -1 itself would give 255, which also stands for a crashed child. 0 and 1 keep
    // the outcomes apart.
    EXPECT_EQ(AsNobody([] { return DosFreeSpace(7) == -1 ? 0 : 1; }), 0);  // unreadable
    EXPECT_GT(DosFreeSpace(7), 0);     // readable for root

    Mount big(c / "big", "tmpfs", "size=3g");
    Mount small(c / "small", "tmpfs", "size=64k");
    if (!big.ok || !small.ok) GTEST_SKIP() << "cannot mount tmpfs here";
    Init("C=" + big.dir + ";D=" + small.dir, big.dir);
    EXPECT_EQ(DosFreeSpace(3), 2147483647);  // 3 GiB free, never negative
    // The size of 64k is 65536 bytes, the upper limit for what can be free; some of it may already
    // be in use.
    int32_t before = DosFreeSpace(4);
    EXPECT_GT(before, 0);
    EXPECT_LE(before, 65536);
    ASSERT_EQ(WriteDos("D:\\F.DAT", std::string(8192, 'x')), DOS_OK);
    EXPECT_LE(DosFreeSpace(4), before - 8192);
}

TEST_F(Platform, AWriteThatRunsOutOfRoomReturnsAShortCountAndNoError) {
    Mount small(c / "small", "tmpfs", "size=64k");
    if (!small.ok) GTEST_SKIP() << "cannot mount tmpfs here";
    Init("C=" + small.dir, small.dir);
    // Turned on before the file is created, so all the writing below happens with verify on.
    DosSetVerify(true);
    FileHandle h;
    ASSERT_EQ(DosCreate(ToStr("C:\\FULL.DAT"), h), DOS_OK);
    std::string chunk(20000, 'z');
    uint32_t total = 0;
    uint16_t put = 0;
    int writes = 0;
    // Stops at the first short write. Since 20000 goes three times into 65536, the fourth write
    // cannot be complete; the counter only guards against a layer that never reports one.
    do {
        ASSERT_EQ(DosWrite(h, chunk.data(), (uint16_t)chunk.size(), put), DOS_OK);
        total += put;
    } while (put == chunk.size() && ++writes < 10);
    EXPECT_LT(put, chunk.size());
    EXPECT_LE(total, 65536u);
    // More than one full chunk must have been stored, so the short write did not come from a drive
    // that was full at the outset.
    EXPECT_GT(total, 20000u);
    EXPECT_EQ(DosWrite(h, chunk.data(), 100, put), DOS_OK);  // still no error, nothing written
    EXPECT_EQ(put, 0);
    EXPECT_EQ(DosClose(h), DOS_OK);
    struct stat st;
    ASSERT_EQ(stat((small.dir + "/FULL.DAT").c_str(), &st), 0);
    // What the layer reported as written is exactly what the host holds, including the part of the
    // chunk that was cut short.
    EXPECT_EQ((uint32_t)st.st_size, total);
}

// The flag starts off and can be switched by the program. The file's text is compared to show that
// writing with the flag on stores the same content.
TEST_F(Platform, TheVerifyFlagIsPerRunAndItsFilesAreWrittenThrough) {
    EXPECT_FALSE(DosGetVerify());
    DosSetVerify(true);
    EXPECT_TRUE(DosGetVerify());
    EXPECT_EQ(WriteDos("C:\\V.TXT", "verified"), DOS_OK);
    EXPECT_EQ(c.read("V.TXT"), "verified");
    // A fresh Init begins a new run, and the flag set above must not carry over into it.
    Init("C=" + c.path(), c.path());
    EXPECT_FALSE(DosGetVerify());
}

}  // namespace
