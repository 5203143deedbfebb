// VARNINST scenarios: the whole dialogue run against a floppy drive A and a
// hard drive C made of temporary directories, with scripted answers.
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

namespace {

const std::string kStopLine = "Installation halted.  Press enter to exit.";
const std::string kRule(69, '-');

// ------------------------------------------------------ expected screens

std::string Introduction() {
    return "\f" + Lines({std::string(21, ' ') + "\"Varnel\" Installation Program",
                        "",
                        "The install program installs four files to your hard drive:",
                        "",
                        "   VARNELWK.WK3 - the spreadsheet that stores file information",
                        "   VARNELWK.FM3 - the WYSIWYG format file for the above spreadsheet",
                        "   AUTO123.WK3  - A spreadsheet that automatically loads VARNELWK.WK3",
                        "   VARNHLP.EXE - A support program needed to do file functions",
                        "",
                        "You will need to know the following in order to install \"Varnel\":",
                        "",
                        " - The name and path of your Lotus 1-2-3 default directory.",
                        " - The name and path of a directory that is in the path while 1-2-3 is running.",
                        "",
                        "Detailed instructions on how to determine the above are found in the manual.",
                        "",
                        "You will also need about 300K of disk space to install the programs.",
                        "",
                        ""});
}

std::string Proceed(const std::string& typed) {
    return Lines({"Do you wish to proceed (Y/N)?", "", typed});
}

std::string SourcePrompt(const std::string& typed) {
    return Lines({"", "", "Please enter either the letter of the floppy drive containing the above files",
                  "or the full path and directory where the above files are located.", "", typed});
}

std::string LotusPrompt(const std::string& typed) {
    return Lines({"", "Please enter your default Lotus 1-2-3 startup directory and its path.", kRule,
                  "Example:  C:\\WKSFILE",
                  "If uncertain, press enter to exit and check the installation instructions",
                  "for information on how to determine your startup directory.", "", typed, ""});
}

std::string Copied(const std::string& source, const std::string& name, const std::string& dest) {
    return Lines({"", "Copying " + source + name + " to " + dest, name + " copied to " + dest, ""});
}

// Part one's closing lines, the Enter that ends it and the clear screen.
std::string PartOneEnd() {
    return Lines({"", "", "Part one of the installation is complete.  Press enter to go to the next step.", ""}) +
           "\f";
}

std::string SupportPrompt(const std::string& typed) {
    return Lines({"", "", "The last step in the installation is to copy VARNHLP.EXE to ",
                  "a directory that is in your path whenever you run 1-2-3.", "",
                  "The preferred directory is your main directory,",
                  "(For example: C:\\), as it is almost always in your path.", "",
                  "Please enter the destination for VARNHLP.EXE or press enter to exit.", kRule,
                  "(To install in your main directory, just type the letter of the drive.)", "", typed, ""});
}

std::string Completed() { return Lines({"Installation program completed.  Press enter to exit.", ""}); }

// A stop: its own lines, the stop line and the Enter that ends the run.
std::string Stopped(std::vector<std::string> lines) {
    lines.push_back(kStopLine);
    lines.push_back("");
    return Lines(lines);
}

std::string NoInformation() {
    return Lines({"No information entered.  Installation halted.", "Press enter to exit.", ""});
}

std::string ReplaceQuestion(const std::string& dir, const std::string& typed) {
    return Lines({"", "", "The Directory specified, " + dir + ", already contains a copy of VARNELWK.WK3.", "",
                  "Is it ok to rename it to OLDVARN.WK3 so that the new version can be copied",
                  "to the directory (Y/N)?.  Instructions on how to transfer data from the old ",
                  "version to the new are in the instruction manual. ", "", typed});
}

// The last characters of a screen, as many as the expected text has.
std::string Tail(const std::string& screen, const std::string& expected) {
    return screen.size() <= expected.size() ? screen : screen.substr(screen.size() - expected.size());
}

#define ExpectEnding(screen, expected) EXPECT_EQ(Tail(screen, expected), expected)

// Answers, each ended by Enter.
std::string Keys(const std::vector<std::string>& lines) { return Lines(lines); }

// Contents of every file below a directory, by relative path.
std::map<std::string, std::string> Snapshot(const TempTree& t) {
    std::map<std::string, std::string> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(t.path())) {
        std::string rel = e.path().string().substr(t.path().size() + 1);
        files[rel] = e.is_regular_file() ? t.read(rel) : "<dir>";
    }
    return files;
}

