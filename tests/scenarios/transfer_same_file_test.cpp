// A COPY, MOVE or DUPL whose source and destination are one and the same
// directory or name, however spelled and through whichever drive, is
// refused before anything is touched; nearby places are not the same.
#include <gtest/gtest.h>

#include "harness.h"
#include "transfer_test.h"

namespace {

using namespace transfer_test;

// Copying a worksheet onto itself would delete or truncate it before it
// is read: every spelling of the same file is refused before anything is
// touched.
TEST_F(Transfer, SourceAndDestinationThatAreOneFileAreRefused) {
    struct Case {
        const char* word;
        const char* from;  // argument 4
        const char* to;    // argument 5 (COPY, MOVE) or the duplicate name (DUPL)
        const char* name;  // the worksheet's base name
        const char* cwd;   // current directory of drive C, below its root
        const char* message;  // null: "NAME.WK3 not copied: FROM and TO are the same directory."
    };
    const Case cases[] = {
        {"COPY", "C:\\DATA", "C:\\DATA", "BUDGET", "", "BUDGET.WK3 not copied: C:\\DATA and C:\\DATA are the same directory."},
        {"C", "C:\\DATA", "C:\\data", "BUDGET", "", nullptr},
        {"C", "C:\\DATA", "C:\\DATA\\..\\DATA", "BUDGET", "", nullptr},
        {"C", "C:\\DATA", "C:\\DATA\\.", "BUDGET", "", nullptr},
        {"C", "C:\\DATA", "C:\\DATA\\SUB\\..", "BUDGET", "", nullptr},
        {"C", "C:\\DATA", "C:.", "BUDGET", "DATA", nullptr},
        {"C", "C:.", "C:\\DATA", "BUDGET", "DATA", nullptr},
        {"C", "C:\\DATA", "C:DATA", "BUDGET", "", nullptr},
        {"C", "C:\\DATA", "D:\\DATA", "BUDGET", "", nullptr},  // D is a second name of drive C's folder
        {"C", "C:\\", "C:\\", "BUDGET", "", nullptr},
        {"C", "C:\\", "C:", "BUDGET", "", nullptr},
        {"MOVE", "C:\\DATA", "C:\\DATA", "BUDGET", "", "BUDGET.WK3 not moved: C:\\DATA and C:\\DATA are the same directory."},
        {"M", "C:\\DATA", "C:\\data\\..\\DATA", "BUDGET", "", nullptr},
        {"M", "C:\\DATA", "C:.", "BUDGET", "DATA", nullptr},
        {"DUPL", "C:\\DATA", "BUDGET", "BUDGET", "", "BUDGET.WK3 not duplicated: BUDGET.WK3 is the worksheet's own name."},
        {"DUPL", "C:\\DATA", "budget", "BUDGET", "", "BUDGET.WK3 not duplicated: budget.WK3 is the worksheet's own name."},
        {"DUPL", "C:\\DATA", "BUDGET123", "BUDGET12", "",
         "BUDGET12.WK3 not duplicated: BUDGET123.WK3 is the worksheet's own name."},
        {"DUPL", "C:\\DATA\\..\\DATA", "BUDGET", "BUDGET", "",
         "BUDGET.WK3 not duplicated: BUDGET.WK3 is the worksheet's own name."},
    };
    for (const Case& k : cases) {
        const std::string word = k.word, from = k.from, to = k.to, name = k.name;
        SCOPED_TRACE(word + " " + from + " " + to);
        // On DOS this fixture (its read-only file) needs a FAT image, which
        // cannot be two drives; the test below has one folder as two
        // drives on DOS as well.
        const bool twoDrives = to.compare(0, 2, "D:") == 0;
        if (twoDrives && DosSkipsCase(DosLimit::SharedFolder)) continue;
        TempTree t;
        const std::string dir = from == "C:\\" ? "" : "DATA";
        const std::string at = dir.empty() ? "" : dir + "/";
        t.file(at + name + ".WK3", PseudoRandomBytes(5000, 7));
        t.file(at + name + ".FM3", "wysiwyg");
        t.file(at + name + ".FMT", "older");
        t.file(at + name + ".ALL", "allways", FileAttr::ReadOnly);
        t.dir("DATA/SUB");
        auto before = Snapshot(t, dir);

        const bool dupl = word == "DUPL";
        RunOn command = dupl ? CommandOn(t, word, {from, name, to, "WK3"}).keys("\n")
                             : CommandOn(t, word, {from, to, name, "WK3"}).keys("y\n");
        command.in(k.cwd);
        if (twoDrives) command.drive('D', t.path());
        RunResult r = RunVarnhlp(command);

        const std::string message =
            k.message ? k.message
                      : name + ".WK3 not " + (word[0] == 'M' ? "moved" : "copied") + ": " + from + " and " + to +
                            " are the same directory.";
        std::vector<std::string> lines;
        if (!dupl) lines = Question(name + ".WK3", to);
        for (const std::string& l : {std::string(""), message, std::string(""), std::string("Press enter to exit.")})
            lines.push_back(l);
        EXPECT_EQ(r.screen, VarnhlpScreen(lines));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_FALSE(r.inputEnded);
        EXPECT_TRUE(r.pauses.empty());
        EXPECT_FALSE(t.exists("RES.OK"));
        EXPECT_EQ(Snapshot(t, dir), before);
        t.readOnly(at + name + ".ALL", false);
    }
}

// A lower-case drive letter never passes the drive check, so that
// spelling cannot reach the copy at all.
TEST_F(Transfer, ALowerCaseDriveLetterStopsAtTheDriveCheck) {
    c.file("DATA/BUDGET.WK3", "sheet");
    auto before = snapshot("DATA");
    RunResult r = Run("C", {"C:\\DATA", "c:\\data", "BUDGET", "WK3"}, "E");
    EXPECT_EQ(r.screen, VarnhlpScreen({"Disk c:\\data could not be accessed.", "Press enter to chk disk again or type \"E\" to EXIT.",
                                "E"}));
    EXPECT_EQ(snapshot("DATA"), before);
}

// Other directories than the source's are copied into as usual, also
// when they are spelled much like it.
TEST_F(Transfer, ANearbyDirectoryIsNotTheSameOne) {
    c.file("DATA/BUDGET.WK3", "sheet");
    c.dir("DATA/SUB");
    RunResult r = Run("C", {"C:\\DATA", "C:\\DATA\\SUB", "BUDGET", "WK3"});
    EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(5), "BUDGET.WK3 copied from C:\\DATA to C:\\DATA\\SUB", "", kReturning}));
    EXPECT_EQ(c.read("DATA/SUB/BUDGET.WK3"), "sheet");
    r = Run("DUPL", {"C:\\DATA", "BUDGET", "BUDGET1", "WK3"});
    EXPECT_EQ(c.read("DATA/BUDGET1.WK3"), "sheet");
}

