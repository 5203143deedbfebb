// VARNINST scenarios, the dialogue: the whole road, then each question and
// each answer (proceed, where the shipped files are, the 1-2-3 directory,
// the support program's directory), run against a floppy drive A and a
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
#include "installer_test.h"

namespace {

using namespace installer_test;

// ------------------------------------------------------- the whole road

TEST_F(Installer, InstallsAllFourFilesOntoAnEmptyHardDrive) {
    Ship(a);
    // An old date on the floppy's worksheet lets the check below tell a copy stamped at
    // installation from one that took over the source's time.
    a.mtime("VARNELWK.WK3", 1993, 5, 17, 10, 30);
    time_t before = time(nullptr);
    // In order, the answers are: proceed, the location of the shipped files, the 1-2-3 directory,
    // Enter at the end of part one, the support program's directory, and Enter to exit. Most
    // scenarios below follow this order, and a question added or dropped shifts every later
    // answer.
    RunResult r = RunInstaller(Keys({"y", "a", "c:\\123", "", "c", ""}));

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, FullInstallationScreen());
    ExpectPartOneInstalled("123");
    EXPECT_EQ(c.read("VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
    EXPECT_EQ(c.list("123"), (std::vector<std::string>{"AUTO123.WK3", "VARNELWK.FM3", "VARNELWK.WK3"}));
    // The copies carry the time of the installation, and the floppy is untouched.
    struct stat st;
    ASSERT_EQ(stat((c / "123/VARNELWK.WK3").c_str(), &st), 0);
    // DOS keeps file times in steps of two seconds, so a correct stamp may lie up to two seconds
    // before the moment noted at the start.
    EXPECT_GE(st.st_mtime, before - 2);
    EXPECT_EQ(a.list(), (std::vector<std::string>{"AUTO123.WK3", "VARNELWK.FM3", "VARNELWK.WK3", "VARNHLP.EXE"}));
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_TRUE(DosGetVerify());
}

// A key file written on DOS ends its lines in CR LF, one from a Linux
// editor in LF, an old Mac one in CR: each ending is one Enter.
TEST_F(Installer, EveryLineEndingOfAKeyFileIsOneEnter) {
    Ship(a);
    // The run with LF endings is the yardstick: the screens of the other endings must equal it
    // exactly.
    RunResult lf = RunInstaller(Keys({"y", "a", "c:\\123", "", "c", ""}));
    for (const char* end : {"\r\n", "\r"}) {
        // Each ending gets a drive C of its own. A second installation into the same directory
        // would meet the first one's worksheet, ask whether to replace it, and no longer show the
        // same screen.
        TempTree fresh;
        fresh.file("CONFIG.SYS", "FILES=20\r\n");
        fresh.dir("123");
        std::string keys;
        // Were CR LF taken as two Enters, the LF after "y" would answer the source question with
        // an empty line, and every later answer would arrive one question late.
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
    // The literal is split because \023 would be read as one octal character. The length is given
    // because a string made from a plain pointer would stop at the zero: c:\1 is 4 characters, the
    // zero 1 and "23" 2, which makes 7.
    RunResult r = RunInstaller(Keys({"y", "a", std::string("c:\\1\0" "23", 7), "", "c", ""}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.screen.find("\nc:\\123\n"), std::string::npos) << r.screen;
    ExpectPartOneInstalled("123");
}

TEST_F(Installer, BuiltProgramInstallsFromAPipe) {
    SKIP_WHERE_DOS_CANNOT(LinuxProgram);
    Ship(a, "SHIP");
    // The other scenarios go through the harness calls; this one starts the built program as a
    // process of its own, with the drive table passed as text and the keys piped in, so that its
    // real input and output are tried too.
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
    // The names go onto the floppy in small letters. On a host that tells case apart, a plain open
    // of VARNELWK.WK3 would miss them, so the program has to match names as DOS does, without
    // regard to case.
    for (auto& f : shipped) {
        std::string lower = f.first;
        // The cast matters because tolower is undefined for a negative char other than EOF.
        for (char& ch : lower) ch = (char)tolower((unsigned char)ch);
        a.file(lower, f.second);
    }
    RunResult r = RunInstaller(Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""}));
    EXPECT_EQ(r.exitCode, 0);
    ExpectEnding(r.screen, Copied("A:\\", "VARNHLP.EXE", "C:\\DOS") + Completed());
    // The copies carry the names in capitals, the way the program writes them, not the way they
    // were found.
    EXPECT_EQ(c.list("123"), (std::vector<std::string>{"AUTO123.WK3", "VARNELWK.FM3", "VARNELWK.WK3"}));
    ExpectPartOneInstalled("123");
    EXPECT_EQ(c.list("DOS"), std::vector<std::string>{"VARNHLP.EXE"});
}

TEST_F(Installer, EmptyShippedFileIsCopiedAsAnEmptyFile) {
    // This must come before Ship, which puts the contents of this map on the floppy.
    shipped["AUTO123.WK3"] = "";
    Ship(a);
    RunResult r = RunInstaller(Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""}));
    EXPECT_NE(r.screen.find(Copied("A:\\", "AUTO123.WK3", "C:\\123")), std::string::npos) << r.screen;
    // Existence is checked apart from the contents, so that a file that was not made at all cannot
    // pass for an empty one.
    EXPECT_TRUE(c.exists("123/AUTO123.WK3"));
    EXPECT_EQ(c.read("123/AUTO123.WK3"), "");
}

