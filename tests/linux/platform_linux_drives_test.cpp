// How the Linux layer maps DOS drives onto host directories: the drive
// table and the start of a run, paths that never lead outside a drive's
// directory (not even through a directory swapped for a link), a drive's
// directory that goes and comes back, and the verify flag of a run.
#include "platform_test.h"

namespace {

using namespace platform_test;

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
