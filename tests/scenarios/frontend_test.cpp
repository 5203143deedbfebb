// The VARNHLP front end: start-up, the ends of a run, the command word,
// the replace question, the completion file and the drive check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "dos.h"
#include "harness.h"

namespace {


// gtest builds a new fixture object for each test, so a test starts with its own temporary tree.
// RunOn(c) presents that tree as drive C, which is why c.file("RES.OK") and the argument C:\RES
// speak of the same file once .OK is added.
struct FrontEnd : ::testing::Test {
    TempTree c;
    static bool StartsWith(const std::string& s, const std::string& prefix) {
        return s.compare(0, prefix.size(), prefix) == 0;
    }
};

// ------------------------------------------------------- ends of a run

TEST_F(FrontEnd, EmptyFirstArgumentShowsOnlyTheReleaseLineAndTouchesNothing) {
    // An old completion file is planted first, so that either deleting it or writing it again
    // would show in the last check. With no words given, the run must end before it gets that far.
    c.file("RES.OK", "old\r\n");
    RunResult r = RunVarnhlp(RunOn(c).words({}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, "\f" + Lines({kRelease}));
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_EQ(c.read("RES.OK"), "old\r\n");
    EXPECT_TRUE(DosGetVerify());
}

TEST_F(FrontEnd, RunWithoutOperandsWritesTheCompletionFileAndPausesThreeSeconds) {
    // The third word names the completion file without its extension; the program adds .OK.
    // Nothing follows it, so there is no work to do and the run counts as completed.
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "C", "C:\\RES"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, VarnhlpScreen({"", kReturning}));
    EXPECT_EQ(r.pauses, std::vector<unsigned>{3000});
    // The text starts with a space because the command's name stands before it when work was done,
    // as in "COPY procedure completed successfully"; here that name is empty.
    EXPECT_EQ(c.read("RES.OK"), " procedure completed successfully\r\n");
    EXPECT_TRUE(DosGetVerify());
}

TEST_F(FrontEnd, RunWithTwoArgumentsWritesNoFileAndStillPausesThreeSeconds) {
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "C"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, VarnhlpScreen({"", kReturning}));
    EXPECT_EQ(r.pauses, std::vector<unsigned>{3000});
    // The tree was empty at the start, so an empty listing proves that no file of any name was
    // left behind.
    EXPECT_TRUE(c.list().empty());
}

TEST_F(FrontEnd, AReadOnlyHiddenCompletionFileOfAnEarlierRunIsReplaced) {
    // Bits 0x20 (archive) and 0x02 (hidden) make 0x22, and read-only is added to them. Creating
    // over such a file is refused in DOS, so the run has to get it out of the way first.
    c.file("RES.OK", "stale\r\n", FileAttr{0x22} | FileAttr::ReadOnly);
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "C", "C:\\RES"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(c.read("RES.OK"), " procedure completed successfully\r\n");
    struct stat st;
    ASSERT_EQ(stat((c / "RES.OK").c_str(), &st), 0);
    // The host's write permission is the evidence that a new file was made: a completion file that
    // kept the old one's mode would fail here.
    EXPECT_TRUE(st.st_mode & S_IWUSR) << "the new completion file is an ordinary file";
}

// Unrecognised words: the run closes at once after removing the stale
// completion file, so none exists afterwards.
TEST_F(FrontEnd, UnrecognisedCommandsCloseNormallyWithoutACompletionFile) {
    // Case and spelling both count: "C" is a command in the tests above, "c" and "Copy" are not.
    // The words after it would make a full copy request, so only the command word can be the cause
    // of the early close.
    for (const char* word : {"c", "Copy", "f", "FIND", "copydir", "X"}) {
        SCOPED_TRACE(word);
        // Planted on each pass, since the run of the pass before has removed it and the check for
        // its absence would then prove nothing.
        c.file("RES.OK", "stale\r\n");
        c.dir("DATA");
        RunResult r = RunVarnhlp(RunOn(c).words({"X", word, "C:\\RES", "C:\\DATA", "C:\\DEST", "BUDGET", "WK3"}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.screen, VarnhlpScreen({"", kReturning}));
        // The pause is in milliseconds. Seven arguments give two seconds even when the command is
        // unknown; the runs above with two or three arguments give three.
        EXPECT_EQ(r.pauses, std::vector<unsigned>{2000});
        EXPECT_FALSE(c.exists("RES.OK"));
    }
}

TEST_F(FrontEnd, TheCompletionFileCannotBeWrittenIsAFatalFileError) {
    // NODIR is not created, so making RES.OK in it fails with DOS error 3. The same number appears
    // in the message and as the exit code, and the run ends without the returning line or a pause.
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "C", "C:\\NODIR\\RES"}));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.screen, VarnhlpScreen({"", "File error 3: path not found - program ended."}));
    EXPECT_TRUE(r.pauses.empty());
}

