// How the Linux layer maps DOS onto host directories: the drive table and
// the start of a run, the command tail, which host names are visible and
// how case is handled, links, the mode and user.DOSATTRIB (Samba's binary
// form too), files the program holds open, dates and sizes of host files,
// and the verify flag.
#include "disk_faults.h"
#include "platform_test.h"

namespace {

using namespace platform_test;

struct LinuxMapping : PlatformTest {};

TEST_F(LinuxMapping, NoPathReachesOutsideTheDrivesDirectory) {
    TempTree t;
    t.file("OUT.TXT", "outside");
    t.file("DRV/IN.TXT", "inside");
    Init("C=" + t / "DRV", t / "DRV");
    EXPECT_EQ(Content("C:\\..\\OUT.TXT"), "<error 2>");
    EXPECT_EQ(Content("..\\..\\OUT.TXT"), "<error 2>");
    EXPECT_EQ(Content("C:\\..\\IN.TXT"), "inside");
    EXPECT_EQ(Names("C:\\..\\*.*", 63), std::vector<std::string>{"IN.TXT"});
    EXPECT_EQ(DosChDir(ToStr("C:\\..\\..")), DOS_OK);
    EXPECT_EQ(CurDir(), "C:\\");
    EXPECT_EQ(WriteDos("C:\\..\\NEW.TXT", "x"), DOS_OK);
    EXPECT_TRUE(t.exists("DRV/NEW.TXT"));
    EXPECT_FALSE(t.exists("NEW.TXT"));
}

// A directory the layer resolved earlier in the run is swapped for a link,
// as another user could do while the program waits for a key: the link is
// not part of the drive, so the path is gone (3), for every service, and
// nothing behind the link is read or written. The swap is tried at the
// top and in the middle of the path, to a folder outside the drive and to
// the moved directory itself, which still lies inside it.
TEST_F(LinuxMapping, ADirectorySwappedForALinkBetweenTwoServicesLeadsNowhere) {
    struct Case {
        const char* what;
        const char* swapped;  // below the drive
        bool outside;         // the link leads out of the drive (else to the moved directory)
    } cases[] = {
        {"the top, to outside", "A", true},
        {"the middle, to outside", "A/OLD", true},
        {"the top, to the moved directory", "A", false},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree t;
        t.file("DRV/A/OLD/F.TXT", "inside");
        t.file("OUT/OLD/F.TXT", "outside");
        t.file("OUT/F.TXT", "outside");
        Init("C=" + t / "DRV", t / "DRV");
        // Every cache holds the directory: resolved, listed, looked up.
        EXPECT_EQ(Names("C:\\A\\OLD\\*.*", 55), (std::vector<std::string>{".", "..", "F.TXT"}));
        EXPECT_EQ(Content("C:\\A\\OLD\\F.TXT"), "inside");

        std::string swapped = t / ("DRV/" + std::string(k.swapped));
        ASSERT_EQ(rename(swapped.c_str(), (swapped + ".MOV").c_str()), 0);
        std::string target = k.outside ? (std::string(k.swapped) == "A" ? t / "OUT" : t / "OUT/OLD") : swapped + ".MOV";
        ASSERT_EQ(symlink(target.c_str(), swapped.c_str()), 0);

        FindState st;
        EXPECT_EQ(DosFindFirst(ToStr("C:\\A\\OLD\\*.*"), 55, st), DOS_PATH_NOT_FOUND);
        EXPECT_EQ(DosFindFirst(ToStr("C:\\A\\OLD\\F.TXT"), 55, st), DOS_PATH_NOT_FOUND);
        EXPECT_EQ(Content("C:\\A\\OLD\\F.TXT"), "<error 3>");
        EXPECT_EQ(OpenClose("C:\\A\\OLD\\F.TXT", OPEN_READWRITE), DOS_PATH_NOT_FOUND);
        uint8_t attr = 0;
        EXPECT_EQ(DosGetAttr(ToStr("C:\\A\\OLD\\F.TXT"), attr), DOS_PATH_NOT_FOUND);
        EXPECT_EQ(DosSetAttr(ToStr("C:\\A\\OLD\\F.TXT"), 33), DOS_PATH_NOT_FOUND);
        EXPECT_EQ(WriteDos("C:\\A\\OLD\\F.TXT", "written"), DOS_PATH_NOT_FOUND);
        EXPECT_EQ(DosDelete(ToStr("C:\\A\\OLD\\F.TXT")), DOS_PATH_NOT_FOUND);
        EXPECT_EQ(DosMkDir(ToStr("C:\\A\\OLD\\NEW")), DOS_PATH_NOT_FOUND);
        EXPECT_EQ(DosChDir(ToStr("C:\\A\\OLD")), DOS_PATH_NOT_FOUND);
        EXPECT_EQ(t.read("OUT/OLD/F.TXT"), "outside");
        EXPECT_EQ(t.read("OUT/F.TXT"), "outside");
        EXPECT_EQ(t.list("OUT/OLD"), std::vector<std::string>{"F.TXT"});
        EXPECT_TRUE(OwnerWritable(t / "OUT/OLD/F.TXT"));
        // The moved directory is there under its new name only.
        std::string moved = std::string("C:\\") + (std::string(k.swapped) == "A" ? "A.MOV\\OLD" : "A\\OLD.MOV");
        EXPECT_EQ(Content(moved + "\\F.TXT"), "inside");
    }
}

// A walk searches a directory twice in a row, its files and then its
// subdirectories; the second search takes the directory the first one has
// just opened, when it is unchanged. With the directory above it swapped
// for a link to outside the drive between the two, the second search
// still reads that directory (moved along, still inside the drive), never
// what lies behind the link, and nothing below the link is entered. After
// a wait, once anything else was looked at, or when the directory itself
// was moved, the path is resolved again and the link is refused.
TEST_F(LinuxMapping, ADirectorySwappedBetweenTheTwoSearchesOfAWalkNeverLeadsOut) {
    struct Case {
        const char* what;
        const char* swapped;  // the directory swapped for the link
        int between;          // 0 nothing, 1 a wait, 2 another path looked at
        std::vector<std::string> second;
    } cases[] = {
        {"the parent, nothing between", "A", 0, {".", "..", "SUB"}},
        {"the parent, a wait between", "A", 1, {}},
        {"the parent, another path between", "A", 2, {}},
        {"the directory itself, nothing between", "A/OLD", 0, {}},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree t;
        t.file("DRV/A/OLD/F.WK3", "inside");
        t.file("DRV/A/OLD/SUB/G.WK3", "inside");
        t.file("DRV/B.TXT", "b");
        t.file("OUT/OLD/OUTSIDE/S.WK3", "outside");
        t.file("OUT/OUTSIDE/S.WK3", "outside");
        Init("C=" + t / "DRV", t / "DRV");
        EXPECT_EQ(Names("C:\\A\\OLD\\*.WK3", 55), std::vector<std::string>{"F.WK3"});
        if (k.between == 2) {
            EXPECT_EQ(Names("C:\\B.TXT", 55), std::vector<std::string>{"B.TXT"});
        }

        std::string swapped = t / ("DRV/" + std::string(k.swapped));
        ASSERT_EQ(rename(swapped.c_str(), (swapped + ".MOV").c_str()), 0);
        std::string target = std::string(k.swapped) == "A" ? t / "OUT" : t / "OUT/OLD";
        ASSERT_EQ(symlink(target.c_str(), swapped.c_str()), 0);
        if (k.between == 1) HostAfterWait();

        FindState st;
        if (k.second.empty()) {
            EXPECT_EQ(DosFindFirst(ToStr("C:\\A\\OLD\\*."), 55, st), DOS_PATH_NOT_FOUND);
        } else {
            EXPECT_EQ(Names("C:\\A\\OLD\\*.", 55), k.second);
        }
        EXPECT_EQ(DosFindFirst(ToStr("C:\\A\\OLD\\SUB\\*.WK3"), 55, st), DOS_PATH_NOT_FOUND);
        EXPECT_EQ(DosFindFirst(ToStr("C:\\A\\OLD\\OUTSIDE\\*.WK3"), 55, st), DOS_PATH_NOT_FOUND);
        EXPECT_EQ(t.list("OUT/OLD/OUTSIDE"), std::vector<std::string>{"S.WK3"});
    }
}

// A drive's directory that is missing is a drive not ready; one that
// appears later (a disk put in) is used, and one removed and made again
// is followed, at the root and below it; one moved away and replaced (a
// disk changed at the same place) is followed once the program has
// waited (for a key, a line or a pause), as it does when it asks for a
// disk.
TEST_F(LinuxMapping, ADriveDirectoryThatGoesAndComesBackIsFollowed) {
    TempTree t;
    t.file("DRV/A.TXT", "a");
    Init("C=" + t / "DRV" + ";A=" + t / "FLOP", t / "DRV");
    EXPECT_EQ(Names("C:\\*.*", 55), std::vector<std::string>{"A.TXT"});
    FindState st;
    EXPECT_EQ(DosFindFirst(ToStr("A:\\*.*"), 55, st), DOS_PATH_NOT_FOUND);
    t.file("FLOP/F.TXT", "f");
    EXPECT_EQ(Names("A:\\*.*", 55), std::vector<std::string>{"F.TXT"});

    ASSERT_EQ(unlink((t / "DRV/A.TXT").c_str()), 0);
    ASSERT_EQ(rmdir((t / "DRV").c_str()), 0);
    EXPECT_EQ(DosFindFirst(ToStr("C:\\*.*"), 55, st), DOS_PATH_NOT_FOUND);
    t.file("DRV/B.TXT", "b");
    t.file("DRV/SUB/C.TXT", "c");
    EXPECT_EQ(Names("C:\\*.*", 55), (std::vector<std::string>{"B.TXT", "SUB"}));
    EXPECT_EQ(Names("C:\\SUB\\*.TXT", 55), std::vector<std::string>{"C.TXT"});

    ASSERT_EQ(rename((t / "DRV").c_str(), (t / "OLD").c_str()), 0);
    t.file("DRV/SUB/D.TXT", "d");
    HostAfterWait();
    EXPECT_EQ(Names("C:\\SUB\\*.TXT", 55), std::vector<std::string>{"D.TXT"});
    EXPECT_EQ(Content("C:\\SUB\\D.TXT"), "d");
}

TEST_F(LinuxMapping, TheStartingDriveAndDirectoryComeFromTheWorkingDirectory) {
    TempTree d;
    c.dir("DATA/SUB");
    c.dir("LongerName/X");
    c.dir("lower/inner");
    d.dir("WORK");
    const std::string cp = c.path(), dp = d.path();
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
    for (auto& k : cases) {
        SCOPED_TRACE(k.drives + " in " + k.cwd);
        Init(k.drives, k.cwd);
        EXPECT_EQ(CurDir(), k.expected);
    }
    Init("", cp + "/DATA");
    EXPECT_EQ(HostPathOf("C:\\SUB"), cp + "/DATA/SUB");
}

TEST_F(LinuxMapping, AMalformedDriveTableIsRefusedWithOneLine) {
    const char* bad[] = {"C",        "C:",          "C=",          "C:/srv",    "1=/srv", "CC=/srv", "=/srv",
                         "C=srv/dos", "C=/a;C=/b", "C=/a;c=/b", "C=/a;;D", " C=/a", ";"};
    for (const char* table : bad) {
        std::string error;
        EXPECT_FALSE(HostInit(table, c.path(), {}, error)) << table;
        EXPECT_NE(error.find("VARNEL_DRIVES"), std::string::npos) << table;
        EXPECT_EQ(error.find('\n'), std::string::npos) << table;
    }
    std::string error;
    EXPECT_FALSE(HostInit("", "", {}, error)) << "no table and no working directory";
    EXPECT_EQ(error.find('\n'), std::string::npos);
    const char* good[] = {"C=/a;", ";C=/a", "c=/a;d=/b", "A=/media/floppy;C=/srv/dos/c"};
    for (const char* table : good) {
        std::string error;
        EXPECT_TRUE(HostInit(table, c.path(), {}, error)) << table << ": " << error;
    }
}

TEST_F(LinuxMapping, TheCommandTailIsSplitAtBlanksAndControlCharacters) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    } cases[] = {
        {{"X", "C", "C:\\RES"}, {"X", "C", "C:\\RES"}},
        {{"", "A", ""}, {"A"}},                  // empty arguments disappear
        {{"B C"}, {"B", "C"}},                   // a blank splits one argument
        {{"  D\tE\x01" "F  "}, {"D", "E", "F"}},
        {{}, {}},
        {{std::string(124, 'w')}, {std::string(124, 'w')}},  // all DOS surely passes whole
        {{"X", std::string(122, 'w')}, {"X", std::string(122, 'w')}},
    };
    for (auto& k : cases) {
        Init("C=" + c.path(), c.path(), k.words);
        for (uint8_t n = 1; n <= 8; ++n) {
            Str w;
            DosArg(n, w);
            EXPECT_EQ(ToText(w), n <= k.expected.size() ? k.expected[n - 1] : "") << "word " << (int)n;
        }
        Str w;
        DosArg(0, w);
        EXPECT_TRUE(w.empty());
    }
}

