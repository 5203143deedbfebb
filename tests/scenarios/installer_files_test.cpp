// VARNINST scenarios, the file steps: an earlier worksheet kept or backed
// up, the autoload worksheet, destinations linked to the shipped files,
// free space and room on the disk, and fatal file errors, run against a
// floppy drive A and a hard drive C made of temporary directories.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>

#include "disk_faults.h"
#include "dos.h"
#include "harness.h"
#include "installer_test.h"

namespace {

using namespace installer_test;

// --------------------------------------------------- an earlier worksheet

TEST_F(Installer, ReplaceQuestionRepeatsThenRenamesWorksheetAndFormatFile) {
    Ship(a);
    c.file("123/VARNELWK.WK3", "my old worksheet");
    c.file("123/VARNELWK.FM3", "my old format");
    RunResult r = RunInstaller(Keys({"y", "a", "C:\\123", "", "maybe", "yes, go ahead", "", "C:\\DOS", ""}));
    EXPECT_EQ(r.exitCode, 0);
    std::string expected = Introduction() + Proceed("y") + SourcePrompt("a") + LotusPrompt("C:\\123") + "\n" +
                           "\f" + ReplaceQuestion("C:\\123", "") + ReplaceQuestion("C:\\123", "maybe") +
                           ReplaceQuestion("C:\\123", "yes, go ahead") + "\f" +
                           Lines({"VARNELWK.WK3 renamed to OLDVARN.WK3", "VARNELWK.FM3 renamed to OLDVARN.FM3"}) +
                           Copied("A:\\", "VARNELWK.WK3", "C:\\123") + Copied("A:\\", "VARNELWK.FM3", "C:\\123") +
                           "\n" + Copied("A:\\", "AUTO123.WK3", "C:\\123") + PartOneEnd() +
                           SupportPrompt("C:\\DOS") + Copied("A:\\", "VARNHLP.EXE", "C:\\DOS") + Completed();
    EXPECT_EQ(r.screen, expected);
    ExpectPartOneInstalled("123");
    EXPECT_EQ(c.read("123/OLDVARN.WK3"), "my old worksheet");
    EXPECT_EQ(c.read("123/OLDVARN.FM3"), "my old format");
}

TEST_F(Installer, ReplaceAnswerKeepsOrBacksUpTheEarlierWorksheet) {
    Ship(a);
    struct Case {
        std::string name;
        bool formatFile, oldWorksheet, oldFormat;
        std::string answer;
        std::map<std::string, std::string> after;  // files of C:\123 but the new ones
        std::string lines;                         // between the replace question and part one's AUTO123 step
    } cases[] = {
        {"Y without a format file", false, false, false, "Y",
         {{"OLDVARN.WK3", "current"}},
         Lines({"VARNELWK.WK3 renamed to OLDVARN.WK3"})},
        {"Y with earlier backups", true, true, true, "y",
         {{"OLDVARN.WK3", "current"}, {"OLDVARN.FM3", "current format"}},
         Lines({"VARNELWK.WK3 renamed to OLDVARN.WK3", "VARNELWK.FM3 renamed to OLDVARN.FM3"})},
        // An earlier format backup stays when there is no format file to take its place.
        {"Y, no format file, earlier backups", false, true, true, "Y",
         {{"OLDVARN.WK3", "current"}, {"OLDVARN.FM3", "earlier format"}},
         Lines({"VARNELWK.WK3 renamed to OLDVARN.WK3"})},
        {"N", true, true, false, "No thanks",
         {{"VARNELWK.WK3", "current"}, {"VARNELWK.FM3", "current format"}, {"OLDVARN.WK3", "earlier"}},
         Lines({"VARNELWK.WK3 not copied.  Press enter to continue.", ""})},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::filesystem::remove_all(c / "123");
        c.file("123/VARNELWK.WK3", "current");
        if (k.formatFile) c.file("123/VARNELWK.FM3", "current format");
        if (k.oldWorksheet) c.file("123/OLDVARN.WK3", "earlier");
        if (k.oldFormat) c.file("123/OLDVARN.FM3", "earlier format");
        bool keep = k.answer[0] == 'N';
        // Keeping the worksheet asks for one more Enter.
        RunResult r = RunInstaller(keep ? Keys({"y", "a", "C:\\123", k.answer, "", "", "C:\\DOS", ""})
                                   : Keys({"y", "a", "C:\\123", k.answer, "", "C:\\DOS", ""}));
        EXPECT_EQ(r.exitCode, 0);
        std::string copies = keep ? "" : Copied("A:\\", "VARNELWK.WK3", "C:\\123") +
                                             Copied("A:\\", "VARNELWK.FM3", "C:\\123");
        std::string part = ReplaceQuestion("C:\\123", k.answer) + "\f" + k.lines + copies + "\n" +
                           Copied("A:\\", "AUTO123.WK3", "C:\\123") + PartOneEnd();
        EXPECT_NE(r.screen.find(part), std::string::npos) << r.screen;
        ExpectEnding(r.screen, Copied("A:\\", "VARNHLP.EXE", "C:\\DOS") + Completed());

        std::map<std::string, std::string> want = k.after;
        if (!keep) {
            want["VARNELWK.WK3"] = shipped["VARNELWK.WK3"];
            want["VARNELWK.FM3"] = shipped["VARNELWK.FM3"];
        }
        want["AUTO123.WK3"] = shipped["AUTO123.WK3"];
        std::map<std::string, std::string> got;
        for (auto& n : c.list("123")) got[n] = c.read("123/" + n);
        EXPECT_EQ(got, want);
    }
}

TEST_F(Installer, BackupThatCannotBeRenamedStopsWithTheManualRenameAdvice) {
    SKIP_WHERE_DOS_CANNOT(HostFaults);
    Ship(a);
    c.file("123/VARNELWK.WK3", "current");
    Immutable frozen(c / "123");
    if (!frozen.set()) GTEST_SKIP() << "the immutable flag is not available here";
    RunResult r = RunInstaller(Keys({"y", "a", "C:\\123", "y", ""}));
    EXPECT_EQ(r.exitCode, 0);
    ExpectEnding(r.screen, ReplaceQuestion("C:\\123", "y") + "\f" +
                                 Stopped({"VARNELWK.WK3 could not be renamed to OLDVARN.WK3",
                                          "You will need to rename it manually before proceeding"}));
    EXPECT_EQ(c.list("123"), std::vector<std::string>{"VARNELWK.WK3"});
    EXPECT_EQ(c.read("123/VARNELWK.WK3"), "current");
}

// ------------------------------------------------ the autoload worksheet

TEST_F(Installer, ExistingAutoloadWorksheetIsKeptWithAdvice) {
    Ship(a);
    c.file("123/auto123.wk3", "the user's own autoload");
    RunResult r = RunInstaller(Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.screen.find(Copied("A:\\", "VARNELWK.FM3", "C:\\123") + "\n" +
                            Lines({"", "", "The Directory specified, C:\\123, already contains an AUTO123 spreadsheet",
                                   "", "You will need to modify it to automatically load VARNELWK.WK3.",
                                   "the macro instructions you should add are:  /frVARNELWK.WK3~"}) +
                            PartOneEnd()),
              std::string::npos)
        << r.screen;
    EXPECT_EQ(c.list("123"), (std::vector<std::string>{"VARNELWK.FM3", "VARNELWK.WK3", "auto123.wk3"}));
    EXPECT_EQ(c.read("123/auto123.wk3"), "the user's own autoload");
    EXPECT_EQ(c.read("DOS/VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
}

// ------------------------------- destinations linked to the shipped files

// A destination file that is a hard link of the shipped file is that file
// under a second name: creating it would empty the shipped file. The copy
// stops before anything is created; what was installed before stays.
TEST_F(Installer, DestinationThatIsAHardLinkOfTheShippedFileIsRefused) {
    SKIP_WHERE_DOS_CANNOT(HostNames);
    struct Case {
        std::string name;
        std::string link;  // below drive C
        std::string keys;
        std::string ending;
    } cases[] = {
        {"VARNHLP.EXE", "DOS/VARNHLP.EXE", Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""}),
         SupportPrompt("C:\\DOS") + Stopped({"The source file A:\\VARNHLP.EXE and the file C:\\DOS\\VARNHLP.EXE",
                                             "should be different, however they are the same file."})},
        {"VARNELWK.FM3", "123/VARNELWK.FM3", Keys({"y", "a", "C:\\123", ""}),
         Copied("A:\\", "VARNELWK.WK3", "C:\\123") +
             Stopped({"The source file A:\\VARNELWK.FM3 and the file C:\\123\\VARNELWK.FM3",
                      "should be different, however they are the same file."})},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempTree floppy, hd;
        Ship(floppy);
        hd.dir("123");
        hd.dir("DOS");
        ASSERT_EQ(link((floppy / k.name).c_str(), (hd / k.link).c_str()), 0);
        RunResult r = RunInstaller(k.keys, {}, "A=" + floppy.path() + ";C=" + hd.path());
        EXPECT_EQ(r.exitCode, 0);
        ExpectEnding(r.screen, k.ending);
        for (auto& f : shipped) EXPECT_EQ(floppy.read(f.first), f.second) << f.first;
        EXPECT_EQ(hd.read(k.link), shipped[k.name]);
    }
}

// A destination file that is a hard link of ANOTHER shipped file is no
// copy onto itself: it gets a file of its own when it is created, so the
// installation runs as ever and the shipped file it was linked to keeps
// its bytes.
TEST_F(Installer, DestinationLinkedToAnotherShippedFileIsNeverWrittenThrough) {
    SKIP_WHERE_DOS_CANNOT(HostNames);
    Ship(a);
    ASSERT_EQ(link((a / "VARNELWK.WK3").c_str(), (c / "123/VARNELWK.FM3").c_str()), 0);
    const auto floppy = Snapshot(a);

    RunResult r = RunInstaller(Keys({"y", "a", "c:\\123", "", "c", ""}));

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, FullInstallationScreen());
    ExpectPartOneInstalled("123");
    EXPECT_EQ(c.read("VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
    EXPECT_EQ(Snapshot(a), floppy) << "every shipped file as it was";
}

// ------------------------------------------------------------ free space

TEST_F(Installer, FreeSpaceBelowThreeHundredBytesStopsTheCopy) {
    Ship(a);
    struct Case {
        int32_t free;
        bool copies;
    } cases[] = {{300, true}, {2147483647, true}, {299, false}, {0, false}, {-1, false}};
    for (auto& k : cases) {
        SCOPED_TRACE(k.free);
        std::filesystem::remove_all(c / "123");
        c.dir("123");
        std::string keys = k.copies ? Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""}) : Keys({"y", "a", "C:\\123", ""});
        RunResult r = RunInstaller(keys, {{'C', k.free}});
        EXPECT_EQ(r.exitCode, 0);
        if (k.copies) {
            ExpectPartOneInstalled("123");
            ExpectEnding(r.screen, Completed());
        } else {
            ExpectEnding(r.screen, LotusPrompt("C:\\123") + "\n" +
                                         Lines({"There is insufficient space to copy VARNELWK.WK3",
                                                "5000 bytes required, " + std::to_string(k.free) + " available",
                                                "Installation halted.  Press enter to exit", ""}));
            EXPECT_TRUE(c.list("123").empty());
        }
    }
}

