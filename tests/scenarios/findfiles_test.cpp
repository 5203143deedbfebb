// FINDFILES: the list file, the screen lines and the totals line, over
// small drive trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disk_faults.h"
#include "harness.h"
#include "host.h"

namespace {

const std::string kHeader =
    "This file may be deleted - it is a temporary file\r\n"
    "created by the Varnel program.  Normally, it is\r\n"
    "deleted when the macro completes execution.\r\n";

std::string Pad(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string LeftPad(const std::string& s, size_t width) {
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// The list file's lines, written out from their columns.
std::string DirLine(const std::string& dir) { return Pad(dir, 68) + "0\r\n"; }

// stamp: "MM/DD/YY   HH:MM"
std::string FileLine(const std::string& dir, const std::string& name, const std::string& stamp,
                     const std::string& size) {
    return Pad(dir, 68) + Pad(name, 14) + " " + stamp + " " + LeftPad(size, 12) + "\r\n";
}

std::string Searching(const std::string& dirText, unsigned count) {
    return "Searching " + Pad(dirText, 30) + "  " + LeftPad(std::to_string(count), 3) +
           " qualifying files found";
}

// The whole screen of a run that reached the totals line.
std::string Screen(const std::vector<std::string>& searching, const std::string& totals) {
    std::vector<std::string> lines = searching;
    lines.insert(lines.end(), {"", totals, "", kReturning});
    return VarnhlpScreen(lines);
}

std::string Totals(unsigned n, const std::string& type) {
    return "File search complete.  " + std::to_string(n) + " qualifying files found with a " + type +
           " filetype";
}

const std::string kStamp = "03/07/94   14:30";

struct FindFilesTest : ::testing::Test {
    TempTree c;

    // A file dated 7 March 1994, 14:30 (the stamp above).
    void file(const std::string& rel, const std::string& content = "") {
        c.file(rel, content);
        c.mtime(rel, 1994, 3, 7, 14, 30);
    }
    void dir(const std::string& rel) {
        c.dir(rel);
        c.mtime(rel, 1994, 3, 7, 14, 30);
    }
};

// ------------------------------------------------------------ the walk

TEST_F(FindFilesTest, WholeTreeInPreOrderWithEachDirectorysFilesBeforeItsSubdirectories) {
    SKIP_WHERE_DOS_CANNOT(HostAttributes);
    file("TOP/B.WK3", "bb");
    file("TOP/A.WK3", "a");
    file("TOP/NOTES.TXT", "not listed");
    file("TOP/SUB1/X.WK3", "xxx");
    file("TOP/SUB1/DEEP/Y.WK3", "yyyy");
    dir("TOP/SUB1/DEEP/EMPTY");
    file("TOP/SUB2/Z.WK3", "zzzzz");
    file("TOP/SUB2/ONE.WK1");
    c.dosattr("TOP/SUB2", 0x2);     // hidden and read-only directories are
    c.readOnly("TOP/SUB1/DEEP");    // walked like plain ones
    c.file("RES.OK", "stale\r\n");

    RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:RES", "C:\\TOP", "WK3", "1"}));

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, Screen({Searching("C:\\TOP\\", 2), Searching("C:\\TOP\\SUB1\\", 1),
                                Searching("C:\\TOP\\SUB1\\DEEP\\", 1),
                                Searching("C:\\TOP\\SUB1\\DEEP\\EMPTY\\", 0),
                                Searching("C:\\TOP\\SUB2\\", 1)},
                               Totals(5, "WK3")));
    EXPECT_EQ(r.pauses, std::vector<unsigned>{2000});
    // The relative prefix is taken in the start directory, which the run
    // made current; the stale completion file was removed where it was.
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(c.read("TOP/RES.OK"), "FINDFILES procedure completed successfully\r\n");
    EXPECT_EQ(c.read("TOP/RES.LST"),
              kHeader + DirLine("C:\\TOP") + FileLine("C:\\TOP", "A.WK3", kStamp, "1") +
                  FileLine("C:\\TOP", "B.WK3", kStamp, "2") + DirLine("C:\\TOP\\SUB1") +
                  FileLine("C:\\TOP\\SUB1", "X.WK3", kStamp, "3") + DirLine("C:\\TOP\\SUB1\\DEEP") +
                  FileLine("C:\\TOP\\SUB1\\DEEP", "Y.WK3", kStamp, "4") +
                  DirLine("C:\\TOP\\SUB1\\DEEP\\EMPTY") + DirLine("C:\\TOP\\SUB2") +
                  FileLine("C:\\TOP\\SUB2", "Z.WK3", kStamp, "5"));
}

TEST_F(FindFilesTest, OnlyArgumentSixExactlyOneSearchesSubdirectories) {
    file("TOP/A.WK3", "a");
    file("TOP/SUB/B.WK3", "b");
    for (const std::vector<std::string>& tail :
         {std::vector<std::string>{"WK3", "Y"}, {"WK3", "01"}, {"WK3", "1X"}, {"WK3"}}) {
        std::vector<std::string> args = {"X", "F", "C:\\RES", "C:\\TOP"};
        args.insert(args.end(), tail.begin(), tail.end());
        RunResult r = RunVarnhlp(RunOn(c).words(args));
        std::string label = tail.size() > 1 ? tail[1] : "(none)";
        EXPECT_EQ(r.screen, Screen({Searching("C:\\TOP\\", 1)}, Totals(1, "WK3"))) << label;
        EXPECT_EQ(c.read("RES.LST"),
                  kHeader + DirLine("C:\\TOP") + FileLine("C:\\TOP", "A.WK3", kStamp, "1"))
            << label;
    }
}

TEST_F(FindFilesTest, SubdirectoryWithAnExtensionIsNeitherListedNorSearched) {
    file("TOP/A.DIR", "a file");
    file("TOP/OLD.DIR/INNER.DIR", "inside");
    file("TOP/OLD.DIR/SUB/DEEP.DIR");
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", "C:\\TOP", "DIR", "1"}));
    EXPECT_EQ(r.screen, Screen({Searching("C:\\TOP\\", 1)}, Totals(1, "DIR")));
    EXPECT_EQ(c.read("RES.LST"),
              kHeader + DirLine("C:\\TOP") + FileLine("C:\\TOP", "A.DIR", kStamp, "6"));
}

// Type "*." (argument 5 absent, and so argument 6 as well): files without
// extension, and directories that carry another bit besides 16, listed
// with size 0; plain directories are not listed.
TEST_F(FindFilesTest, AbsentTypeListsPlainNamesAndDirectoriesWithExtraBits) {
    SKIP_WHERE_DOS_CANNOT(HostAttributes);
    file("TOP/README", "12345");
    file("TOP/HIDFILE", "hh");
    c.dosattr("TOP/HIDFILE", 0x2);
    file("TOP/SYSFILE", "s");
    c.dosattr("TOP/SYSFILE", 0x4);
    file("TOP/HID/INSIDE");
    dir("TOP/HID");
    c.dosattr("TOP/HID", 0x2);  // attribute 18
    dir("TOP/PLAIN");           // attribute 16
    dir("TOP/RO");
    c.readOnly("TOP/RO");       // attribute 17
    file("TOP/BUDGET.WK3");

    RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", "C:\\TOP"}));

    EXPECT_EQ(r.screen, Screen({Searching("C:\\TOP\\", 5)},
                               "File search complete.  5 qualifying files found with a  filetype"));
    EXPECT_EQ(c.read("RES.LST"),
              kHeader + DirLine("C:\\TOP") + FileLine("C:\\TOP", "HID", kStamp, "0") +
                  FileLine("C:\\TOP", "HIDFILE", kStamp, "2") +
                  FileLine("C:\\TOP", "README", kStamp, "5") + FileLine("C:\\TOP", "RO", kStamp, "0") +
                  FileLine("C:\\TOP", "SYSFILE", kStamp, "1"));
}

// The root given as the drive alone or with its backslash: one directory
// text, C:\ (a second backslash after the root is a path MS-DOS refuses).
TEST_F(FindFilesTest, DriveRootAsStart) {
    c.dir("DATA");
    file("ROOT.WK3", "r");
    file("SUB/S.WK3", "ss");
    for (const char* start : {"C:", "C:\\"}) {
        SCOPED_TRACE(start);
        // The current directory of C is DATA: the drive alone must still
        // search from the root's text.
        RunResult r = RunVarnhlp(RunOn(c).in("DATA").words({"X", "F", "C:\\RES", start, "WK3", "1"}));
        EXPECT_EQ(r.screen, Screen({Searching("C:\\", 1), Searching("C:\\DATA\\", 0), Searching("C:\\SUB\\", 1)},
                                   Totals(2, "WK3")));
        EXPECT_EQ(c.read("RES.LST"), kHeader + DirLine("C:") + FileLine("C:", "ROOT.WK3", kStamp, "1") +
                                         DirLine("C:\\DATA") + DirLine("C:\\SUB") +
                                         FileLine("C:\\SUB", "S.WK3", kStamp, "2"));

        // Without the subdirectories: the root's files alone.
        r = RunVarnhlp(RunOn(c).in("DATA").words({"X", "F", "C:\\RES", start, "WK3"}));
        EXPECT_EQ(r.screen, Screen({Searching("C:\\", 1)}, Totals(1, "WK3")));
        EXPECT_EQ(c.read("RES.LST"), kHeader + DirLine("C:") + FileLine("C:", "ROOT.WK3", kStamp, "1"));
        EXPECT_EQ(c.read("RES.OK"), "FINDFILES procedure completed successfully\r\n");
    }
}

// A start directory relative to the drive's current directory (C:DATA)
// is the directory it names when the run begins: the walk's texts are
// its full path, not the relative text again below it once it is
// current.
TEST_F(FindFilesTest, ARelativeStartDirectoryIsSearchedItself) {
    file("DATA/A.WK3", "a");
    file("DATA/SUB/B.WK3", "bb");
    file("DATA/DATA/C.WK3", "ccc");  // where the relative text leads once DATA is current
    file("RES.OK", "stale\r\n");
    for (const char* start : {"C:DATA", "C:.\\DATA"}) {
        SCOPED_TRACE(start);
        RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", start, "WK3", "1"}));
        EXPECT_EQ(r.screen, Screen({Searching("C:\\DATA\\", 1), Searching("C:\\DATA\\DATA\\", 1),
                                    Searching("C:\\DATA\\SUB\\", 1)},
                                   Totals(3, "WK3")));
        EXPECT_EQ(c.read("RES.LST"), kHeader + DirLine("C:\\DATA") + FileLine("C:\\DATA", "A.WK3", kStamp, "1") +
                                         DirLine("C:\\DATA\\DATA") +
                                         FileLine("C:\\DATA\\DATA", "C.WK3", kStamp, "3") +
                                         DirLine("C:\\DATA\\SUB") + FileLine("C:\\DATA\\SUB", "B.WK3", kStamp, "2"));
        EXPECT_EQ(c.read("RES.OK"), "FINDFILES procedure completed successfully\r\n");
    }
}

TEST_F(FindFilesTest, StartDirectoryThatCannotBeMadeCurrent) {
    // The last one exists, but its text is too long for the walk.
    std::string deep = "C:";
    std::string rel;
    for (int i = 0; i < 9; ++i) {
        rel += (i ? "/" : "") + std::string("LONGNAM") + char('0' + i);
        deep += "\\LONGNAM" + std::string(1, char('0' + i));
    }
    c.dir(rel);
    ASSERT_EQ(deep.size(), 83u);
    for (const std::string& start : {std::string("C:\\NOPE"), std::string("C:\\README.TXT"), deep}) {
        c.file("README.TXT");
        c.file("RES.LST", "old list\r\n");
        c.file("RES.OK", "stale\r\n");
        RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", start, "WK3", "1"}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.screen, VarnhlpScreen({"directory  " + start + " not found", "", kReturning}))
            << start;
        EXPECT_EQ(c.read("RES.LST"), "old list\r\n") << start;
        EXPECT_FALSE(c.exists("RES.OK")) << start;
    }
}

TEST_F(FindFilesTest, NoTypeIsAnOrdinaryTypeThatMatchesTheExtensionNot) {
    file("TOP/A.NOT", "1");
    file("TOP/B.NOX");
    file("TOP/C");
    file("TOP/D.WK3");
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", "C:\\TOP", "NOTYPE"}));
    EXPECT_EQ(r.screen, Screen({Searching("C:\\TOP\\", 1)}, Totals(1, "NOTYPE")));
    EXPECT_EQ(c.read("RES.LST"), kHeader + DirLine("C:\\TOP") + FileLine("C:\\TOP", "A.NOT", kStamp, "1"));
}

TEST_F(FindFilesTest, WildcardTypeListsEveryExtension) {
    file("TOP/A.WK3");
    file("TOP/B.FM3");
    file("TOP/C");
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", "C:\\TOP", "*"}));
    EXPECT_EQ(r.screen, Screen({Searching("C:\\TOP\\", 3)}, Totals(3, "*")));
}

// A type with a dot of its own ("*.*", "*.", "WK3.BAK") makes a pattern
// with a second dot, which no name can match: DOS refuses the search, so
// every directory counts no file, on every target alike (a lenient reading
// would cut "*.WK3.BAK" to "*.WK3" and list files DOS never shows). The
// walk still goes into the subdirectories.
TEST_F(FindFilesTest, ATypeWithADotOfItsOwnMatchesNoFile) {
    file("TOP/A.WK3");
    file("TOP/B.BAK");
    file("TOP/C");
    dir("TOP/SUB");
    file("TOP/SUB/D.WK3");
    for (const char* type : {"*.*", "*.", "WK3.BAK"}) {
        SCOPED_TRACE(type);
        RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", "C:\\TOP", type, "1"}));
        EXPECT_EQ(r.screen,
                  Screen({Searching("C:\\TOP\\", 0), Searching("C:\\TOP\\SUB\\", 0)}, Totals(0, type)));
        EXPECT_EQ(c.read("RES.LST"), kHeader + DirLine("C:\\TOP") + DirLine("C:\\TOP\\SUB"));
        EXPECT_EQ(c.read("RES.OK"), "FINDFILES procedure completed successfully\r\n");
    }
}

// --------------------------------------------------------- the columns

TEST_F(FindFilesTest, DirectoryColumnIsPushedRightByLongDirectoriesAndTheWalkStopsAt79) {
    SKIP_WHERE_DOS_CANNOT(CurrentDirLength);  // the start directory has 68 characters
    // C:\D1234567\...\D7234567\XY is 68 characters.
    std::string rel, dos = "C:";
    for (int i = 1; i <= 7; ++i) {
        std::string n = "D" + std::to_string(i) + "234567";
        rel += (rel.empty() ? "" : "/") + n;
        dos += "\\" + n;
    }
    std::string d68 = dos + "\\XY", d70 = d68 + "\\Z", d78 = d70 + "\\ABCDEFG";
    ASSERT_EQ(d68.size(), 68u);
    ASSERT_EQ(d78.size(), 78u);
    std::string r68 = rel + "/XY", r70 = r68 + "/Z", r78 = r70 + "/ABCDEFG";
    file(r68 + "/F.WK3", "f");
    file(r70 + "/G.WK3", "gg");
    file(r78 + "/H.WK3", "hhh");  // its search path cut to 79 is the directory alone
    file(r78 + "/H.W", "wrong type");
    file(r78 + "/Q/I.WK3");       // C:\...\ABCDEFG\Q\ would be 81
    file(r70 + "/ABCDEFGH/J.WK3"); // 80

    RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", d68, "WK3", "1"}));

    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, Screen({Searching(d68 + "\\", 1), Searching(d70 + "\\", 1), Searching(d78 + "\\", 0)},
                               Totals(2, "WK3")));
    std::string list = c.read("RES.LST");
    EXPECT_EQ(list, kHeader + DirLine(d68) + FileLine(d68, "F.WK3", kStamp, "1") + DirLine(d70) +
                        FileLine(d70, "G.WK3", kStamp, "2") + DirLine(d78));

    // The same, column by column.
    size_t at = kHeader.size();
    std::string line68 = list.substr(at, list.find("\r\n", at) - at);
    EXPECT_EQ(line68, d68 + "0");
    at += line68.size() + 2;
    std::string file68 = list.substr(at, list.find("\r\n", at) - at);
    ASSERT_EQ(file68.size(), 112u);
    EXPECT_EQ(file68.substr(68, 14), "F.WK3         ");
    EXPECT_EQ(file68.substr(83, 8), "03/07/94");
    EXPECT_EQ(file68.substr(94, 5), "14:30");
    EXPECT_EQ(file68.substr(100), "           1");
    at = list.find(d70 + "G.WK3");
    ASSERT_NE(at, std::string::npos);
    std::string file70 = list.substr(at, list.find("\r\n", at) - at);
    EXPECT_EQ(file70.size(), 112u + 2);  // pushed right by 2
    EXPECT_EQ(file70.substr(85, 8), "03/07/94");
}

// Each directory's search path (its text and "*." and the type) is cut to
// 79 characters, as the search forms it, on every target: near that length
// the cut pattern selects other files, and at 79 the directory alone
// selects none. One tree gives one list file whatever DOS lists longer
// paths with, and none of these paths is longer than DOS takes.
TEST_F(FindFilesTest, EachSearchPathIsCutTo79Characters) {
    std::string rel, dos = "C:";
    std::vector<std::string> dirs;  // pre-order
    for (int i = 1; i <= 7; ++i) {
        std::string n = "D" + std::to_string(i) + "234567";
        rel += (rel.empty() ? "" : "/") + n;
        dos += "\\" + n;
        dirs.push_back(dos);
        dir(rel);
    }
    std::string d68 = dos + "\\XY";
    ASSERT_EQ(d68.size(), 68u);
    dirs.push_back(d68);
    struct Case {
        std::string dir;    // below C:\D1234567\...\XY
        std::string found;  // the one file its cut pattern selects, or ""
    } cases[] = {
        {"ABCD", "F.WK3"},     // 74: "*.WK3" whole
        {"ABCDE", "F.WK"},     // 75: "*.WK"
        {"ABCDEF", "F.W"},     // 76: "*.W"
        {"ABCDEFG", "F"},      // 77: "*."
        {"ABCDEFGH", "F"},     // 78: "*", names without extension
        {"Z/ABCDEFG", ""},     // 79: the directory alone
    };
    for (const Case& k : cases) {
        for (const char* name : {"F.WK3", "F.WK", "F.W", "F"}) file(rel + "/XY/" + k.dir + "/" + name, name);
    }
    dirs.push_back(d68 + "\\ABCD");
    dirs.push_back(d68 + "\\ABCDE");
    dirs.push_back(d68 + "\\ABCDEF");
    dirs.push_back(d68 + "\\ABCDEFG");
    dirs.push_back(d68 + "\\ABCDEFGH");
    dirs.push_back(d68 + "\\Z");
    dirs.push_back(d68 + "\\Z\\ABCDEFG");
    ASSERT_EQ(dirs.back().size() + 1, 79u);

    RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", dirs[0], "WK3", "1"}));

    ASSERT_EQ(r.exitCode, 0);
    std::vector<std::string> searching;
    std::string list = kHeader;
    unsigned total = 0;
    for (const std::string& d : dirs) {
        std::string found;
        for (const Case& k : cases) {
            std::string host = k.dir;
            std::replace(host.begin(), host.end(), '/', '\\');
            if (d == d68 + "\\" + host) found = k.found;
        }
        searching.push_back(Searching(d + "\\", found.empty() ? 0 : 1));
        list += DirLine(d);
        if (!found.empty()) {
            list += FileLine(d, found, kStamp, std::to_string(found.size()));
            ++total;
        }
    }
    EXPECT_EQ(total, 5u);
    EXPECT_EQ(r.screen, Screen(searching, Totals(total, "WK3")));
    EXPECT_EQ(c.read("RES.LST"), list);
}

TEST_F(FindFilesTest, DatesTimesAndSizes) {
    SKIP_WHERE_DOS_CANNOT(LargeFixture);
    struct Case {
        const char* name;
        int year, month, day, hour, minute;
        off_t size;
        const char* line;  // columns 69 to 112
    } cases[] = {
        {"Y2000.WK3", 2000, 12, 31, 23, 59, 0, "Y2000.WK3      12/31/00   23:59            0"},
        {"JAN95.WK3", 1995, 1, 5, 7, 4, 123456789, "JAN95.WK3      01/05/95   07:04    123456789"},
        {"Y2019.WK3", 2019, 10, 1, 0, 0, 4000000000, "Y2019.WK3      10/01/19   00:00   4000000000"},
        {"NOEXT", 1980, 1, 1, 0, 0, 1, "NOEXT          01/01/80   00:00            1"},
    };
    for (const Case& k : cases) {
        std::string rel = std::string("TOP/") + k.name;
        c.file(rel);
        ASSERT_EQ(truncate((c / rel).c_str(), k.size), 0);  // sparse
        c.mtime(rel, k.year, k.month, k.day, k.hour, k.minute, 58);
    }
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", "C:\\TOP", "*"}));
    std::string expected = kHeader + DirLine("C:\\TOP");
    for (const char* name : {"JAN95.WK3", "NOEXT", "Y2000.WK3", "Y2019.WK3"})
        for (const Case& k : cases)
            if (std::string(k.name) == name) expected += Pad("C:\\TOP", 68) + k.line + "\r\n";
    EXPECT_EQ(c.read("RES.LST"), expected);
}

TEST_F(FindFilesTest, ScreenCountsInThreeColumns) {
    const unsigned counts[] = {0, 9, 10, 99, 100, 1000};
    for (unsigned i = 0; i < 6; ++i) {
        std::string d = "TOP/N" + std::to_string(i);
        c.dir(d);
        for (unsigned f = 0; f < counts[i]; ++f) c.file(d + "/F" + std::to_string(f) + ".WK3");
    }
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", "C:\\TOP", "WK3", "1"}));
    EXPECT_EQ(r.screen, Screen({"Searching C:\\TOP\\                           0 qualifying files found",
                                "Searching C:\\TOP\\N0\\                        0 qualifying files found",
                                "Searching C:\\TOP\\N1\\                        9 qualifying files found",
                                "Searching C:\\TOP\\N2\\                       10 qualifying files found",
                                "Searching C:\\TOP\\N3\\                       99 qualifying files found",
                                "Searching C:\\TOP\\N4\\                      100 qualifying files found",
                                "Searching C:\\TOP\\N5\\                      1000 qualifying files found"},
                               Totals(1218, "WK3")));
}

// A signed 16-bit total would turn negative past 32,767.
TEST_F(FindFilesTest, TotalIsRightBeyond32767Files) {
    SKIP_WHERE_DOS_CANNOT(LargeFixture);
    const unsigned perDir = 8200, dirs = 4;
    for (unsigned d = 0; d < dirs; ++d) {
        std::string dd = c / ("TOP/D" + std::to_string(d));
        c.dir("TOP/D" + std::to_string(d));
        for (unsigned f = 0; f < perDir; ++f) {
            std::string p = dd + "/F" + std::to_string(f) + ".WK3";
            int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
    }
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", "C:\\TOP", "WK3", "1"}));
    std::string screen = r.screen;
    EXPECT_NE(screen.find("\n" + Totals(dirs * perDir, "WK3") + "\n"), std::string::npos) << screen;
    std::string list = c.read("RES.LST");
    size_t lines = 0;
    for (size_t p = 0; (p = list.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
    EXPECT_EQ(lines, 3 + 5 + dirs * perDir);
}

// ------------------------------------------------------------- failures

TEST_F(FindFilesTest, ListFileThatCannotBeCreatedEndsTheRunBeforeAnySearch) {
    SKIP_WHERE_DOS_CANNOT(ReadOnlyRefusal);
    file("TOP/A.WK3");
    struct Case {
        const char* prefix;
        int code;
        const char* report;
    } cases[] = {
        {"C:\\NODIR\\RES", 3, "File error 3: path not found - program ended."},
        {"C:\\RES", 5, "File error 5: access denied - program ended."},  // a read-only RES.LST
    };
    c.file("RES.LST", "old list\r\n", FileAttr::ReadOnly);
    for (const Case& k : cases) {
        c.file("RES.OK", "stale\r\n");
        RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", k.prefix, "C:\\TOP", "WK3", "1"}));
        EXPECT_EQ(r.exitCode, k.code) << k.prefix;
        EXPECT_EQ(r.screen, VarnhlpScreen({k.report})) << k.prefix;
        EXPECT_EQ(c.read("RES.LST"), "old list\r\n") << k.prefix;
    }
    // The second run removed its stale completion file and wrote none.
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_FALSE(c.exists("NODIR"));
}


TEST_F(FindFilesTest, FullDiskWhileWritingTheListFileIsFatal101WithoutCompletionFile) {
    SmallDisk disk(c / "DISK", "64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    c.file("DISK/RES.OK", "stale\r\n");
    // Fill the disk, then leave two pages free.
    {
        std::string filler = c / "DISK/FILLER";
        int fd = open(filler.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        off_t end = lseek(fd, 0, SEEK_CUR);
        ASSERT_EQ(ftruncate(fd, end - 8192), 0);
        close(fd);
    }
    for (int i = 0; i < 300; ++i) c.file("TOP/F" + std::to_string(i) + ".WK3");

    RunResult r = RunVarnhlp(RunOn(c).drive('D', c / "DISK").words({"X", "F", "D:\\RES", "C:\\TOP", "WK3", "1"}));

    EXPECT_EQ(r.exitCode, 101);
    size_t report = r.screen.find("File error 101: disk full - program ended.\n");
    ASSERT_NE(report, std::string::npos) << r.screen;
    EXPECT_EQ(r.screen[report - 1], '\n') << "the report stands on a line of its own, after the open progress line";
    EXPECT_EQ(r.screen.find("File search complete."), std::string::npos);
    EXPECT_FALSE(c.exists("DISK/RES.OK"));
    std::string list = c.read("DISK/RES.LST");
    EXPECT_EQ(list.compare(0, kHeader.size(), kHeader), 0);
    EXPECT_LT(list.size(), kHeader.size() + 301 * 112);
}

// The list fits but the completion file does not: the macro reads only
// whether that file exists, so an empty one would report success. It is
// deleted with the fatal report, which keeps its number; the list stays
// whole. (The list fills what is left after the filler both on the tmpfs,
// one 4 KiB page, and on a FAT disk of its size, three 512-byte clusters.)
TEST_F(FindFilesTest, FullDiskWhileWritingTheCompletionFileLeavesNoCompletionFile) {
    SKIP_WHERE_DOS_CANNOT(FullFirstWrite);
    SmallDisk disk(c / "A", "64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    c.file("A/FILLER.DAT", std::string(60000, 'f'));
    std::string list = kHeader + DirLine("C:\\SRC");
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "SHEET" + std::to_string(i) + ".WK3";
        file("SRC/" + name, std::string((size_t)i, 's'));
        list += FileLine("C:\\SRC", name, kStamp, std::to_string(i));
    }
    ASSERT_GT(list.size(), 1024u);
    ASSERT_LE(list.size(), 1536u);

    RunResult r = RunVarnhlp(RunOn(c).drive('A', c / "A").words({"X", "F", "A:\\RES", "C:\\SRC", "WK3", "1"}));

    EXPECT_EQ(r.exitCode, 101);
    EXPECT_EQ(r.screen, VarnhlpScreen({Searching("C:\\SRC\\", 9), "File error 101: disk full - program ended."}));
    EXPECT_FALSE(c.exists("A/RES.OK"));
    EXPECT_EQ(c.read("A/RES.LST"), list);
    EXPECT_EQ(c.read("A/FILLER.DAT"), std::string(60000, 'f'));
}

// A directory that cannot be read says nothing of what it holds: the
// walk ends there with the fatal report, the list file keeps the lines
// written up to it, and no completion file passes it for whole. Run as an
// unprivileged user, so that the permission is really refused.
TEST_F(FindFilesTest, ADirectoryThatCannotBeReadEndsTheWalkWithAFatalFileError) {
    SKIP_WHERE_DOS_CANNOT(OtherUser);
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv missing";
    file("TOP/A.WK3");
    file("TOP/LOCKED/HIDDEN.WK3");
    file("TOP/LOCKED/INNER/DEEP.WK3");
    file("TOP/OPEN/B.WK3");
    chmod(c.path().c_str(), 0777);
    chmod((c / "TOP/LOCKED").c_str(), 0);
    ProcessResult p = RunProcess("/usr/bin/setpriv",
                                 {"--reuid=65534", "--regid=65534", "--clear-groups", VARNHLP_BIN, "X", "F",
                                  "C:\\RES", "C:\\TOP", "WK3", "1"},
                                 c.path(), "C=" + c.path(), "");
    EXPECT_EQ(p.exitCode, 5) << p.err;
    EXPECT_EQ(p.out, VarnhlpScreen({Searching("C:\\TOP\\", 1), "Searching " + Pad("C:\\TOP\\LOCKED\\", 30) + "  ",
                                    "File error 5: access denied - program ended."}));
    EXPECT_EQ(c.read("RES.LST"), kHeader + DirLine("C:\\TOP") + FileLine("C:\\TOP", "A.WK3", kStamp, "0") +
                                     DirLine("C:\\TOP\\LOCKED"));
    EXPECT_FALSE(c.exists("RES.OK"));
}

// A directory search that fails in the middle of the walk (a read fault,
// not "no more files" or a directory that cannot be read) ends the run
// with the fatal report and its number, and no completion file: a list
// with a subtree missing must never pass for complete. Each case lets
// that many directory readings succeed first (the start directory's
// files, its subdirectories, SUB's files, ...).
TEST_F(FindFilesTest, ASearchThatFailsInTheMiddleOfTheWalkIsAFatalFileError) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    file("TOP/A.WK3");
    file("TOP/SUB/B.WK3");
    file("TOP/SUB/DEEP/C.WK3");
    file("TOP/SUB/DEEP/D.WK3");
    file("TOP/OTHER/E.WK3");
    struct Clear {
        ~Clear() { HostInjectFault(HostFault::None); }
    } clear;
    for (int succeeding : {0, 1, 2, 3, 5, 7}) {
        SCOPED_TRACE(succeeding);
        c.file("RES.OK", "an earlier run's");
        HostInjectFault(HostFault::Search, succeeding);
        RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", "C:\\TOP", "WK3", "1"}));
        HostInjectFault(HostFault::None);
        EXPECT_EQ(r.exitCode, 30);
        const std::string report = "File error 30: read fault - program ended.\n";
        ASSERT_GT(r.screen.size(), report.size());
        EXPECT_EQ(r.screen.substr(r.screen.size() - report.size()), report) << r.screen;
        EXPECT_EQ(r.screen.find("File search complete"), std::string::npos);
        EXPECT_FALSE(c.exists("RES.OK"));
    }
    // All readings succeed: the whole tree.
    HostInjectFault(HostFault::Search, 1000);
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", "C:\\TOP", "WK3", "1"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.screen.find(Totals(5, "WK3")), std::string::npos) << r.screen;
    EXPECT_TRUE(c.exists("RES.OK"));
}

}  // namespace