// ------------------------------------------------------ replace question

struct ReplaceQuestion : FrontEnd {
    // A file of the same name on both sides is what brings up the question. The contents differ,
    // so a test can tell afterwards which of the two survived.
    void SetUp() override {
        c.file("DATA/BUDGET.WK3", "new");
        c.file("SAVE/BUDGET.WK3", "old");
    }
    // The question as the screen shows it, without the echoed key: each test appends the echo it
    // expects. The text is fixed to BUDGET.WK3 and C:\SAVE, so tests with other names spell out
    // their own lines.
    std::vector<std::string> question() const {
        return {"A file by the same name (BUDGET.WK3) already exists in the",
                "destination directory (C:\\SAVE).", "Do you wish to replace it (Y/N)?"};
    }
};

TEST_F(ReplaceQuestion, AnyOtherKeyRepeatsTheQuestionAndNEndsTheRun) {
    c.file("RES.OK", "stale\r\n");
    // One character per prompt: q and Enter are not answers and bring the question back, n
    // declines, and Z is taken by the exit prompt, where any key will do.
    RunResult r = RunVarnhlp(
        RunOn(c).words({"X", "C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}).keys("q\rnZ"));
    std::vector<std::string> expected = {kRelease, ""};
    // Letters are echoed in capitals whatever was typed, Enter as itself. Three keys therefore
    // give three copies of the question, each followed by its echo.
    for (const char* echo : {"Q", "\r", "N"}) {
        for (auto& l : question()) expected.push_back(l);
        expected.push_back(echo);
    }
    for (const char* l : {"No file copied or moved.", "", "Press enter to exit."}) expected.push_back(l);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, "\f" + Lines(expected));
    EXPECT_EQ(r.keysLeft, 0u) << "the final key is read by the exit prompt";
    EXPECT_TRUE(r.pauses.empty());
    // The stale file is removed although the user declined, so a caller that looks for RES.OK does
    // not mistake an earlier success for this run's.
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), "old");
}

TEST_F(ReplaceQuestion, YesIsEchoedInCapitalsAndTheCommandGoesOn) {
    for (const char* key : {"y", "Y"}) {
        SCOPED_TRACE(key);
        for (const char* word : {"C", "COPY", "M", "MOVE"}) {
            SCOPED_TRACE(word);
            // Both files are laid down again for each command word, because the run before may
            // have replaced the one and taken away the other.
            c.file("DATA/BUDGET.WK3", "new");
            c.file("SAVE/BUDGET.WK3", "old");
            // The Enters after the answer are spare keys for prompts a command may still show; a
            // run that found no key waiting would end in another way.
            RunResult r = RunVarnhlp(RunOn(c)
                                         .words({"X", word, "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"})
                                         .keys(std::string(key) + "\n\n\n\n"));
            std::vector<std::string> expected = {kRelease, ""};
            for (auto& l : question()) expected.push_back(l);
            expected.push_back("Y");
            // Only the two ends of the screen are compared, because what stands between them
            // depends on the command.
            EXPECT_TRUE(StartsWith(r.screen, "\f" + Lines(expected))) << r.screen;
            // The length is tested first: on a screen shorter than the ending the unsigned
            // subtraction would wrap to a huge position and substr would throw instead of letting
            // the check fail.
            EXPECT_TRUE(r.screen.size() >= Lines({"", kReturning}).size() &&
                        r.screen.substr(r.screen.size() - Lines({"", kReturning}).size()) == Lines({"", kReturning}))
                << r.screen;
            EXPECT_EQ(r.pauses, std::vector<unsigned>{2000});
        }
    }
}