TEST_F(Installer, LongLocationsAreShownWhole) {
    SKIP_WHERE_DOS_CANNOT(PathLength);
    std::string host, dos;
    // Thirteen parts of "\LONGNAME" make 117 characters, so an answer such as A: plus the path has
    // 119 and stays below the 126 at which answers are cut.
    for (int i = 0; i < 13; ++i) {
        host += (i ? "/" : "") + std::string("LONGNAME");
        dos += "\\LONGNAME";
    }
    Ship(a, host);
    c.dir(host);
    std::string source = "A:" + dos + "\\", dir = "C:" + dos;
    RunResult r = RunInstaller(Keys({"y", "A:" + dos, dir, "", "C:\\DOS", ""}));
    std::string line = "Copying " + source + "VARNELWK.WK3 to " + dir;
    // This guards the premise of the test. "Copying " (8), the source path (120), "VARNELWK.WK3 to
    // " (16) and the directory (119) make 263 characters, more than a string with a one-byte
    // length could hold. With shorter names the test would pass without trying anything.
    ASSERT_GT(line.size(), 255u);
    EXPECT_NE(r.screen.find("\n" + line + "\nVARNELWK.WK3 copied to " + dir + "\n"), std::string::npos) << r.screen;
    ExpectPartOneInstalled(host);
}

TEST_F(Installer, AnswersAreCutAt126Characters) {
    Ship(a);
    std::string answer = "C:\\" + std::string(200, 'S');
    RunResult r = RunInstaller(Keys({"y", answer, ""}));
    EXPECT_EQ(r.exitCode, 0);
    std::string taken = answer.substr(0, 126);
    ExpectEnding(r.screen, Stopped({"The location specified, " + taken + ", does not contain VARNELWK.WK3"}));
}

// ------------------------------------------------------ proceed question

TEST_F(Installer, ProceedAnswerDecidesByItsFirstCharacter) {
    Ship(a);
    // Only the first letter counts, in either case, so "yonder" goes on and "No" stops. Other
    // first letters belong to the next test.
    struct Case {
        std::string answer;
        bool proceeds;
    } cases[] = {{"y", true}, {"Yes", true}, {"YES", true}, {"yonder", true}, {"n", false}, {"No", false}};
    for (auto& k : cases) {
        SCOPED_TRACE(k.answer);
        // Going on reaches the source prompt, where Enter alone stops.
        auto before = Snapshot(c);
        // The number of answers depends on the path: going on needs one more, the empty reply to
        // the source question, before the Enter that leaves the exit prompt.
        RunResult r = RunInstaller(k.proceeds ? Keys({k.answer, "", ""}) : Keys({k.answer, ""}));
        EXPECT_EQ(r.exitCode, 0);
        std::string after = k.proceeds ? SourcePrompt("") + NoInformation() : Stopped({}) + "\f";
        EXPECT_EQ(r.screen, Introduction() + Proceed(k.answer) + after);
        // Neither path may touch drive C, since no directory for the files has been given yet.
        EXPECT_EQ(Snapshot(c), before);
    }
}