// Bytes of every value, so a copy that changes or drops any shows.
std::string Bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = (char)((i * 7 + seed + i / 256) & 0xFF);
    return s;
}

struct Installer : ::testing::Test {
    TempTree a;  // the floppy drive
    TempTree c;  // the hard drive

    // The shipped files: a worksheet of several copy blocks, a format file
    // of exactly one block, an autoload worksheet and the support program.
    std::map<std::string, std::string> shipped = {
        {"VARNELWK.WK3", Bytes(5000, 1)},
        {"VARNELWK.FM3", Bytes(2048, 2)},
        {"AUTO123.WK3", Bytes(700, 3)},
        {"VARNHLP.EXE", Bytes(4100, 4)},
    };

    void SetUp() override {
        c.file("CONFIG.SYS", "FILES=20\r\n");
        c.dir("123");
        c.dir("DOS");
    }

    // Puts the shipped files into a directory of a drive ("" = its root).
    void Ship(const TempTree& drive, const std::string& dir = "") {
        for (auto& f : shipped) drive.file(dir.empty() ? f.first : dir + "/" + f.first, f.second);
    }

    RunResult Install(const std::string& keys, std::vector<std::pair<char, int32_t>> freeSpace = {},
                      const std::string& drives = "") {
        RunOn run = RunOn(c).drives(drives.empty() ? "A=" + a.path() + ";C=" + c.path() : drives).keys(keys);
        for (auto& f : freeSpace) run.freeSpace(f.first, f.second);
        RunResult r = RunVarninst(run);
        EXPECT_FALSE(r.inputEnded) << r.screen;
        EXPECT_EQ(r.keysLeft, 0u) << r.screen;
        return r;
    }

    void ExpectPartOneInstalled(const std::string& dir) {
        EXPECT_EQ(c.read(dir + "/VARNELWK.WK3"), shipped["VARNELWK.WK3"]);
        EXPECT_EQ(c.read(dir + "/VARNELWK.FM3"), shipped["VARNELWK.FM3"]);
        EXPECT_EQ(c.read(dir + "/AUTO123.WK3"), shipped["AUTO123.WK3"]);
    }
};

// The whole screen of an installation from A: into C:\123 and C: with the
// keys y, a, c:\123, Enter, c, Enter, onto a drive holding none of it.
std::string FullInstallationScreen() {
    return Introduction() + Proceed("y") + SourcePrompt("a") + LotusPrompt("c:\\123") + "\n" +
           Copied("A:\\", "VARNELWK.WK3", "C:\\123") + Copied("A:\\", "VARNELWK.FM3", "C:\\123") + "\n" +
           Copied("A:\\", "AUTO123.WK3", "C:\\123") + PartOneEnd() + SupportPrompt("c") +
           Copied("A:\\", "VARNHLP.EXE", "C:") + Completed();
}

// ------------------------------------------------------- the whole road