// One directory reached through two drives (one folder as drives C and D,
// or D's folder a directory of C): DOS names it differently on each, but
// it is the same directory, and the copy would delete the worksheet
// before reading it. Nothing is cleared or copied.
TEST_F(Transfer, ADirectoryReachedThroughAnotherDriveIsTheSameDirectory) {
    struct Case {
        const char* word;
        const char* from;
        const char* to;
        const char* folderOfD;  // below the tree: "" is C's own folder
        const char* dir;        // where the worksheet is, below the tree
    };
    const Case cases[] = {
        {"COPY", "C:\\DATA", "D:\\DATA", "", "DATA"},
        {"MOVE", "C:\\DATA", "D:\\DATA", "", "DATA"},
        {"C", "D:\\DATA", "C:\\DATA", "", "DATA"},
        {"C", "C:\\", "D:\\", "", ""},
        {"C", "C:\\DATA", "D:\\", "DATA", "DATA"},
        {"M", "D:\\", "C:\\DATA", "DATA", "DATA"},
    };
    for (const Case& k : cases) {
        const std::string word = k.word, from = k.from, to = k.to;
        SCOPED_TRACE(word + " " + from + " " + to);
        TempTree t;
        const std::string at = *k.dir ? std::string(k.dir) + "/" : "";
        t.file(at + "BUDGET.WK3", PseudoRandomBytes(5000, 7));
        t.file(at + "BUDGET.FM3", "wysiwyg");
        t.dir("SUB");
        auto before = Snapshot(t, k.dir);
        const std::string d = *k.folderOfD ? t / k.folderOfD : t.path();
        RunResult r = RunVarnhlp(CommandOn(t, word, {from, to, "BUDGET", "WK3"}).keys("y\n").drive('D', d));
        std::vector<std::string> lines = Question("BUDGET.WK3", to);
        for (const std::string& l : {std::string(""),
                                     "BUDGET.WK3 not " + std::string(word[0] == 'M' ? "moved" : "copied") + ": " +
                                         from + " and " + to + " are the same directory.",
                                     std::string(""), std::string("Press enter to exit.")})
            lines.push_back(l);
        EXPECT_EQ(r.screen, VarnhlpScreen(lines));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_EQ(Snapshot(t, k.dir), before);
        EXPECT_EQ(t.list(k.dir).size(), *k.dir ? 2u : 3u);  // the test of one place left nothing behind
        EXPECT_FALSE(t.exists("RES.OK"));
    }
}

// Two drives that each hold a directory and a worksheet of the same names
// are two places: the copy replaces the other drive's worksheet, and the
// test that tells one place from two leaves nothing behind on either.
TEST_F(Transfer, TheSameNamesOnTwoDrivesAreTwoFiles) {
    TempTree d;
    c.file("DATA/BUDGET.WK3", "the new sheet");
    d.file("DATA/BUDGET.WK3", "the old sheet");
    otherDrives = {{'D', d.path()}};
    RunResult r = Run("COPY", {"C:\\DATA", "D:\\DATA", "BUDGET", "WK3"}, "y");
    std::vector<std::string> lines = Question("BUDGET.WK3", "D:\\DATA");
    for (const std::string& l : {std::string(""), "working" + Dots(13), std::string("BUDGET.WK3 copied from C:\\DATA to D:\\DATA"),
                                 std::string(""), std::string(kReturning)})
        lines.push_back(l);
    EXPECT_EQ(r.screen, VarnhlpScreen(lines));
    EXPECT_EQ(d.read("DATA/BUDGET.WK3"), "the new sheet");
    EXPECT_EQ(c.list("DATA"), std::vector<std::string>{"BUDGET.WK3"});
    EXPECT_EQ(d.list("DATA"), std::vector<std::string>{"BUDGET.WK3"});
}

}  // namespace