TEST_F(Installer, FreeSpaceIsTestedOnTheSupportProgramsDrive) {
    Ship(a);
    TempTree d;
    d.dir("BIN");
    RunResult r2 = RunInstaller(Keys({"y", "a", "C:\\123", "", "D:\\BIN", ""}), {{'D', 299}},
                           "A=" + a.path() + ";C=" + c.path() + ";D=" + d.path());
    EXPECT_EQ(LastScreen(r2.screen),
              SupportPrompt("D:\\BIN") + Lines({"There is insufficient space to copy VARNHLP.EXE",
                                                "4100 bytes required, 299 available",
                                                "Installation halted.  Press enter to exit", ""}));
    ExpectPartOneInstalled("123");
    EXPECT_TRUE(d.list("BIN").empty());
}

// A copy that runs out of room stops the installation and leaves no
// partial file: the earlier file of that name is replaced only by a whole
// copy, so a support program on the path is never a cut one.
TEST_F(Installer, CopyThatRunsOutOfRoomKeepsTheEarlierFileAndStops) {
    shipped["VARNELWK.WK3"] = Bytes(200 * 1024, 9);
    Ship(a);
    TempTree small;
    SmallDisk disk(small.path(), "64k");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    small.dir("123");
    RunResult r = RunInstaller(Keys({"y", "a", "C:\\123", ""}), {}, "A=" + a.path() + ";C=" + small.path());
    EXPECT_EQ(r.exitCode, 0);
    ExpectEnding(r.screen, LotusPrompt("C:\\123") + "\n" +
                                 Lines({"", "Copying A:\\VARNELWK.WK3 to C:\\123"}) +
                                 Stopped({"VARNELWK.WK3 was not successfully copied."}));
    EXPECT_TRUE(small.list("123").empty());
}