TEST_F(Installer, InstallsAllFourFilesOntoAnEmptyHardDrive) {
    Ship(a);
    a.mtime("VARNELWK.WK3", 1993, 5, 17, 10, 30);
    time_t before = time(nullptr);
    RunResult r = Install(Keys({"y", "a", "c:\\123", "", "c", ""}));

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, FullInstallationScreen());
    ExpectPartOneInstalled("123");
    EXPECT_EQ(c.read("VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
    EXPECT_EQ(c.list("123"), (std::vector<std::string>{"AUTO123.WK3", "VARNELWK.FM3", "VARNELWK.WK3"}));
    // The copies carry the time of the installation, and the floppy is untouched.
    struct stat st;
    ASSERT_EQ(stat((c / "123/VARNELWK.WK3").c_str(), &st), 0);
    EXPECT_GE(st.st_mtime, before - 2);
    EXPECT_EQ(a.list(), (std::vector<std::string>{"AUTO123.WK3", "VARNELWK.FM3", "VARNELWK.WK3", "VARNHLP.EXE"}));
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_TRUE(DosGetVerify());
}

// A key file written on DOS ends its lines in CR LF, one from a Linux
// editor in LF, an old Mac one in CR: each ending is one Enter.
TEST_F(Installer, EveryLineEndingOfAKeyFileIsOneEnter) {
    Ship(a);
    RunResult lf = Install(Keys({"y", "a", "c:\\123", "", "c", ""}));
    for (const char* end : {"\r\n", "\r"}) {
        TempTree fresh;
        fresh.file("CONFIG.SYS", "FILES=20\r\n");
        fresh.dir("123");
        std::string keys;
        for (const char* answer : {"y", "a", "c:\\123", "", "c", ""}) keys += std::string(answer) + end;
        // The program ends on the last CR; the LF after it is never read.
        RunResult r = RunVarninst(RunOn(fresh).drives("A=" + a.path() + ";C=" + fresh.path()).keys(keys));
        EXPECT_FALSE(r.inputEnded) << end;
        EXPECT_EQ(r.exitCode, 0) << end;
        EXPECT_EQ(r.screen, lf.screen) << end;
        EXPECT_EQ(fresh.read("123/VARNELWK.WK3"), shipped["VARNELWK.WK3"]) << end;
        EXPECT_EQ(fresh.read("VARNHLP.EXE"), shipped["VARNHLP.EXE"]) << end;
    }
}

// DOS line input drops a zero byte; kept, it would end the path early
// (C:\1 instead of C:\123) in every call that takes the text.
TEST_F(Installer, AZeroByteInAnAnswerIsDropped) {
    Ship(a);
    RunResult r = Install(Keys({"y", "a", std::string("c:\\1\0" "23", 7), "", "c", ""}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.screen.find("\nc:\\123\n"), std::string::npos) << r.screen;
    ExpectPartOneInstalled("123");
}

TEST_F(Installer, BuiltProgramInstallsFromAPipe) {
    SKIP_WHERE_DOS_CANNOT(LinuxProgram);
    Ship(a, "SHIP");
    ProcessResult p = RunProcess(VARNINST_BIN, {}, c.path(), "A=" + a.path() + ";C=" + c.path(),
                                 Keys({"Y", "A:\\SHIP", "C:\\123", "", "C:\\DOS", ""}));
    EXPECT_EQ(p.exitCode, 0) << p.err;
    EXPECT_NE(p.out.find("VARNHLP.EXE copied to C:\\DOS\n\nInstallation program completed.  Press enter to exit.\n"),
              std::string::npos)
        << p.out;
    ExpectPartOneInstalled("123");
    EXPECT_EQ(c.read("DOS/VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
}

TEST_F(Installer, ShippedFilesAreFoundAndInstalledWhateverTheCaseOfTheirNames) {
    for (auto& f : shipped) {
        std::string lower = f.first;
        for (char& ch : lower) ch = (char)tolower((unsigned char)ch);
        a.file(lower, f.second);
    }
    RunResult r = Install(Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""}));
    EXPECT_EQ(r.exitCode, 0);
    ExpectEnding(r.screen, Copied("A:\\", "VARNHLP.EXE", "C:\\DOS") + Completed());
    EXPECT_EQ(c.list("123"), (std::vector<std::string>{"AUTO123.WK3", "VARNELWK.FM3", "VARNELWK.WK3"}));
    ExpectPartOneInstalled("123");
    EXPECT_EQ(c.list("DOS"), std::vector<std::string>{"VARNHLP.EXE"});
}

TEST_F(Installer, EmptyShippedFileIsCopiedAsAnEmptyFile) {
    shipped["AUTO123.WK3"] = "";
    Ship(a);
    RunResult r = Install(Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""}));
    EXPECT_NE(r.screen.find(Copied("A:\\", "AUTO123.WK3", "C:\\123")), std::string::npos) << r.screen;
    EXPECT_TRUE(c.exists("123/AUTO123.WK3"));
    EXPECT_EQ(c.read("123/AUTO123.WK3"), "");
}

TEST_F(Installer, LongLocationsAreShownWhole) {
    SKIP_WHERE_DOS_CANNOT(PathLength);
    std::string host, dos;
    for (int i = 0; i < 13; ++i) {
        host += (i ? "/" : "") + std::string("LONGNAME");
        dos += "\\LONGNAME";
    }
    Ship(a, host);
    c.dir(host);
    std::string source = "A:" + dos + "\\", dir = "C:" + dos;
    RunResult r = Install(Keys({"y", "A:" + dos, dir, "", "C:\\DOS", ""}));
    std::string line = "Copying " + source + "VARNELWK.WK3 to " + dir;
    ASSERT_GT(line.size(), 255u);
    EXPECT_NE(r.screen.find("\n" + line + "\nVARNELWK.WK3 copied to " + dir + "\n"), std::string::npos) << r.screen;
    ExpectPartOneInstalled(host);
}