TEST_F(Installer, ProceedQuestionRepeatsUntilTheAnswerBeginsWithYOrN) {
    // " y" is refused because leading blanks are not skipped: its first character is the space.
    // The run ends on "n", and the last Enter is for the exit prompt.
    RunResult r = RunInstaller(Keys({"", "maybe", " y", "n", ""}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, Introduction() + Proceed("") + Proceed("maybe") + Proceed(" y") + Proceed("n") +
                            Stopped({}) + "\f");
}

// ------------------------------------------------- where the files are

TEST_F(Installer, SourceAnswerIsTurnedIntoTheSourcePath) {
    Ship(a);
    // The worksheet is changed between the two Ship calls, so the floppy and C:\SHIP hold
    // different contents under one name, and the installed copy tells which of them was read.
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
        // The copies of the pass before are removed; otherwise the worksheet would be found there
        // and the replace question would take one of the scripted answers.
        for (auto& n : c.list("123")) unlink((c / ("123/" + n)).c_str());
        RunResult r = RunInstaller(Keys({"y", k.answer, "C:\\123", "", "", ""}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.screen.find(SourcePrompt(k.answer) + LotusPrompt("C:\\123") + "\n" +
                                Copied(k.sourcePath, "VARNELWK.WK3", "C:\\123")),
                  std::string::npos)
            << r.screen;
        // Bytes(5000, 1) is what the floppy's worksheet held before the map entry was changed, so
        // it must be written out here; shipped now holds the hard drive's text.
        std::string want = k.from == &a ? Bytes(5000, 1) : "worksheet from the hard drive";
        EXPECT_EQ(c.read("123/VARNELWK.WK3"), want);
    }
}

TEST_F(Installer, SourceAnswerOfAnotherFormStopsBeforeAnythingIsWritten) {
    Ship(a);
    Ship(c, "SHIP");
    auto before = Snapshot(c);
    // Two kinds of failure are told apart. Text that cannot form a path, such as c:ship without
    // its backslash, is refused for its form; a well-formed path is accepted and fails only when
    // VARNELWK.WK3 is not found there. An empty answer has an ending of its own.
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
        RunResult r = RunInstaller(Keys({"y", k.answer, ""}));
        EXPECT_EQ(r.exitCode, 0);
        // The prompt line keeps the answer as it was typed, while the message below shows it in
        // capitals.
        EXPECT_EQ(r.screen, Introduction() + Proceed("y") + SourcePrompt(k.answer) + k.lines);
        EXPECT_EQ(Snapshot(c), before);
    }
}

TEST_F(Installer, SourceLackingAShippedFileNamesTheFirstOneMissing) {
    // The message repeats the answer in capitals but does not complete it: "a" is shown as A, not
    // as A:\, although the search was made in the root.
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
        // Shipping again on each pass puts back the file removed in the pass before, so exactly
        // one is missing each time.
        Ship(a);
        unlink((a / k.missing).c_str());
        auto before = Snapshot(c);
        RunResult r = RunInstaller(Keys({"y", k.answer, ""}));
        EXPECT_EQ(r.exitCode, 0);
        ExpectEnding(r.screen, SourcePrompt(k.answer) + Stopped({"The location specified, " + k.shown +
                                                                 ", does not contain " + k.missing}));
        // All four files are looked for before the first copy is made, so even a lack of
        // VARNHLP.EXE, needed only in part two, stops the run with drive C unchanged.
        EXPECT_EQ(Snapshot(c), before);
    }
}