// The disk fills while VARNHLP.EXE is written over an earlier one: the
// earlier program stays byte for byte, and nothing else is left beside it.
TEST_F(Installer, ASupportProgramThatDoesNotFitKeepsTheEarlierOneByteForByte) {
    shipped["VARNHLP.EXE"] = Bytes(120 * 1024, 8);
    Ship(a);
    TempTree d;
    SmallDisk disk(d.path(), "64k");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const std::string earlier = Bytes(30 * 1024, 7);
    d.file("BIN/VARNHLP.EXE", earlier);
    RunResult r = RunInstaller(Keys({"y", "a", "C:\\123", "", "D:\\BIN", ""}), {},
                          "A=" + a.path() + ";C=" + c.path() + ";D=" + d.path());
    EXPECT_EQ(r.exitCode, 0);
    ExpectEnding(r.screen, Lines({"", "Copying A:\\VARNHLP.EXE to D:\\BIN"}) +
                               Stopped({"VARNHLP.EXE was not successfully copied."}));
    EXPECT_EQ(d.list("BIN"), std::vector<std::string>{"VARNHLP.EXE"});
    EXPECT_TRUE(d.read("BIN/VARNHLP.EXE") == earlier) << "the earlier program is kept whole";
}

// A whole copy replaces the earlier file of its name.
TEST_F(Installer, AWholeCopyReplacesTheEarlierSupportProgram) {
    Ship(a);
    c.file("DOS/VARNHLP.EXE", "an earlier release");
    RunResult r = RunInstaller(Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""}));
    EXPECT_EQ(r.exitCode, 0);
    ExpectEnding(r.screen, Completed());
    EXPECT_EQ(c.list("DOS"), std::vector<std::string>{"VARNHLP.EXE"});
    EXPECT_EQ(c.read("DOS/VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
}

// A read that fails in the middle of an answer (a read fault on
// redirected input) ends the installer as the end of the input does: the
// part typed so far is no answer, so nothing is installed into C:\\ for
// an answer meant as C:\\123.
TEST_F(Installer, AReadErrorInTheMiddleOfAnAnswerEndsWithoutInstalling) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    Ship(a);
    const std::string keys = Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""});
    const auto before = Snapshot(c);
    RunResult r = RunVarninst(RunOn(c)
                                  .drives("A=" + a.path() + ";C=" + c.path())
                                  .keys(keys)
                                  .keyReadFailsAt(keys.find("123")));  // after "C:\\"
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.inputEnded);
    EXPECT_EQ(r.screen.find("Copying"), std::string::npos) << r.screen;
    EXPECT_EQ(Snapshot(c), before);
}