TEST_F(Installer, AnswersAreCutAt126Characters) {
    Ship(a);
    std::string answer = "C:\\" + std::string(200, 'S');
    RunResult r = Install(Keys({"y", answer, ""}));
    EXPECT_EQ(r.exitCode, 0);
    std::string taken = answer.substr(0, 126);
    ExpectEnding(r.screen, Stopped({"The location specified, " + taken + ", does not contain VARNELWK.WK3"}));
}

// ------------------------------------------------------ proceed question

TEST_F(Installer, ProceedAnswerDecidesByItsFirstCharacter) {
    Ship(a);
    struct Case {
        std::string answer;
        bool proceeds;
    } cases[] = {{"y", true}, {"Yes", true}, {"YES", true}, {"yonder", true}, {"n", false}, {"No", false}};
    for (auto& k : cases) {
        SCOPED_TRACE(k.answer);
        // Going on reaches the source prompt, where Enter alone stops.
        auto before = Snapshot(c);
        RunResult r = Install(k.proceeds ? Keys({k.answer, "", ""}) : Keys({k.answer, ""}));
        EXPECT_EQ(r.exitCode, 0);
        std::string after = k.proceeds ? SourcePrompt("") + NoInformation() : Stopped({}) + "\f";
        EXPECT_EQ(r.screen, Introduction() + Proceed(k.answer) + after);
        EXPECT_EQ(Snapshot(c), before);
    }
}

TEST_F(Installer, ProceedQuestionRepeatsUntilTheAnswerBeginsWithYOrN) {
    RunResult r = Install(Keys({"", "maybe", " y", "n", ""}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, Introduction() + Proceed("") + Proceed("maybe") + Proceed(" y") + Proceed("n") +
                            Stopped({}) + "\f");
}

// ------------------------------------------------- where the files are

TEST_F(Installer, SourceAnswerIsTurnedIntoTheSourcePath) {
    Ship(a);
    shipped["VARNELWK.WK3"] = "worksheet from the hard drive";
    Ship(c, "SHIP");
    struct Case {
        std::string answer;
        std::string sourcePath;
        const TempTree* from;
    } cases[] = {
        {"a", "A:\\", &a},
        {"A:", "A:\\", &a},
        {"A:\\", "A:\\", &a},
        {"AB", "A:\\", &a},
        {"c:\\ship", "C:\\SHIP\\", &c},
        {"C:\\SHIP\\", "C:\\SHIP\\", &c},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.answer);
        for (auto& n : c.list("123")) unlink((c / ("123/" + n)).c_str());
        RunResult r = Install(Keys({"y", k.answer, "C:\\123", "", "", ""}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.screen.find(SourcePrompt(k.answer) + LotusPrompt("C:\\123") + "\n" +
                                Copied(k.sourcePath, "VARNELWK.WK3", "C:\\123")),
                  std::string::npos)
            << r.screen;
        std::string want = k.from == &a ? Bytes(5000, 1) : "worksheet from the hard drive";
        EXPECT_EQ(c.read("123/VARNELWK.WK3"), want);
    }
}

TEST_F(Installer, SourceAnswerOfAnotherFormStopsBeforeAnythingIsWritten) {
    Ship(a);
    Ship(c, "SHIP");
    auto before = Snapshot(c);
    struct Case {
        std::string answer;
        std::string lines;
    } cases[] = {
        {"shipdisk", Stopped({"Your response, SHIPDISK, is either not a valid disk drive or ",
                              "is not a valid path and directory."})},
        {"c:ship", Stopped({"Your response, C:SHIP, is either not a valid disk drive or ",
                            "is not a valid path and directory."})},
        {"\\SHIP", Stopped({"Your response, \\SHIP, is either not a valid disk drive or ",
                            "is not a valid path and directory."})},
        // A short answer always forms a path; a drive that is not there shows
        // when the files are looked for.
        {"1", Stopped({"The location specified, 1, does not contain VARNELWK.WK3"})},
        {"q:\\", Stopped({"The location specified, Q:\\, does not contain VARNELWK.WK3"})},
        {"C:\\NOWHERE", Stopped({"The location specified, C:\\NOWHERE, does not contain VARNELWK.WK3"})},
        {"", NoInformation()},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.answer);
        RunResult r = Install(Keys({"y", k.answer, ""}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.screen, Introduction() + Proceed("y") + SourcePrompt(k.answer) + k.lines);
        EXPECT_EQ(Snapshot(c), before);
    }
}

TEST_F(Installer, SourceLackingAShippedFileNamesTheFirstOneMissing) {
    struct Case {
        std::string missing;
        std::string answer;
        std::string shown;
    } cases[] = {
        {"VARNELWK.WK3", "a", "A"},
        {"VARNELWK.FM3", "A:", "A:"},
        {"VARNHLP.EXE", "a:\\", "A:\\"},
        {"AUTO123.WK3", "a", "A"},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.missing);
        Ship(a);
        unlink((a / k.missing).c_str());
        auto before = Snapshot(c);
        RunResult r = Install(Keys({"y", k.answer, ""}));
        EXPECT_EQ(r.exitCode, 0);
        ExpectEnding(r.screen, SourcePrompt(k.answer) + Stopped({"The location specified, " + k.shown +
                                                                 ", does not contain " + k.missing}));
        EXPECT_EQ(Snapshot(c), before);
    }
}

