// Runs of the built VARNHLP and VARNINST with piped keys: the transcript,
// the real pause, exit codes, the drive table from the environment, the
// end of the input, and the order of the screen and standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_test.h"
#include "harness.h"

namespace {

using namespace e2e_test;

TEST(EndToEnd, PipedKeysGiveTheTranscriptWithAFormFeedForTheClearScreen) {
    TempTree c;
    ProcessResult r = RunProcess(VARNHLP_BIN, {"X", "F", "C:\\RES", "A:\\DATA"}, c.path(),
                                 "C=" + c.path() + ";A=" + c.path() + "/nofloppy", "\nxe");
    std::vector<std::string> expected = {kRelease, ""};
    for (const char* echo : {"\r", "X", "E"}) {
        expected.push_back("Disk A:\\DATA could not be accessed.");
        expected.push_back(kPrompt);
        expected.push_back(echo);
    }
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "\f" + Lines(expected));
    EXPECT_EQ(r.err, "");
}

TEST(EndToEnd, WithoutADriveTableCIsTheWorkingDirectoryAndThePauseIsReal) {
    TempTree t;
    t.dir("WORK");
    ProcessResult r = RunProcess(VARNHLP_BIN, {"X", "C", "C:\\RES"}, t / "WORK", "", "", false);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, VarnhlpScreen({"", kReturning}));
    EXPECT_GE(r.seconds, 2.9);  // a real pause of 3,000 ms
    EXPECT_EQ(t.list("WORK"), std::vector<std::string>{"RES.OK"});
    EXPECT_EQ(t.read("WORK/RES.OK"), " procedure completed successfully\r\n");
}

TEST(EndToEnd, AFatalFileErrorEndsWithItsNumberAsTheExitCode) {
    TempTree c;
    ProcessResult r = RunProcess(VARNHLP_BIN, {"X", "C", "C:\\NODIR\\RES"}, c.path(), "C=" + c.path(), "");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(LastScreen(r.out), Lines({kRelease, "", "", "File error 3: path not found - program ended."}));
    EXPECT_TRUE(c.list().empty());
}