// ------------------------------------------------------ fatal file errors

TEST_F(Installer, FileErrorWithoutAMessageOfItsOwnEndsAtOnceWithItsNumber) {
    SKIP_WHERE_DOS_CANNOT(ReadOnlyRefusal);
    Ship(a);
    struct Case {
        std::string name;
        std::function<void()> setUp;
        std::string dir;
        std::string keys;  // after the directory answer
        std::string tail;
        int code;
    } cases[] = {
        // A directory answer naming an ordinary file passes the directory test;
        // the copy cannot create its file there.
        {"directory is a file", [&] {}, "C:\\CONFIG.SYS", "",
         Lines({"", "Copying A:\\VARNELWK.WK3 to C:\\CONFIG.SYS", "File error 3: path not found - program ended."}),
         3},
        {"earlier backup is read-only",
         [&] {
             c.file("123/VARNELWK.WK3", "current");
             c.file("123/OLDVARN.WK3", "earlier", FileAttr::ReadOnly);
         },
         "C:\\123", "y\n", "\f" + Lines({"File error 5: access denied - program ended."}), 5},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::filesystem::remove_all(c / "123");
        c.dir("123");
        k.setUp();
        RunResult r = RunInstaller(Keys({"y", "a", k.dir}) + k.keys);
        EXPECT_EQ(r.exitCode, k.code);
        ExpectEnding(r.screen, k.tail);
    }
    EXPECT_EQ(c.read("123/VARNELWK.WK3"), "current");
    EXPECT_EQ(c.read("123/OLDVARN.WK3"), "earlier");
}

}  // namespace