TEST_F(Installer, HiddenShippedFileIsFoundButNotCopied) {
    Ship(a);
    a.dosattr("AUTO123.WK3", 0x2);
    RunResult r = Install(Keys({"y", "a", "C:\\123", ""}));
    EXPECT_EQ(r.exitCode, 0);
    ExpectEnding(r.screen, Copied("A:\\", "VARNELWK.FM3", "C:\\123") + "\n" +
                                 Stopped({"The disk specified, A:\\ does not contain AUTO123.WK3"}));
    EXPECT_EQ(c.list("123"), (std::vector<std::string>{"VARNELWK.FM3", "VARNELWK.WK3"}));
}

// ------------------------------------------------ the 1-2-3 directory

TEST_F(Installer, DirectoryAnswerIsNormalisedToADirectoryOrADriveRoot) {
    Ship(a);
    struct Case {
        std::string answer;
        std::string dir;   // as shown
        std::string host;  // where the files land on drive C
    } cases[] = {
        {"c", "C:", ""},           {"C:", "C:", ""},         {"C:\\", "C:", ""},
        {"C:\\123\\", "C:\\123", "123"}, {"c:\\123", "C:\\123", "123"},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.answer);
        for (auto* n : {"VARNELWK.WK3", "VARNELWK.FM3", "AUTO123.WK3"}) {
            unlink((c / n).c_str());
            unlink((c / ("123/" + std::string(n))).c_str());
        }
        // Enter alone at the support program prompt ends the run after part one.
        RunResult r = Install(Keys({"y", "a", k.answer, "", "", ""}));
        EXPECT_EQ(r.exitCode, 0);
        ExpectEnding(r.screen, LotusPrompt(k.answer) + "\n" + Copied("A:\\", "VARNELWK.WK3", k.dir) +
                                   Copied("A:\\", "VARNELWK.FM3", k.dir) + "\n" +
                                   Copied("A:\\", "AUTO123.WK3", k.dir) + PartOneEnd() + SupportPrompt("") +
                                   NoInformation());
        ExpectPartOneInstalled(k.host.empty() ? "." : k.host);
        EXPECT_FALSE(c.exists("VARNHLP.EXE"));
    }
}