TEST(EndToEnd, AMalformedDriveTableEndsAtOnceWithOneLine) {
    TempTree c;
    const std::string bad[] = {"C:" + c.path(), "C=relative/dir", "C=" + c.path() + ";C=" + c.path(), "CC=/x"};
    for (const std::string& table : bad) {
        ProcessResult r = RunProcess(VARNHLP_BIN, {"X", "C", "C:\\RES"}, c.path(), table, "");
        EXPECT_EQ(r.exitCode, 2) << table;
        EXPECT_EQ(r.out, "") << table;  // nothing ran, not even the release line
        EXPECT_TRUE(OneLine(r.err)) << table << ": " << r.err;
        EXPECT_NE(r.err.find("VARNEL_DRIVES"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(c.list().empty());
}

// Paths are built from the arguments in 255-character strings, which cut
// what does not fit. DOS never hands a program more than 126 characters
// (and the DOS build refuses a tail that fills them, as it may have been
// cut), so no built path can be cut there; here a longer command line is
// refused before anything is touched. Without that, a result prefix of 255
// characters loses its ".OK" and the completion file lands on the
// worksheet it names.
TEST(EndToEnd, ACommandLineLongerThanDosAllowsIsRefusedBeforeAnythingIsTouched) {
    TempTree c;
    c.file("DATA/BUDGET.WK3", "budget");
    c.file("DATA/RES.OK", "old");
    std::string prefix = "C:\\DATA\\";
    while (prefix.size() < 255 - std::string("BUDGET.WK3").size()) prefix += "\\";
    prefix += "BUDGET.WK3";
    ProcessResult r = RunProcess(VARNHLP_BIN, {"X", "C", prefix, "C:\\DATA"}, c.path(), "C=" + c.path(), "");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("124"), std::string::npos) << r.err;
    EXPECT_EQ(c.read("DATA/BUDGET.WK3"), "budget");
    EXPECT_EQ(c.list("DATA"), (std::vector<std::string>{"BUDGET.WK3", "RES.OK"}));
}

// A working directory whose DOS path would not fit a string is refused
// before anything is touched: cut, it would name another directory (60
// levels give C:\L000\...\L049\L0, which exists), and a relative path
// would lead there.
TEST(EndToEnd, AWorkingDirectoryTooDeepForADosPathIsRefusedBeforeAnythingIsTouched) {
    TempTree c;
    std::string rel;
    for (int i = 0; i < 60; ++i) {
        char level[8];
        snprintf(level, sizeof level, "L%03d", i);
        rel += (rel.empty() ? "" : "/") + std::string(level);
    }
    c.file(rel + "/BUDGET.WK3", "budget");
    ProcessResult r = RunProcess(VARNHLP_BIN, {"X", "CD", "C:\\RES", "C:\\DATA", "C:DST"}, c / rel,
                                 "C=" + c.path(), "y\ny\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("255"), std::string::npos) << r.err;
    EXPECT_EQ(c.list(), std::vector<std::string>{"L000"});
    EXPECT_EQ(c.list(rel), std::vector<std::string>{"BUDGET.WK3"});

    // 50 levels fit (C:\ and 50 names of 4 with their separators: 252
    // characters), and the run goes ahead.
    std::string fits = rel.substr(0, 50 * 5 - 1);
    ProcessResult ok = RunProcess(VARNHLP_BIN, {"X", "F", "C:\\RES", "A:\\DATA"}, c / fits,
                                  "C=" + c.path() + ";A=" + c.path() + "/nofloppy", "e");
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_NE(ok.out.find(kPrompt), std::string::npos) << ok.out;
}

// Screen output to a pipe or file is gathered, but it is all written
// before anything goes to standard error, and before a pause, so a signal
// that ends the program there finds the screen complete.
TEST(EndToEnd, GatheredScreenOutputComesBeforeStandardErrorAndBeforeAPause) {
    TempTree c;
    char name[] = "/tmp/varnel-both-XXXXXX";
    int both = mkstemp(name);
    ASSERT_GE(both, 0);
    pid_t pid = fork();
    if (pid == 0) {
        int none = open("/dev/null", O_RDONLY);
        dup2(none, 0);
        dup2(both, 1);
        dup2(both, 2);
        if (chdir(c.path().c_str()) != 0) _exit(127);
        setenv("VARNEL_DRIVES", ("C=" + c.path() + ";A=" + c.path() + "/nofloppy").c_str(), 1);
        execl(VARNHLP_BIN, VARNHLP_BIN, "X", "F", "C:\\RES", "A:\\DATA", (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    lseek(both, 0, SEEK_SET);
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = read(both, buf, sizeof buf)) > 0;) all.append(buf, (size_t)n);
    close(both);
    unlink(name);
    size_t prompt = all.find(kPrompt), ended = all.find("Input ended");
    EXPECT_NE(prompt, std::string::npos) << all;
    EXPECT_NE(ended, std::string::npos) << all;
    EXPECT_LT(prompt, ended) << all;

    // A COPY pauses 2 seconds after its last line: the screen is out by then.
    c.file("DATA/BUDGET.WK3", "sheet");
    c.dir("SAVE");
    char outName[] = "/tmp/varnel-out-XXXXXX";
    int out = mkstemp(outName);
    ASSERT_GE(out, 0);
    pid = fork();
    if (pid == 0) {
        int none = open("/dev/null", O_RDONLY);
        dup2(none, 0);
        dup2(out, 1);
        if (chdir(c.path().c_str()) != 0) _exit(127);
        setenv("VARNEL_DRIVES", ("C=" + c.path()).c_str(), 1);
        execl(VARNHLP_BIN, VARNHLP_BIN, "X", "C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3", (char*)nullptr);
        _exit(127);
    }
    std::string screen;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (screen.find(kReturning) == std::string::npos && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        screen.clear();
        for (ssize_t n, at = 0; (n = pread(out, buf, sizeof buf, at)) > 0; at += n) screen.append(buf, (size_t)n);
    }
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    close(out);
    unlink(outName);
    EXPECT_NE(screen.find(kReturning), std::string::npos) << screen;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "ended in the pause";
}

TEST(EndToEnd, InputEndingWhileAKeyIsAwaitedEndsTheRunWithOneLine) {
    TempTree c;
    for (const char* keys : {"", "x"}) {
        ProcessResult r = RunProcess(VARNHLP_BIN, {"X", "F", "C:\\RES", "A:\\DATA"}, c.path(),
                                     "C=" + c.path() + ";A=" + c.path() + "/nofloppy", keys);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(Count(r.out, kPrompt), std::string(keys).size() + 1);
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find("Input ended"), std::string::npos) << r.err;
    }
}

TEST(EndToEnd, LineInputFromAPipeIsEchoedWithItsEnd) {
    TempTree c;
    // The installer's first answer is a line: "nx" and a Backspace make "n".
    ProcessResult r = RunProcess(VARNINST_BIN, {}, c.path(), "C=" + c.path(), "nx\x7f\n\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("(Y/N)?\n\nn\nInstallation halted."), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");

    ProcessResult ended = RunProcess(VARNINST_BIN, {}, c.path(), "C=" + c.path(), "");
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_TRUE(OneLine(ended.err)) << ended.err;
    EXPECT_NE(ended.err.find("waiting for a line"), std::string::npos) << ended.err;
}


// One key file serves DOS and Linux: CR, LF and CR LF are each one Enter,
// for single keys as for lines.
TEST(EndToEnd, PipedCrLfAndCrAreOneEnterEach) {
    TempTree c;
    ProcessResult keys = RunProcess(VARNHLP_BIN, {"X", "F", "C:\\RES", "A:\\DATA"}, c.path(),
                                    "C=" + c.path() + ";A=" + c.path() + "/nofloppy", "\r\n\rxe");
    std::vector<std::string> expected = {kRelease, ""};
    for (const char* echo : {"\r", "\r", "X", "E"}) {
        expected.push_back("Disk A:\\DATA could not be accessed.");
        expected.push_back(kPrompt);
        expected.push_back(echo);
    }
    EXPECT_EQ(keys.exitCode, 0);
    EXPECT_EQ(keys.out, "\f" + Lines(expected));

    ProcessResult line = RunProcess(VARNINST_BIN, {}, c.path(), "C=" + c.path(), "nx\x7f\r\n\r");
    EXPECT_EQ(line.exitCode, 0) << line.err;
    EXPECT_NE(line.out.find("(Y/N)?\n\nn\nInstallation halted."), std::string::npos) << line.out;
    EXPECT_EQ(line.err, "");
}

}  // namespace