TEST_F(ReplaceQuestion, IsAskedBeforeTheMissingSourceIsReported) {
    // GONE.WK3 exists only in the destination. The question looks at that side alone, so it comes
    // up although there is nothing to copy.
    c.file("SAVE/GONE.WK3", "old");
    RunResult r = RunVarnhlp(
        RunOn(c).words({"X", "C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "GONE", "WK3"}).keys("y\n\n\n"));
    EXPECT_TRUE(StartsWith(r.screen, VarnhlpScreen({"A file by the same name (GONE.WK3) already exists in the"})))
        << r.screen;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(c.read("SAVE/GONE.WK3"), "old");
}

// Nor is it cleared away: DOS creates over an ordinary file only, so the
// copy cannot be written and the file stays as it was.
TEST_F(ReplaceQuestion, AHiddenOrSystemFileInTheWayIsNotAsked) {
    // 0x2 is hidden and 0x4 is system. A DOS search that does not ask for these attributes passes
    // over such files, so the program sees no file to ask about.
    for (unsigned bits : {0x2u, 0x4u}) {
        SCOPED_TRACE(bits);
        c.file("SAVE/BUDGET.WK3", "old");
        c.dosattr("SAVE/BUDGET.WK3", bits);
        RunResult r = RunVarnhlp(
            RunOn(c).words({"X", "C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}).keys("\n\n\n\n"));
        EXPECT_EQ(r.screen.find("Do you wish to replace it"), std::string::npos) << r.screen;
        EXPECT_EQ(LastScreen(r.screen), Lines({"", "C:\\SAVE could not be written to.  Press enter to exit."}));
        EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), "old");
        EXPECT_EQ(c.read("DATA/BUDGET.WK3"), "new");
        EXPECT_FALSE(c.exists("RES.OK"));
    }
}

TEST_F(ReplaceQuestion, NotypeLooksForTheBareDottedName) {
    // With NOTYPE the files have no extension. The program puts the dot in all the same, and
    // BUDGET. names the same DOS file as BUDGET, so the existing file is found and shown with its
    // dot.
    c.file("DATA/BUDGET", "new");
    c.file("SAVE/BUDGET", "old");
    RunResult r = RunVarnhlp(
        RunOn(c).words({"X", "C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "NOTYPE"}).keys("n\n"));
    EXPECT_EQ(r.screen, VarnhlpScreen({"A file by the same name (BUDGET.) already exists in the",
                                      "destination directory (C:\\SAVE).", "Do you wish to replace it (Y/N)?", "N",
                                      "No file copied or moved.", "", "Press enter to exit."}));
}

TEST_F(ReplaceQuestion, DuplicateNeverAsks) {
    // DUPL takes a directory, the old name, the new name and the extension, with no destination
    // directory. The new name is already in use here, which would bring up the question if the
    // command asked it.
    c.file("DATA/PLAN.WK3", "taken");
    RunResult r = RunVarnhlp(
        RunOn(c).words({"X", "DUPL", "C:\\RES", "C:\\DATA", "BUDGET", "PLAN", "WK3"}).keys("\n\n\n\n"));
    EXPECT_EQ(r.screen.find("Do you wish to replace it"), std::string::npos) << r.screen;
    EXPECT_EQ(r.exitCode, 0);
}

// ------------------------------------------------------------ drive check

TEST_F(FrontEnd, CheckDriveRepeatsUntilEAndThenEndsWithoutClosing) {
    c.file("RES.OK", "stale\r\n");
    // Drive A is mapped to a folder that does not exist, which makes it a drive that is not ready.
    // Enter and x both repeat the check, and e ends the run.
    RunResult r = RunVarnhlp(RunOn(c)
                                 .drive('A', c.path() + "/nofloppy")
                                 .words({"X", "F", "C:\\RES", "A:\\DATA", "WK3"})
                                 .keys("\rxe"));
    std::vector<std::string> expected = {kRelease, ""};
    for (const char* echo : {"\r", "X", "E"}) {
        expected.push_back("Disk A:\\DATA could not be accessed.");
        expected.push_back("Press enter to chk disk again or type \"E\" to EXIT.");
        expected.push_back(echo);
    }
    EXPECT_EQ(r.exitCode, 0);
    // The expected screen stops at the echoed E: leaving this way shows no returning line and
    // makes no pause, unlike a normal close.
    EXPECT_EQ(r.screen, "\f" + Lines(expected));
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_FALSE(c.exists("RES.OK"));
}

TEST_F(FrontEnd, CheckDriveTestsOnlyTheDriveAndNeverPassesALowerCaseLetter) {
    // A missing directory on a ready drive passes the check.
    RunResult ok = RunVarnhlp(RunOn(c).words({"X", "Q", "C:\\RES", "C:\\NO\\SUCH\\DIR"}));
    EXPECT_EQ(ok.screen, VarnhlpScreen({"", kReturning}));

    // The same drive C passes above and fails here only because its letter is in lower case. Two
    // Enters repeat the check and E leaves, which makes 1 + 2 = 3 prompts.
    RunResult lower = RunVarnhlp(RunOn(c).words({"X", "Q", "C:\\RES", "c:\\data"}).keys("\n\nE"));
    size_t prompts = 0;
    // Each hit is counted and the search goes on one character past its start; without that step
    // it would find the same place for ever.
    for (size_t p = 0; (p = lower.screen.find("Disk c:\\data could not be accessed.", p)) != std::string::npos; ++p)
        ++prompts;
    EXPECT_EQ(prompts, 3u);
    EXPECT_EQ(lower.exitCode, 0);
}

TEST_F(FrontEnd, CheckDriveOfTheDestinationForCopy) {
    c.file("DATA/BUDGET.WK3", "x");
    // The source is on C, which is ready, so the first and only prompt is the one for B:\SAVE. It
    // shows the whole argument, not just the drive.
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "C", "C:\\RES", "C:\\DATA", "B:\\SAVE", "BUDGET", "WK3"}).keys("E"));
    EXPECT_EQ(r.screen, VarnhlpScreen({"Disk B:\\SAVE could not be accessed.",
                                      "Press enter to chk disk again or type \"E\" to EXIT.", "E"}));
}

TEST_F(FrontEnd, InputEndingWhileAKeyIsAwaitedEndsTheRun) {
    // Drive A is not mapped and no keys are scripted, so the drive prompt waits on empty input.
    // The run must stop there with a failure code rather than loop on the prompt.
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "F", "C:\\RES", "A:\\DATA"}));
    EXPECT_TRUE(r.inputEnded);
    EXPECT_NE(r.exitCode, 0);
}

}  // namespace