TEST_F(Installer, DirectoryAnswerThatIsEmptyMalformedOrMissingStops) {
    Ship(a);
    auto before = Snapshot(c);
    struct Case {
        std::string answer;
        std::string lines;
    } cases[] = {
        {"", NoInformation()},
        {"\\", NoInformation()},
        {"c:123", Stopped({"Your response, C:123, is not a valid directory name."})},
        {"123", Stopped({"Your response, 123, is not a valid directory name."})},
        {"C:\\WKSFILE", Stopped({"The directory specified, C:\\WKSFILE either does not exist,",
                                  "or can not be accessed."})},
        {"C:\\123\\SUB\\", Stopped({"The directory specified, C:\\123\\SUB either does not exist,",
                                     "or can not be accessed."})},
        // One final backslash is dropped; the second is left, and DOS finds
        // no directory named with a final backslash.
        {"C:\\123\\\\", Stopped({"The directory specified, C:\\123\\ either does not exist,",
                                  "or can not be accessed."})},
        {"q", Stopped({"The directory specified, Q: either does not exist,", "or can not be accessed."})},
        // Only a directory of exactly the name typed will do.
        {"C:\\12?", Stopped({"The directory specified, C:\\12? either does not exist,", "or can not be accessed."})},
        {"C:\\*", Stopped({"The directory specified, C:\\* either does not exist,", "or can not be accessed."})},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.answer);
        RunResult r = Install(Keys({"y", "a", k.answer, ""}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.screen, Introduction() + Proceed("y") + SourcePrompt("a") + LotusPrompt(k.answer) + k.lines);
        EXPECT_EQ(Snapshot(c), before);
    }
}

TEST_F(Installer, DriveWithAnEmptyRootIsNotFound) {
    Ship(a);
    TempTree d;
    RunResult r = Install(Keys({"y", "a", "d", ""}), {}, "A=" + a.path() + ";C=" + c.path() + ";D=" + d.path());
    ExpectEnding(r.screen, Stopped({"The directory specified, D: either does not exist,", "or can not be accessed."}));
    EXPECT_TRUE(d.list().empty());
}