TEST_F(Installer, HiddenShippedFileIsFoundButNotCopied) {
    Ship(a);
    // The first look for the files sees hidden ones, but the search made when copying does not.
    // The run therefore passes the source question and stops only when it comes to this file.
    a.dosattr("AUTO123.WK3", 0x2);
    RunResult r = RunInstaller(Keys({"y", "a", "C:\\123", ""}));
    EXPECT_EQ(r.exitCode, 0);
    ExpectEnding(r.screen, Copied("A:\\", "VARNELWK.FM3", "C:\\123") + "\n" +
                                 Stopped({"The disk specified, A:\\ does not contain AUTO123.WK3"}));
    // The two files copied before the stop stay in place: a failure halfway is not undone.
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
        // Both possible places are cleared, as the answers alternate between the root and C:\123
        // and a worksheet left in either would bring up the replace question.
        for (auto* n : {"VARNELWK.WK3", "VARNELWK.FM3", "AUTO123.WK3"}) {
            unlink((c / n).c_str());
            unlink((c / ("123/" + std::string(n))).c_str());
        }
        // Enter alone at the support program prompt ends the run after part one.
        RunResult r = RunInstaller(Keys({"y", "a", k.answer, "", "", ""}));
        EXPECT_EQ(r.exitCode, 0);
        ExpectEnding(r.screen, LotusPrompt(k.answer) + "\n" + Copied("A:\\", "VARNELWK.WK3", k.dir) +
                                   Copied("A:\\", "VARNELWK.FM3", k.dir) + "\n" +
                                   Copied("A:\\", "AUTO123.WK3", k.dir) + PartOneEnd() + SupportPrompt("") +
                                   NoInformation());
        // A lone dot stands for the root of the tree, where host is empty.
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
        RunResult r = RunInstaller(Keys({"y", "a", k.answer, ""}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.screen, Introduction() + Proceed("y") + SourcePrompt("a") + LotusPrompt(k.answer) + k.lines);
        EXPECT_EQ(Snapshot(c), before);
    }
}

TEST_F(Installer, DriveWithAnEmptyRootIsNotFound) {
    Ship(a);
    // The tree is left empty on purpose. A root counts as present only when something is found in
    // it, so a drive that exists but holds nothing is reported like one that does not.
    TempTree d;
    RunResult r = RunInstaller(Keys({"y", "a", "d", ""}), {}, "A=" + a.path() + ";C=" + c.path() + ";D=" + d.path());
    ExpectEnding(r.screen, Stopped({"The directory specified, D: either does not exist,", "or can not be accessed."}));
    EXPECT_TRUE(d.list().empty());
}