namespace {

// The destination directory is searched only when it is longer than a
// drive root; RENAME keeps the word NOTYPE as an extension.
TEST_F(FrontEnd, ADriveRootDestinationIsTakenAsPresentWithoutASearch) {
    c.file("DATA/BUDGET.WK3", "sheet");
    RunResult root = RunVarnhlp(RunOn(c).words({"X", "C", "C:\\RES", "C:\\DATA", "C:\\", "BUDGET", "WK3"}));
    EXPECT_EQ(root.screen.find("not found"), std::string::npos) << root.screen;
    EXPECT_EQ(c.read("BUDGET.WK3"), "sheet");

    // C:\X is longer than a drive root, so it is searched for and found missing; Enter answers the
    // message.
    RunResult sub = RunVarnhlp(RunOn(c).words({"X", "C", "C:\\RES", "C:\\DATA", "C:\\X", "BUDGET", "WK3"}).keys("\n"));
    EXPECT_NE(sub.screen.find("Directory C:\\X not found."), std::string::npos) << sub.screen;
    // The first run succeeded and left a RES.OK, so its absence now shows that the second run
    // removed it before it failed.
    EXPECT_FALSE(c.exists("RES.OK"));
}

TEST_F(FrontEnd, RenameTakesNotypeAsTheExtensionNot) {
    c.file("DATA/BUDGET.NOT", "sheet");
    // A DOS extension holds three characters, so NOTYPE is cut to NOT and BUDGET.NOT becomes
    // PLAN.NOT. Were the word given its special meaning, the program would look for a BUDGET with
    // no extension.
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "RENAME", "C:\\RES", "C:\\DATA", "BUDGET", "PLAN", "NOTYPE"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(c.exists("DATA/PLAN.NOT")) << r.screen;
    EXPECT_EQ(c.read("RES.OK"), "RENAME procedure completed successfully\r\n");
}

TEST_F(FrontEnd, TheWholeScreenOfACopyThatReplacesAFile) {
    c.file("DATA/BUDGET.WK3", "new");
    c.file("SAVE/BUDGET.WK3", "old");
    // The single key answers the question; a successful copy asks for nothing more, so the screen
    // can be compared whole.
    RunResult r = RunVarnhlp(RunOn(c).words({"X", "C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}).keys("y"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, VarnhlpScreen({"A file by the same name (BUDGET.WK3) already exists in the",
                                      "destination directory (C:\\SAVE).", "Do you wish to replace it (Y/N)?", "Y",
                                      "", "working..", "BUDGET.WK3 copied from C:\\DATA to C:\\SAVE", "",
                                      kReturning}));
    EXPECT_EQ(r.pauses, std::vector<unsigned>{2000});
    EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), "new");
    // The message uses the long name of the command although the word given was C.
    EXPECT_EQ(c.read("RES.OK"), "COPY procedure completed successfully\r\n");
}

}  // namespace