TEST_F(Installer, DirectoryThatIsTheSourceLocationIsRefused) {
    Ship(a);
    Ship(a, "SHIP");
    Ship(c, "SHIP");
    a.dir("123");
    struct Case {
        std::string source;
        std::string dir;
    } cases[] = {
        {"A", "A"},
        {"a:\\", "A:"},
        {"C:\\SHIP", "c:\\ship\\"},
        // The same directory spelled another way is the same location.
        {"C:\\SHIP\\.", "C:\\SHIP"},
        {"C:\\123\\..\\SHIP", "C:\\SHIP"},
    };
    auto beforeA = Snapshot(a), beforeC = Snapshot(c);
    for (auto& k : cases) {
        SCOPED_TRACE(k.source + " / " + k.dir);
        RunResult r = Install(Keys({"y", k.source, k.dir, ""}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.screen, Introduction() + Proceed("y") + SourcePrompt(k.source) + LotusPrompt(k.dir) +
                                Stopped({"The location of the source files and the Lotus directory",
                                         "should be different, however you entered the same drive."}));
        EXPECT_EQ(Snapshot(a), beforeA);
        EXPECT_EQ(Snapshot(c), beforeC);
    }
}

TEST_F(Installer, DirectoryOnTheSourceDriveIsAccepted) {
    Ship(a, "SHIP");
    a.dir("123");
    RunResult r = Install(Keys({"y", "A:\\SHIP", "A:\\123", "", "C", ""}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.screen.find(Copied("A:\\SHIP\\", "VARNELWK.WK3", "A:\\123")), std::string::npos) << r.screen;
    EXPECT_EQ(a.read("123/VARNELWK.WK3"), shipped["VARNELWK.WK3"]);
    EXPECT_EQ(a.read("123/AUTO123.WK3"), shipped["AUTO123.WK3"]);
    EXPECT_EQ(c.read("VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
    ExpectEnding(r.screen, Completed());
}

// --------------------------------------------------- an earlier worksheet

TEST_F(Installer, ReplaceQuestionRepeatsThenRenamesWorksheetAndFormatFile) {
    Ship(a);
    c.file("123/VARNELWK.WK3", "my old worksheet");
    c.file("123/VARNELWK.FM3", "my old format");
    RunResult r = Install(Keys({"y", "a", "C:\\123", "", "maybe", "yes, go ahead", "", "C:\\DOS", ""}));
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
        RunResult r = Install(keep ? Keys({"y", "a", "C:\\123", k.answer, "", "", "C:\\DOS", ""})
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
    RunResult r = Install(Keys({"y", "a", "C:\\123", "y", ""}));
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
    RunResult r = Install(Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""}));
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

// ------------------------------------------------ the support program

// Every location a drive root, typed with its backslash: the shipped
// files on A:\, and C:\ as the 1-2-3 directory, where an earlier
// worksheet, its format file and an autoload worksheet of the user's own
// are, and as the support program's directory. Each file in a root is
// named with one backslash after it (MS-DOS refuses C:\\NAME).
TEST_F(Installer, EveryLocationADriveRoot) {
    Ship(a);
    c.file("VARNELWK.WK3", "current");
    c.file("VARNELWK.FM3", "current format");
    c.file("AUTO123.WK3", "mine");
    RunResult r = Install(Keys({"y", "A:\\", "C:\\", "y", "", "C:\\", ""}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.screen.find(ReplaceQuestion("C:", "y") + "\f" +
                            Lines({"VARNELWK.WK3 renamed to OLDVARN.WK3", "VARNELWK.FM3 renamed to OLDVARN.FM3"}) +
                            Copied("A:\\", "VARNELWK.WK3", "C:") + Copied("A:\\", "VARNELWK.FM3", "C:")),
              std::string::npos)
        << r.screen;
    EXPECT_NE(r.screen.find("The Directory specified, C:, already contains an AUTO123 spreadsheet"), std::string::npos);
    ExpectEnding(r.screen, SupportPrompt("C:\\") + Copied("A:\\", "VARNHLP.EXE", "C:") + Completed());
    std::map<std::string, std::string> want = {
        {"CONFIG.SYS", "FILES=20\r\n"},      {"123", "<dir>"},
        {"DOS", "<dir>"},                      {"OLDVARN.WK3", "current"},
        {"OLDVARN.FM3", "current format"},     {"AUTO123.WK3", "mine"},
        {"VARNELWK.WK3", shipped["VARNELWK.WK3"]}, {"VARNELWK.FM3", shipped["VARNELWK.FM3"]},
        {"VARNHLP.EXE", shipped["VARNHLP.EXE"]},
    };
    EXPECT_EQ(Snapshot(c), want);
}

TEST_F(Installer, SupportProgramAnswers) {
    Ship(a);
    struct Case {
        std::string answer;
        std::string after;     // the screen after the prompt
        std::string landsIn;   // host directory on C, or "-" for nowhere
    } cases[] = {
        {"", NoInformation(), "-"},
        {"\\", NoInformation(), "-"},
        {"c", Copied("A:\\", "VARNHLP.EXE", "C:") + Completed(), "."},
        {"C:\\", Copied("A:\\", "VARNHLP.EXE", "C:") + Completed(), "."},
        {"c:\\dos\\", Copied("A:\\", "VARNHLP.EXE", "C:\\DOS") + Completed(), "DOS"},
        {"C:\\BIN", Stopped({"The directory specified, C:\\BIN either does not exist,", "or can not be accessed."}),
         "-"},
        {"dos", Stopped({"Your response, DOS, is not a valid directory name."}), "-"},
        {"C:\\DOS\\\\", Stopped({"The directory specified, C:\\DOS\\ either does not exist,", "or can not be accessed."}),
         "-"},
        {"a", Lines({""}) + Stopped({"The location of the source files and the above directory",
                                     "should be different, however you entered the same location."}),
         "-"},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.answer);
        std::filesystem::remove_all(c / "123");
        c.dir("123");
        unlink((c / "VARNHLP.EXE").c_str());
        unlink((c / "DOS/VARNHLP.EXE").c_str());
        RunResult r = Install(Keys({"y", "a", "C:\\123", "", k.answer, ""}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(LastScreen(r.screen), SupportPrompt(k.answer) + k.after);
        ExpectPartOneInstalled("123");
        EXPECT_EQ(c.exists("VARNHLP.EXE"), k.landsIn == ".");
        EXPECT_EQ(c.exists("DOS/VARNHLP.EXE"), k.landsIn == "DOS");
        if (k.landsIn != "-") {
            EXPECT_EQ(c.read(k.landsIn + "/VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
        }
    }
    EXPECT_EQ(a.read("VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
}

TEST_F(Installer, SupportProgramReplacesAnEarlierCopyWithoutAsking) {
    Ship(a);
    c.file("DOS/VARNHLP.EXE", "an earlier release, longer than the new one" + std::string(9000, 'x'));
    RunResult r = Install(Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""}));
    EXPECT_EQ(LastScreen(r.screen), SupportPrompt("C:\\DOS") + Copied("A:\\", "VARNHLP.EXE", "C:\\DOS") + Completed());
    EXPECT_EQ(c.read("DOS/VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
}

TEST_F(Installer, SupportDirectoryThatIsTheSourceUnderAnotherSpellingIsRefused) {
    Ship(c, "SHIP");
    RunResult r = Install(Keys({"y", "C:\\SHIP\\.", "C:\\123", "", "C:\\SHIP", ""}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(LastScreen(r.screen),
              SupportPrompt("C:\\SHIP") + Lines({""}) +
                  Stopped({"The location of the source files and the above directory",
                           "should be different, however you entered the same location."}));
    // Copying the program onto itself would have emptied it.
    EXPECT_EQ(c.read("SHIP/VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
    ExpectPartOneInstalled("123");
}

// The floppy's folder as a second drive, D: its root is where the shipped
// files are, under a name that shares nothing with A:\. Installing there
// would copy each file onto itself and empty it.
TEST_F(Installer, ASecondDriveOnTheSourceFolderIsTheSameLocation) {
    Ship(a);
    const std::string drives = "A=" + a.path() + ";C=" + c.path() + ";D=" + a.path();
    struct Case {
        std::string keys;
        std::string ending;
        bool partOne;  // part one was installed before the stop
    } cases[] = {
        {Keys({"y", "a", "D:\\", ""}),
         LotusPrompt("D:\\") + Stopped({"The location of the source files and the Lotus directory",
                                         "should be different, however you entered the same drive."}),
         false},
        {Keys({"y", "a", "C:\\123", "", "D:\\", ""}),
         SupportPrompt("D:\\") + Lines({""}) +
             Stopped({"The location of the source files and the above directory",
                      "should be different, however you entered the same location."}),
         true},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.keys);
        RunResult r = Install(k.keys, {}, drives);
        EXPECT_EQ(r.exitCode, 0);
        ExpectEnding(r.screen, k.ending);
        EXPECT_EQ(a.list(), (std::vector<std::string>{"AUTO123.WK3", "VARNELWK.FM3", "VARNELWK.WK3", "VARNHLP.EXE"}));
        for (auto& f : shipped) EXPECT_EQ(a.read(f.first), f.second) << f.first;
        if (k.partOne) ExpectPartOneInstalled("123");
        else EXPECT_TRUE(c.list("123").empty());
    }
}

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
        RunResult r = Install(k.keys, {}, "A=" + floppy.path() + ";C=" + hd.path());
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

    RunResult r = Install(Keys({"y", "a", "c:\\123", "", "c", ""}));

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, FullInstallationScreen());
    ExpectPartOneInstalled("123");
    EXPECT_EQ(c.read("VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
    EXPECT_EQ(Snapshot(a), floppy) << "every shipped file as it was";
}

TEST_F(Installer, RunAfterAnInstallationStoppedAfterPartOneMeetsItsOwnWorksheet) {
    Ship(a);
    RunResult first = Install(Keys({"y", "a", "C:\\123", "", "", ""}));
    ExpectEnding(first.screen, NoInformation());
    RunResult second = Install(Keys({"y", "a", "C:\\123", "n", "", "", "C:\\DOS", ""}));
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_NE(second.screen.find(ReplaceQuestion("C:\\123", "n") + "\f" +
                                 Lines({"VARNELWK.WK3 not copied.  Press enter to continue.", "", ""}) +
                                 Lines({"", "",
                                        "The Directory specified, C:\\123, already contains an AUTO123 spreadsheet"})),
              std::string::npos)
        << second.screen;
    ExpectPartOneInstalled("123");
    EXPECT_EQ(c.read("DOS/VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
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
        RunResult r = Install(keys, {{'C', k.free}});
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
    RunResult r2 = Install(Keys({"y", "a", "C:\\123", "", "D:\\BIN", ""}), {{'D', 299}},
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
    RunResult r = Install(Keys({"y", "a", "C:\\123", ""}), {}, "A=" + a.path() + ";C=" + small.path());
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
    RunResult r = Install(Keys({"y", "a", "C:\\123", "", "D:\\BIN", ""}), {},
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
    RunResult r = Install(Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""}));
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
        RunResult r = Install(Keys({"y", "a", k.dir}) + k.keys);
        EXPECT_EQ(r.exitCode, k.code);
        ExpectEnding(r.screen, k.tail);
    }
    EXPECT_EQ(c.read("123/VARNELWK.WK3"), "current");
    EXPECT_EQ(c.read("123/OLDVARN.WK3"), "earlier");
}

}  // namespace