TEST_F(Installer, DirectoryThatIsTheSourceLocationIsRefused) {
    Ship(a);
    Ship(a, "SHIP");
    Ship(c, "SHIP");
    a.dir("123");
    // The two answers are compared as places and not as text: case, a final backslash, "\." and
    // "\..\" all fall away. A comparison of strings alone would let the last two pairs through.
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
    // Both drives are recorded, because in these cases source and destination are one directory
    // and a copy would damage the shipped files themselves.
    auto beforeA = Snapshot(a), beforeC = Snapshot(c);
    for (auto& k : cases) {
        SCOPED_TRACE(k.source + " / " + k.dir);
        RunResult r = RunInstaller(Keys({"y", k.source, k.dir, ""}));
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
    // Only the same directory is refused. Sharing the drive is allowed, whatever the wording of
    // the refusal suggests, so A:\SHIP can be installed into A:\123.
    RunResult r = RunInstaller(Keys({"y", "A:\\SHIP", "A:\\123", "", "C", ""}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.screen.find(Copied("A:\\SHIP\\", "VARNELWK.WK3", "A:\\123")), std::string::npos) << r.screen;
    EXPECT_EQ(a.read("123/VARNELWK.WK3"), shipped["VARNELWK.WK3"]);
    EXPECT_EQ(a.read("123/AUTO123.WK3"), shipped["AUTO123.WK3"]);
    EXPECT_EQ(c.read("VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
    ExpectEnding(r.screen, Completed());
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
    // The first "y" proceeds and the second agrees to replace the worksheet. The Enter after it
    // closes part one, which here ends with the notice about the user's own AUTO123.WK3.
    RunResult r = RunInstaller(Keys({"y", "A:\\", "C:\\", "y", "", "C:\\", ""}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.screen.find(ReplaceQuestion("C:", "y") + "\f" +
                            Lines({"VARNELWK.WK3 renamed to OLDVARN.WK3", "VARNELWK.FM3 renamed to OLDVARN.FM3"}) +
                            Copied("A:\\", "VARNELWK.WK3", "C:") + Copied("A:\\", "VARNELWK.FM3", "C:")),
              std::string::npos)
        << r.screen;
    EXPECT_NE(r.screen.find("The Directory specified, C:, already contains an AUTO123 spreadsheet"), std::string::npos);
    ExpectEnding(r.screen, SupportPrompt("C:\\") + Copied("A:\\", "VARNHLP.EXE", "C:") + Completed());
    // The whole drive is compared, so a stray file would fail the test as surely as a missing one.
    // The earlier worksheet and format file live on under their OLDVARN names, and AUTO123.WK3
    // keeps the user's contents because it is not replaced.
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
    // The rules are those of the 1-2-3 directory: one final backslash dropped, a full path
    // required, the source refused. The answer "a" names the floppy's root, where the shipped
    // files are, and is the case that is refused.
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
        // Part one runs afresh on each pass, so its directory is emptied to keep the replace
        // question away, and both places where the program can land are cleared so that the checks
        // below speak of this pass alone.
        std::filesystem::remove_all(c / "123");
        c.dir("123");
        unlink((c / "VARNHLP.EXE").c_str());
        unlink((c / "DOS/VARNHLP.EXE").c_str());
        RunResult r = RunInstaller(Keys({"y", "a", "C:\\123", "", k.answer, ""}));
        EXPECT_EQ(r.exitCode, 0);
        // Only what follows the last clearing of the screen is compared; the part before it is the
        // same for every answer.
        EXPECT_EQ(LastScreen(r.screen), SupportPrompt(k.answer) + k.after);
        // Part one stands whatever happens to the support program: a refused answer does not take
        // back the files already installed.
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
    // The old copy is made longer than the new one on purpose. Writing over it without first
    // cutting it to nothing would leave the old tail behind, and the comparison of contents would
    // show it.
    c.file("DOS/VARNHLP.EXE", "an earlier release, longer than the new one" + std::string(9000, 'x'));
    RunResult r = RunInstaller(Keys({"y", "a", "C:\\123", "", "C:\\DOS", ""}));
    EXPECT_EQ(LastScreen(r.screen), SupportPrompt("C:\\DOS") + Copied("A:\\", "VARNHLP.EXE", "C:\\DOS") + Completed());
    EXPECT_EQ(c.read("DOS/VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
}

TEST_F(Installer, SupportDirectoryThatIsTheSourceUnderAnotherSpellingIsRefused) {
    Ship(c, "SHIP");
    // The source passes part one under the spelling C:\SHIP\. because C:\123 is another place. The
    // second directory question has to make the comparison again, since its answer can be the
    // source even when the first was not.
    RunResult r = RunInstaller(Keys({"y", "C:\\SHIP\\.", "C:\\123", "", "C:\\SHIP", ""}));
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
    // A and D share one host folder, so no comparison of DOS names can find them equal; the
    // program has to recognise the directory itself.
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
        RunResult r = RunInstaller(k.keys, {}, drives);
        EXPECT_EQ(r.exitCode, 0);
        ExpectEnding(r.screen, k.ending);
        EXPECT_EQ(a.list(), (std::vector<std::string>{"AUTO123.WK3", "VARNELWK.FM3", "VARNELWK.WK3", "VARNHLP.EXE"}));
        // The listing alone is not enough, because a file copied onto itself keeps its name and
        // loses its contents.
        for (auto& f : shipped) EXPECT_EQ(a.read(f.first), f.second) << f.first;
        if (k.partOne) ExpectPartOneInstalled("123");
        else EXPECT_TRUE(c.list("123").empty());
    }
}

TEST_F(Installer, RunAfterAnInstallationStoppedAfterPartOneMeetsItsOwnWorksheet) {
    Ship(a);
    // Enter alone at the support program prompt ends the first run after part one, which leaves a
    // worksheet and an AUTO123.WK3 for the second run to find.
    RunResult first = RunInstaller(Keys({"y", "a", "C:\\123", "", "", ""}));
    ExpectEnding(first.screen, NoInformation());
    // "n" keeps the worksheet and needs an Enter of its own to go on; the next Enter answers the
    // notice about AUTO123. The run then still reaches the support program, so an installation
    // that was broken off can be finished this way.
    RunResult second = RunInstaller(Keys({"y", "a", "C:\\123", "n", "", "", "C:\\DOS", ""}));
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_NE(second.screen.find(ReplaceQuestion("C:\\123", "n") + "\f" +
                                 Lines({"VARNELWK.WK3 not copied.  Press enter to continue.", "", ""}) +
                                 Lines({"", "",
                                        "The Directory specified, C:\\123, already contains an AUTO123 spreadsheet"})),
              std::string::npos)
        << second.screen;
    // Nothing was copied in part one this time. The check passes because the first run's files are
    // still there unchanged.
    ExpectPartOneInstalled("123");
    EXPECT_EQ(c.read("DOS/VARNHLP.EXE"), shipped["VARNHLP.EXE"]);
}

}  // namespace