TEST_F(LinuxMapping, ACommandTailLongerThanDosAllowsIsRefusedWithOneLine) {
    // DOS's tail holds 126 characters, the blank after the program's name
    // first; one that fills them may have been cut by DOS, so the DOS
    // build refuses it, and so words of more than 124 are refused here.
    const std::vector<std::string> tooLong[] = {
        {std::string(125, 'w')},
        {"X", std::string(123, 'w')},  // the blank between the words counts
        {std::string(126, 'w')},
        {std::string(300, 'w')},
    };
    for (auto& words : tooLong) {
        std::string error;
        EXPECT_FALSE(HostInit(("C=" + c.path()).c_str(), c.path(), words, error));
        EXPECT_NE(error.find("124"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST_F(LinuxMapping, OnlyValid83HostNamesAreVisibleAndTheOthersAreNeverTouched) {
    c.file("budget.wk3", "budget");
    c.file("NOEXT", "noext");
    c.dir("sub");
    c.file("LongFileName.txt", "long");
    c.file("with blank.txt", "blank");
    c.file(".hidden", "dot");
    c.file("A+B.TXT", "plus");
    c.file("TRAIL.", "trail");
    symlink("budget.wk3", (c / "LINK.TXT").c_str());
    symlink("sub", (c / "LDIR").c_str());
    symlink("/nonexistent/target", (c / "DANGLE").c_str());
    mkfifo((c / "FIFO").c_str(), 0666);

    EXPECT_EQ(Names("C:\\*.*", 63), (std::vector<std::string>{"BUDGET.WK3", "NOEXT", "SUB"}));
    EXPECT_EQ(Names("C:\\*", 63), (std::vector<std::string>{"NOEXT", "SUB"}));
    EXPECT_EQ(Content("c:\\Budget.Wk3"), "budget");

    // Not matched...
    const char* invisible[] = {"C:\\LINK.TXT", "C:\\LDIR", "C:\\DANGLE", "C:\\FIFO", "C:\\LongFileName.txt",
                               "C:\\TRAIL"};
    for (const char* p : invisible) {
        uint16_t err = 0;
        EXPECT_TRUE(Names(p, 63, &err).empty()) << p;
        EXPECT_EQ(err, DOS_NO_MORE_FILES) << p;
        uint8_t attr;
        EXPECT_EQ(DosGetAttr(ToStr(p), attr), DOS_FILE_NOT_FOUND) << p;
        EXPECT_EQ(OpenClose(p, OPEN_READ), DOS_FILE_NOT_FOUND) << p;
    }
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
    EXPECT_EQ(DosCreate(ToStr("C:\\LINK.TXT"), h), DOS_ACCESS_DENIED);   // never through a link
    EXPECT_EQ(DosCreate(ToStr("C:\\DANGLE"), h), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosMkDir(ToStr("C:\\LDIR")), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosRename(ToStr("C:\\NOEXT"), ToStr("C:\\LINK.TXT")), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosRename(ToStr("C:\\NOEXT"), ToStr("C:\\FIFO")), DOS_ACCESS_DENIED);
    EXPECT_EQ(c.read("budget.wk3"), "budget");
    EXPECT_TRUE(OwnerWritable(c / "budget.wk3"));
    EXPECT_EQ(c.read("NOEXT"), "noext");
    EXPECT_EQ(c.list(), (std::vector<std::string>{".hidden", "A+B.TXT", "DANGLE", "FIFO", "LDIR", "LINK.TXT",
                                                  "LongFileName.txt", "NOEXT", "TRAIL.", "budget.wk3", "sub",
                                                  "with blank.txt"}));
}

TEST_F(LinuxMapping, NewNamesAreUpperCaseAndCutTo83) {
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
    for (const char* p : refused) {
        FileHandle h;
        EXPECT_NE(DosCreate(ToStr(p), h), DOS_OK) << p;
        EXPECT_NE(DosMkDir(ToStr(p)), DOS_OK) << p;
        EXPECT_NE(DosRename(ToStr("C:\\DOTTED"), ToStr(p)), DOS_OK) << p;
    }
    EXPECT_EQ(c.list(), (std::vector<std::string>{"DOTTED", "LONGDIRE", "NEWDIR", "NEWFILE.TXT", "VERYLONG.TEX"}));
}

TEST_F(LinuxMapping, OfHostNamesDifferingOnlyInCaseTheFirstInByteOrderIsTheVisibleOne) {
    c.file("DIR/report.txt", "lower");
    c.file("DIR/Report.txt", "mixed");
    c.file("DIR/REPORT.TXT", "upper");
    EXPECT_EQ(Names("C:\\DIR\\*.*", 32), std::vector<std::string>{"REPORT.TXT"});
    EXPECT_EQ(Content("C:\\DIR\\report.txt"), "upper");
    EXPECT_EQ(DosDelete(ToStr("C:\\DIR\\REPORT.TXT")), DOS_OK);
    EXPECT_FALSE(c.exists("DIR/REPORT.TXT"));
    EXPECT_EQ(Names("C:\\DIR\\*.*", 32), std::vector<std::string>{"REPORT.TXT"});
    EXPECT_EQ(Content("C:\\DIR\\REPORT.TXT"), "mixed");
    EXPECT_EQ(Names("C:\\DIR\\REPORT.TXT", 32), std::vector<std::string>{"REPORT.TXT"});
    EXPECT_EQ(DosDelete(ToStr("C:\\DIR\\REPORT.TXT")), DOS_OK);
    EXPECT_EQ(c.list("DIR"), std::vector<std::string>{"report.txt"});
    EXPECT_EQ(Content("C:\\DIR\\REPORT.TXT"), "lower");
    EXPECT_EQ(DosRename(ToStr("C:\\DIR\\REPORT.TXT"), ToStr("C:\\DIR\\FINAL.TXT")), DOS_OK);
    EXPECT_EQ(Content("C:\\DIR\\REPORT.TXT"), "<error 2>");
    EXPECT_EQ(Content("C:\\DIR\\FINAL.TXT"), "lower");

    // A file and a directory: the same rule, whatever their kinds.
    c.dir("MIX/data");
    c.file("MIX/Data", "file");
    auto found = FindAll("C:\\MIX\\*.*", 16);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2].name, "DATA");
    EXPECT_EQ(found[2].attr, ATTR_ARCHIVE);
    EXPECT_EQ(Content("C:\\MIX\\DATA"), "file");
    EXPECT_EQ(DosChDir(ToStr("C:\\MIX\\DATA")), DOS_PATH_NOT_FOUND);
}

TEST_F(LinuxMapping, LookupsFollowChangesMadeBesideTheProgram) {
    c.file("low/old.txt", "old");
    c.mtime("low", 2000, 1, 1, 12, 0, 0);
    EXPECT_EQ(Content("C:\\LOW\\NEW.TXT"), "<error 2>");
    EXPECT_EQ(Content("C:\\LOW\\OLD.TXT"), "old");
    c.file("low/new.txt", "new");              // another program at work
    ASSERT_EQ(unlink((c / "low/old.txt").c_str()), 0);
    EXPECT_EQ(Content("C:\\LOW\\NEW.TXT"), "new");
    EXPECT_EQ(Content("C:\\LOW\\OLD.TXT"), "<error 2>");
    EXPECT_EQ(Names("C:\\LOW\\*.*", 32), std::vector<std::string>{"NEW.TXT"});
}

TEST_F(LinuxMapping, AttributesComeFromTheOwnerWriteBitAndUserDosattrib) {
    c.file("PLAIN");
    c.dir("DIR");
    c.file("RO", "", FileAttr::ReadOnly);
    c.file("HID", "", FileAttr::Hidden);
    c.file("HIDARCH", "", FileAttr{0x22});
    c.file("HIDSYS", "", FileAttr{0x6});
    c.file("ROHID", "", FileAttr{0x3});  // a stored read-only bit counts for nothing: the mode decides
    c.dir("HDIR");
    c.dosattr("HDIR", 0x12);
    c.file("JUNK");
    SetRawAttr(c / "JUNK", "junk");
    c.file("SAMBA5");
    SetRawAttr(c / "SAMBA5", SambaDosAttrib(5, 0x22, 1, ""));
    c.file("SAMBA4");
    SetRawAttr(c / "SAMBA4", SambaDosAttrib(4, 0x06, 1, ""));
    c.file("SAMBAHEX");
    SetRawAttr(c / "SAMBAHEX", SambaDosAttrib(3, 0x02, 1, "0x2"));
    c.file("SAMBANOA");
    SetRawAttr(c / "SAMBANOA", SambaDosAttrib(5, 0x02, 0x10, ""));  // the attribute word is not valid
    struct Case {
        const char* name;
        uint8_t attr;
    } cases[] = {
        {"PLAIN", 32}, {"DIR", 16},    {"RO", 33},       {"HID", 2},        {"HIDARCH", 34},
        {"HIDSYS", 6}, {"ROHID", 2},   {"HDIR", 18},     {"JUNK", 32},      {"SAMBA5", 34},
        {"SAMBA4", 6}, {"SAMBAHEX", 2}, {"SAMBANOA", 32},
    };
    for (auto& k : cases) {
        uint8_t attr = 0xFF;
        EXPECT_EQ(DosGetAttr(ToStr(std::string("C:\\") + k.name), attr), DOS_OK) << k.name;
        EXPECT_EQ(attr, k.attr) << k.name;
        auto found = FindAll(std::string("C:\\") + k.name, 63);
        ASSERT_EQ(found.size(), 1u) << k.name;
        EXPECT_EQ(found[0].attr, k.attr) << k.name;
    }
}

// A name that is one of several of one file (a hard link; DOS has none)
// has attributes of its own: changing them, as every deletion does first
// (set to 32), gives that name a file of its own with the same content,
// and the other names keep their read-only bit and their stored value.
TEST_F(LinuxMapping, ChangingTheAttributesOfOneNameOfAHardLinkedFileLeavesTheOtherNames) {
    struct Case {
        const char* what;
        bool readOnly;          // the owner write bit cleared
        std::string stored;     // user.DOSATTRIB, "" for none
        uint8_t before;         // as DOS sees both names
    } cases[] = {
        {"read-only", true, "", 33},
        {"hidden, read-only", true, "0x3", 3},
        {"Samba's read-only, hidden", false, SambaDosAttrib(5, 0x23), 35},
        {"archive only, nothing to change", false, "0x20", 32},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree t;
        const std::string content = PseudoRandomBytes(200000, 7);
        t.file("SNAP/F.WK3", content);
        if (!k.stored.empty()) t.rawattr("SNAP/F.WK3", k.stored);
        if (k.readOnly) t.readOnly("SNAP/F.WK3");
        t.mtime("SNAP/F.WK3", 1995, 1, 5, 7, 4);
        ASSERT_EQ(link((t / "SNAP/F.WK3").c_str(), (t / "DEST/F.WK3").c_str()) == 0 ||
                      (mkdir((t / "DEST").c_str(), 0755) == 0 &&
                       link((t / "SNAP/F.WK3").c_str(), (t / "DEST/F.WK3").c_str()) == 0),
                  true);
        Init("C=" + t.path(), t.path());
        uint8_t attr = 0;
        ASSERT_EQ(DosGetAttr(ToStr("C:\\DEST\\F.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, k.before);
        const std::string storedBefore = t.rawattr("SNAP/F.WK3");

        EXPECT_EQ(DosSetAttr(ToStr("C:\\DEST\\F.WK3"), 32), DOS_OK);
        ASSERT_EQ(DosGetAttr(ToStr("C:\\DEST\\F.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, 32);
        ASSERT_EQ(DosGetAttr(ToStr("C:\\SNAP\\F.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, k.before) << "the other name keeps its attributes";
        EXPECT_EQ(OwnerWritable(t / "SNAP/F.WK3"), !k.readOnly);
        EXPECT_EQ(t.rawattr("SNAP/F.WK3"), storedBefore);
        EXPECT_TRUE(t.read("DEST/F.WK3") == content && t.read("SNAP/F.WK3") == content);
        FindState st;
        ASSERT_EQ(DosFindFirst(ToStr("C:\\DEST\\F.WK3"), 39, st), DOS_OK);
        EXPECT_EQ(st.dateTime(), PackedDosTime(1995, 1, 5, 7, 4)) << "the name's own file keeps the time";
        EXPECT_EQ(t.list("DEST"), std::vector<std::string>{"F.WK3"}) << "nothing left beside it";

        EXPECT_EQ(DosDelete(ToStr("C:\\DEST\\F.WK3")), DOS_OK);
        EXPECT_TRUE(t.read("SNAP/F.WK3") == content);
        ASSERT_EQ(DosGetAttr(ToStr("C:\\SNAP\\F.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, k.before);
    }
}

// Without room for the name's own file nothing changes: the change is
// refused (5), both names keep the file as it was, nothing is left
// beside it, and the deletion that would follow is refused too.
TEST_F(LinuxMapping, AHardLinkedNameWithoutRoomForItsOwnFileKeepsItsAttributes) {
    TempTree t;
    SmallDisk disk(t / "D", "64k");
    if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
    const std::string content = PseudoRandomBytes(40000, 8);
    t.file("D/KEEP/F.WK3", content, FileAttr::ReadOnly);
    ASSERT_EQ(mkdir((t / "D/DEST").c_str(), 0755), 0);
    ASSERT_EQ(link((t / "D/KEEP/F.WK3").c_str(), (t / "D/DEST/F.WK3").c_str()), 0);
    t.file("D/FILL", PseudoRandomBytes(20000, 9));  // about one page left
    Init("C=" + (t / "D"), t / "D");
    EXPECT_EQ(DosSetAttr(ToStr("C:\\DEST\\F.WK3"), 32), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosDelete(ToStr("C:\\DEST\\F.WK3")), DOS_ACCESS_DENIED);
    EXPECT_FALSE(OwnerWritable(t / "D/KEEP/F.WK3"));
    EXPECT_TRUE(t.read("D/KEEP/F.WK3") == content && t.read("D/DEST/F.WK3") == content);
    EXPECT_EQ(t.list("D/DEST"), std::vector<std::string>{"F.WK3"});
}

// A plain user gets the same answer whether or not a name is shared: a
// read-only file owned by root cannot be cleared by the user, so its own
// file, which only root could give to root, is not made, and the copy
// over it is refused as it is for a name of its own.
TEST_F(LinuxMapping, APlainUserCannotClearASharedReadOnlyFileAnyMoreThanAnUnsharedOne) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv missing";
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "alone");
        TempTree t;
        t.file("DATA/BUDGET.WK3", "new");
        t.file("DEST/BUDGET.WK3", "old");
        if (shared) {
            ASSERT_EQ(mkdir((t / "SNAP").c_str(), 0777), 0);
            ASSERT_EQ(link((t / "DEST/BUDGET.WK3").c_str(), (t / "SNAP/BUDGET.WK3").c_str()), 0);
        }
        t.readOnly("DEST/BUDGET.WK3");
        for (const char* d : {"", "DATA", "DEST"}) {
            std::string dir = t / d;
            ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(chown((t / "DATA/BUDGET.WK3").c_str(), 65534, 65534), 0);
        ProcessResult p = RunProcess("/usr/bin/setpriv",
                                     {"--reuid=65534", "--regid=65534", "--clear-groups", VARNHLP_BIN, "X", "C",
                                      "C:\\RES", "C:\\DATA", "C:\\DEST", "BUDGET", "WK3"},
                                     t.path(), "C=" + t.path(), "y\n");
        EXPECT_EQ(p.exitCode, 0) << p.err;
        EXPECT_NE(p.out.find("C:\\DEST could not be written to.  Press enter to exit."), std::string::npos) << p.out;
        EXPECT_EQ(t.read("DEST/BUDGET.WK3"), "old");
        EXPECT_FALSE(OwnerWritable(t / "DEST/BUDGET.WK3"));
        struct stat st;
        ASSERT_EQ(stat((t / "DEST/BUDGET.WK3").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_nlink, shared ? 2u : 1u) << "still the one shared file";
        EXPECT_EQ(t.list("DEST"), std::vector<std::string>{"BUDGET.WK3"});
        EXPECT_FALSE(t.exists("RES.OK"));
    }
}

// The same through whole commands: a COPY that clears a destination, a
// DELDIR, and the start of a run removing an earlier completion file, each
// on a name that a protected file elsewhere shares, leave that file as it
// was: read-only (and hidden), its content whole.
TEST_F(LinuxMapping, CommandsThatDeleteANameLeaveTheProtectedFileItSharesAlone) {
    struct Case {
        const char* what;
        const char* linked;  // the name sharing KEEP/F.WK3
        bool hidden;         // a hidden destination is not cleared, but refused
        std::vector<std::string> args;
        std::string keys;
    } cases[] = {
        {"COPY over the destination", "DEST/BUDGET.WK3", false,
         {"X", "C", "C:\\RES", "C:\\DATA", "C:\\DEST", "BUDGET", "WK3"}, "y"},
        {"DELDIR", "OLD/BUDGET.WK3", true, {"X", "DELDIR", "C:\\RES", "C:\\OLD"}, "y"},
        {"an earlier completion file", "RES.OK", true, {"X", "NEWDIR", "C:\\RES", "C:\\NEW"}, ""},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree t;
        t.file("DATA/BUDGET.WK3", "new sheet");
        t.dir("DEST");
        t.dir("OLD");
        t.file("KEEP/F.WK3", "kept", (k.hidden ? FileAttr::Hidden : FileAttr()) | FileAttr::ReadOnly);
        const std::string stored = t.rawattr("KEEP/F.WK3");
        ASSERT_EQ(link((t / "KEEP/F.WK3").c_str(), (t / k.linked).c_str()), 0);
        RunResult r = RunVarnhlp(RunOn(t).words(k.args).keys(k.keys));
        EXPECT_EQ(r.exitCode, 0) << r.screen;
        EXPECT_TRUE(t.exists("RES.OK")) << r.screen;
        EXPECT_EQ(t.read("KEEP/F.WK3"), "kept");
        EXPECT_FALSE(OwnerWritable(t / "KEEP/F.WK3"));
        EXPECT_EQ(t.rawattr("KEEP/F.WK3"), stored);
    }
}

TEST_F(LinuxMapping, SettingAttributesWritesTheModeAndTheHexForm) {
    struct Case {
        const char* what;
        bool dir;
        int storedBefore;  // user.DOSATTRIB set up through the host, -1 none
        bool readOnlyBefore;
        uint8_t set;
        uint8_t after;
        const char* stored;
    } cases[] = {
        {"read-only", false, -1, false, 33, 33, "<none>"},  // the mode alone: a file without a value has archive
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
        EXPECT_EQ(OwnerWritable(c / name), !(k.after & 1));
        if (!k.dir) {
            EXPECT_EQ(c.read(name), "content");
        }
    }
    c.file("F");
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F"), 48), DOS_ACCESS_DENIED);   // a file cannot become a directory
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F"), 40), DOS_ACCESS_DENIED);   // nor a label
    EXPECT_EQ(DosSetAttr(ToStr("C:\\"), 32), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\NOPE"), 32), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\NODIR\\F"), 32), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(StoredAttr(c / "F"), "<none>");
}

TEST_F(LinuxMapping, TheOwnerOfAFileCanChangeItsAttributesWithoutBeingRoot) {
    chmod(c.path().c_str(), 0777);
    c.file("OWN.TXT", "mine");
    c.file("ROOTS.TXT", "root's");
    chown((c / "OWN.TXT").c_str(), 65534, 65534);
    chmod((c / "OWN.TXT").c_str(), 0644);

    EXPECT_EQ(AsNobody([] { return DosSetAttr(ToStr("C:\\OWN.TXT"), 1); }), DOS_OK);
    EXPECT_FALSE(OwnerWritable(c / "OWN.TXT"));
    // Hidden added to a file that is already read-only.
    EXPECT_EQ(AsNobody([] { return DosSetAttr(ToStr("C:\\OWN.TXT"), 3); }), DOS_OK);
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
    chmod(c.path().c_str(), 0755);
    EXPECT_EQ(AsNobody([] { return DosDelete(ToStr("C:\\ROOTS.TXT")); }), DOS_ACCESS_DENIED);
    EXPECT_EQ(AsNobody([] {
                  FileHandle h;
                  return DosCreate(ToStr("C:\\NEW.TXT"), h);
              }),
              DOS_ACCESS_DENIED);
    EXPECT_EQ(c.read("ROOTS.TXT"), "root's");
}

TEST_F(LinuxMapping, WithoutUserExtendedAttributesHiddenAndSystemCannotBeSet) {
    Mount m(c / "ram", "ramfs", "");
    if (!m.ok) GTEST_SKIP() << "cannot mount ramfs here";
    Init("C=" + m.dir, m.dir);
    ASSERT_EQ(WriteDos("C:\\F.TXT", "x"), DOS_OK);
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\F.TXT"), attr), DOS_OK);
    EXPECT_EQ(attr, 32);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F.TXT"), 34), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F.TXT"), 36), DOS_ACCESS_DENIED);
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
TEST_F(LinuxMapping, SambaBinaryValuesKeepReadOnlyAndSettingAttributesKeepsTheRestOfThem) {
    ASSERT_EQ(getuid(), 0u);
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
        ASSERT_TRUE(OwnerWritable(c / "SAMBA.WK3"));
        uint8_t attr = 0;
        EXPECT_EQ(DosGetAttr(ToStr("C:\\SAMBA.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, k.attr);
        auto found = FindAll("C:\\*.WK3", 39);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].attr, k.attr);
        FileHandle h;
        EXPECT_EQ(DosDelete(ToStr("C:\\SAMBA.WK3")), DOS_ACCESS_DENIED);
        EXPECT_EQ(DosCreate(ToStr("C:\\SAMBA.WK3"), h), DOS_ACCESS_DENIED);
        EXPECT_EQ(OpenClose("C:\\SAMBA.WK3", OPEN_WRITE), DOS_ACCESS_DENIED);
        EXPECT_EQ(OpenClose("C:\\SAMBA.WK3", OPEN_READWRITE), DOS_ACCESS_DENIED);
        EXPECT_EQ(Content("C:\\SAMBA.WK3"), "keep");
        EXPECT_EQ(c.rawattr("SAMBA.WK3"), value);

        EXPECT_EQ(DosSetAttr(ToStr("C:\\SAMBA.WK3"), 32), DOS_OK);
        EXPECT_EQ(DosGetAttr(ToStr("C:\\SAMBA.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, 32);
        EXPECT_EQ(c.rawattr("SAMBA.WK3"), SambaDosAttrib(k.version, (k.word & ~0x27u) | 0x20));
        EXPECT_TRUE(OwnerWritable(c / "SAMBA.WK3"));
        // Read-only set from here goes into the word as well, for Samba to see.
        EXPECT_EQ(DosSetAttr(ToStr("C:\\SAMBA.WK3"), 35), DOS_OK);
        EXPECT_EQ(c.rawattr("SAMBA.WK3"), SambaDosAttrib(k.version, (k.word & ~0x27u) | 0x23));
        EXPECT_FALSE(OwnerWritable(c / "SAMBA.WK3"));
        EXPECT_EQ(DosSetAttr(ToStr("C:\\SAMBA.WK3"), 32), DOS_OK);
        EXPECT_EQ(DosDelete(ToStr("C:\\SAMBA.WK3")), DOS_OK);
        EXPECT_TRUE(c.list().empty());
    }
    // A value whose word Samba has not set: setting 32 sets the word and
    // says so in the flags; the creation time stays.
    c.file("NOWORD");
    c.rawattr("NOWORD", SambaDosAttrib(5, 0x01, 0x10));
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\NOWORD"), attr), DOS_OK);
    EXPECT_EQ(attr, 32);  // no valid word: an ordinary file
    EXPECT_EQ(DosDelete(ToStr("C:\\NOWORD")), DOS_OK);
    c.file("NOWORD");
    c.rawattr("NOWORD", SambaDosAttrib(5, 0x01, 0x10));
    EXPECT_EQ(DosSetAttr(ToStr("C:\\NOWORD"), 34), DOS_OK);
    EXPECT_EQ(c.rawattr("NOWORD"), SambaDosAttrib(5, 0x22, 0x11));
    // A Samba directory made ordinary keeps its value too.
    c.dir("SDIR");
    c.rawattr("SDIR", SambaDosAttrib(4, 0x12));
    EXPECT_EQ(DosGetAttr(ToStr("C:\\SDIR"), attr), DOS_OK);
    EXPECT_EQ(attr, 18);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\SDIR"), 16), DOS_OK);
    EXPECT_EQ(c.rawattr("SDIR"), SambaDosAttrib(4, 0x10));
}

// A file created, or created over, carries the archive bit as DOS gives
// it: in a Samba binary value its word alone changes, anything else
// becomes the hex text. (A hidden or system file is never created over.)
TEST_F(LinuxMapping, ACreatedFileCarriesTheArchiveBit) {
    struct Case {
        const char* what;
        std::string before;  // "" none
        std::string after;
    } cases[] = {
        {"a new file", "", "0x20"},
        {"over a file without archive", "0x0", "0x20"},
        {"over an unknown value", "junk", "0x20"},
        {"over a Samba ordinary file", SambaDosAttrib(5, 0x00), SambaDosAttrib(5, 0x20)},
        {"over a Samba version 3 value", SambaDosAttrib(3, 0x80, 0x11, "0x80"), SambaDosAttrib(3, 0xA0, 0x11, "0x80")},
        {"over a Samba version 4 value without a word", SambaDosAttrib(4, 0, 0x10), SambaDosAttrib(4, 0x20, 0x11)},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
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
        ASSERT_EQ(DosDelete(ToStr("C:\\NEW.WK3")), DOS_OK);
    }
}

// The program never creates over or cuts a file it is reading from, by
// whatever name (a hard link of it): that is access denied, the file
// untouched. Once it is closed the file may be created over as usual.
TEST_F(LinuxMapping, AFileOpenForReadingIsNeverCreatedOverNorCut) {
    c.file("DATA/BUDGET.FM3", "format");
    ASSERT_EQ(link((c / "DATA/BUDGET.FM3").c_str(), (c / "SAVE.FM3").c_str()), 0);
    FileHandle in, rw, out;
    ASSERT_EQ(DosOpen(ToStr("C:\\DATA\\BUDGET.FM3"), OPEN_READ, in), DOS_OK);
    EXPECT_EQ(DosCreate(ToStr("C:\\DATA\\BUDGET.FM3"), out), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosCreate(ToStr("C:\\SAVE.FM3"), out), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosCreate(ToStr("C:\\save.fm3"), out), DOS_ACCESS_DENIED);
    // Cutting it through another handle is refused as well.
    ASSERT_EQ(DosOpen(ToStr("C:\\SAVE.FM3"), OPEN_READWRITE, rw), DOS_OK);
    uint16_t put = 1;
    EXPECT_EQ(DosWrite(rw, "", 0, put), DOS_ACCESS_DENIED);
    EXPECT_EQ(c.read("DATA/BUDGET.FM3"), "format");
    char buf[16];
    uint16_t got = 0;
    EXPECT_EQ(DosRead(in, buf, sizeof buf, got), DOS_OK);
    EXPECT_EQ(std::string(buf, got), "format");
    EXPECT_EQ(DosClose(in), DOS_OK);
    // Its own handle alone may cut it.
    EXPECT_EQ(DosWrite(rw, "", 0, put), DOS_OK);
    EXPECT_EQ(DosClose(rw), DOS_OK);
    EXPECT_EQ(c.read("SAVE.FM3"), "");
    // No longer read, it may be created over again: by that name, which
    // gets a file of its own, the other name keeping the shared one.
    EXPECT_EQ(WriteDos("C:\\SAVE.FM3", "new"), DOS_OK);
    EXPECT_EQ(c.read("SAVE.FM3"), "new");
    EXPECT_EQ(c.read("DATA/BUDGET.FM3"), "");
}

// Creating over a name that other names share (a hard link) gives that
// name a file of its own: what is written there never reaches the other
// names, which keep their content. The name keeps its host spelling, the
// new file is an ordinary one, and a read-only file is refused as ever,
// by any of its names.
TEST_F(LinuxMapping, CreatingOverANameOtherNamesShareGivesItAFileOfItsOwn) {
    c.file("SHEET.WK3", "the worksheet");
    ASSERT_EQ(link((c / "SHEET.WK3").c_str(), (c / "PLAN.FM3").c_str()), 0);
    ASSERT_EQ(link((c / "SHEET.WK3").c_str(), (c / "plan.wk3").c_str()), 0);
    c.dosattr("SHEET.WK3", 0);  // no archive bit: a value of the shared file
    EXPECT_EQ(WriteDos("C:\\PLAN.FM3", "the format file"), DOS_OK);
    EXPECT_EQ(WriteDos("C:\\PLAN.WK3", "a copy"), DOS_OK);
    EXPECT_EQ(c.read("SHEET.WK3"), "the worksheet");
    EXPECT_EQ(c.read("PLAN.FM3"), "the format file");
    EXPECT_EQ(c.read("plan.wk3"), "a copy");
    EXPECT_EQ(c.list(), (std::vector<std::string>{"PLAN.FM3", "SHEET.WK3", "plan.wk3"}));
    struct stat st;
    ASSERT_EQ(stat((c / "SHEET.WK3").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\PLAN.FM3"), attr), DOS_OK);
    EXPECT_EQ(attr, ATTR_ARCHIVE);
    EXPECT_EQ(DosGetAttr(ToStr("C:\\SHEET.WK3"), attr), DOS_OK);
    EXPECT_EQ(attr, 0);

    c.file("RO.WK3", "kept");
    ASSERT_EQ(link((c / "RO.WK3").c_str(), (c / "RO.FM3").c_str()), 0);
    c.readOnly("RO.WK3");
    FileHandle h;
    EXPECT_EQ(DosCreate(ToStr("C:\\RO.FM3"), h), DOS_ACCESS_DENIED);
    EXPECT_EQ(c.read("RO.FM3"), "kept");
    EXPECT_EQ(c.read("RO.WK3"), "kept");
    c.readOnly("RO.WK3", false);
}

TEST_F(LinuxMapping, ReadOnlyHoldsForRootToo) {
    ASSERT_EQ(getuid(), 0u) << "this test shows that the layer itself enforces read-only";
    c.file("RO.TXT", "keep", FileAttr::ReadOnly);
    FileHandle h;
    EXPECT_EQ(DosDelete(ToStr("C:\\RO.TXT")), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosCreate(ToStr("C:\\RO.TXT"), h), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosCreate(ToStr("C:\\ro.txt"), h), DOS_ACCESS_DENIED);
    EXPECT_EQ(OpenClose("C:\\RO.TXT", OPEN_WRITE), DOS_ACCESS_DENIED);
    EXPECT_EQ(OpenClose("C:\\RO.TXT", OPEN_READWRITE), DOS_ACCESS_DENIED);
    EXPECT_EQ(c.read("RO.TXT"), "keep");
    EXPECT_EQ(Content("C:\\RO.TXT"), "keep");  // reading is allowed

    EXPECT_EQ(DosRename(ToStr("C:\\RO.TXT"), ToStr("C:\\MOVED.TXT")), DOS_OK);  // and renaming
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\MOVED.TXT"), attr), DOS_OK);
    EXPECT_EQ(attr, 33);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\MOVED.TXT"), 32), DOS_OK);
    EXPECT_EQ(DosDelete(ToStr("C:\\MOVED.TXT")), DOS_OK);
    EXPECT_TRUE(c.list().empty());
}

TEST_F(LinuxMapping, DatesComeFromTheModificationTimeAndSetIt) {
    c.file("OLD.TXT", "o");
    c.mtime("OLD.TXT", 1994, 3, 15, 13, 45, 31);
    c.file("ANCIENT.TXT");
    c.mtime("ANCIENT.TXT", 1975, 6, 1, 12, 0, 0);
    auto found = FindAll("C:\\*.TXT", 32);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "ANCIENT.TXT");
    EXPECT_EQ(found[0].dateTime, PackedDosTime(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(found[1].dateTime, PackedDosTime(1994, 3, 15, 13, 45, 30));

    FileHandle h;
    ASSERT_EQ(DosOpen(ToStr("C:\\OLD.TXT"), OPEN_READ, h), DOS_OK);
    uint32_t dt = 0;
    EXPECT_EQ(DosGetFileTime(h, dt), DOS_OK);
    EXPECT_EQ(dt, PackedDosTime(1994, 3, 15, 13, 45, 30));
    DosClose(h);

    // Set after the last write, the date stands when the file is closed.
    ASSERT_EQ(DosCreate(ToStr("C:\\NEW.TXT"), h), DOS_OK);
    uint16_t put;
    ASSERT_EQ(DosWrite(h, "data", 4, put), DOS_OK);
    EXPECT_EQ(DosSetFileTime(h, PackedDosTime(2001, 9, 8, 7, 6, 4)), DOS_OK);
    EXPECT_EQ(DosClose(h), DOS_OK);
    struct stat st;
    ASSERT_EQ(stat((c / "NEW.TXT").c_str(), &st), 0);
    EXPECT_EQ((int64_t)st.st_mtime, LocalSeconds(2001, 9, 8, 7, 6, 4));
    EXPECT_EQ(FindAll("C:\\NEW.TXT", 32)[0].dateTime, PackedDosTime(2001, 9, 8, 7, 6, 4));
}

// A search packs the times of many files in a row: times of one day, and
// of the days summer time begins and ends (the hour that is skipped, the
// hour that comes twice), each come out as the time zone gives them.
TEST_F(LinuxMapping, SearchTimesFollowTheTimeZoneAcrossSummerTimeChanges) {
    struct ZoneForTest {
        std::string before;
        bool had;
        explicit ZoneForTest(const char* tz) {
            const char* old = getenv("TZ");
            had = old != nullptr;
            if (had) before = old;
            setenv("TZ", tz, 1);
            tzset();
        }
        ~ZoneForTest() {
            if (had) setenv("TZ", before.c_str(), 1);
            else unsetenv("TZ");
            tzset();
        }
    } zone("CET-1CEST,M3.5.0,M10.5.0/3");   // summer time from the last Sunday of March, 02:00, to that of October, 03:00
    struct Case {
        const char* name;
        int y, mo, d, h, mi, s;   // UTC
        int ly, lmo, ld, lh, lmi, ls;   // as the zone shows it
    } cases[] = {
        {"A1.TXT", 2021, 6, 10, 6, 0, 0, 2021, 6, 10, 8, 0, 0},
        {"A2.TXT", 2021, 6, 10, 18, 30, 10, 2021, 6, 10, 20, 30, 10},
        {"A3.TXT", 2021, 6, 10, 21, 59, 59, 2021, 6, 10, 23, 59, 58},
        {"A4.TXT", 2021, 6, 10, 22, 0, 0, 2021, 6, 11, 0, 0, 0},
        {"B1.TXT", 2021, 3, 27, 23, 0, 0, 2021, 3, 28, 0, 0, 0},
        {"B2.TXT", 2021, 3, 28, 0, 30, 0, 2021, 3, 28, 1, 30, 0},
        {"B3.TXT", 2021, 3, 28, 1, 30, 0, 2021, 3, 28, 3, 30, 0},
        {"B4.TXT", 2021, 3, 28, 21, 0, 0, 2021, 3, 28, 23, 0, 0},
        {"C1.TXT", 2021, 10, 30, 23, 0, 0, 2021, 10, 31, 1, 0, 0},
        {"C2.TXT", 2021, 10, 31, 0, 30, 0, 2021, 10, 31, 2, 30, 0},
        {"C3.TXT", 2021, 10, 31, 1, 30, 0, 2021, 10, 31, 2, 30, 0},
        {"C4.TXT", 2021, 10, 31, 11, 0, 0, 2021, 10, 31, 12, 0, 0},
        {"D1.TXT", 2021, 6, 10, 7, 0, 0, 2021, 6, 10, 9, 0, 0},   // the first day again
    };
    for (const Case& k : cases) {
        c.file(k.name, "t");
        struct tm utc = {};
        utc.tm_year = k.y - 1900;
        utc.tm_mon = k.mo - 1;
        utc.tm_mday = k.d;
        utc.tm_hour = k.h;
        utc.tm_min = k.mi;
        utc.tm_sec = k.s;
        struct timespec times[2] = {{timegm(&utc), 0}, {timegm(&utc), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (c / k.name).c_str(), times, 0), 0);
    }
    auto found = FindAll("C:\\*.TXT", 32);
    ASSERT_EQ(found.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < found.size(); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        EXPECT_EQ(found[i].name, k.name);
        EXPECT_EQ(found[i].dateTime, PackedDosTime(k.ly, k.lmo, k.ld, k.lh, k.lmi, k.ls));
    }
}

TEST_F(LinuxMapping, SizesBeyond32BitsReadAsTheLargest32BitValue) {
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
        ASSERT_EQ(truncate((c / k.name).c_str(), k.size), 0) << "sparse file " << k.name;
    }
    for (auto& k : cases) {
        auto found = FindAll(std::string("C:\\") + k.name, 32);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].size, k.reported) << k.name;
    }
}

TEST_F(LinuxMapping, TheVerifyFlagIsPerRunAndItsFilesAreWrittenThrough) {
    EXPECT_FALSE(DosGetVerify());
    DosSetVerify(true);
    EXPECT_TRUE(DosGetVerify());
    EXPECT_EQ(WriteDos("C:\\V.TXT", "verified"), DOS_OK);
    EXPECT_EQ(c.read("V.TXT"), "verified");
    Init("C=" + c.path(), c.path());
    EXPECT_FALSE(DosGetVerify());
}

}  // namespace
