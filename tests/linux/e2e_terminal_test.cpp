// Runs of the built VARNHLP: piped keys and the transcript, the real pause,
// exit codes, the drive table from the environment, the end of the input,
// and the real console on a pseudo-terminal (single keys, escape
// sequences, the terminal restored after every way out).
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

#include "harness.h"

namespace {

const char kPrompt[] = "Press enter to chk disk again or type \"E\" to EXIT.";
const char kReturning[] = "Returning to 1-2-3.....";

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = 0; (p = text.find(part, p)) != std::string::npos; p += part.size()) ++n;
    return n;
}

// The state letter of a process ('T' when stopped).
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t p = all.rfind(')');
    return p == std::string::npos || p + 2 >= all.size() ? '?' : all[p + 2];
}

bool OneLine(const std::string& s) { return !s.empty() && s.back() == '\n' && Count(s, "\n") == 1; }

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

// In a child: becomes the built program with these words, started in cwd
// with this drive table (127 where it cannot start).
[[noreturn]] void ExecProgram(const char* program, const std::vector<std::string>& words, const std::string& cwd,
                              const std::string& drives) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    setenv("VARNEL_DRIVES", drives.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
}

// Whether a process holds open a file without a name yet in the host
// directory dir: a copy being written there (named only once whole).
bool WritesUnnamedCopyIn(pid_t pid, const std::string& dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 1024; ++fd) {
        char target[4096];
        ssize_t n = readlink((fds + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string t(target, (size_t)n);
        if (t.compare(0, dir.size() + 2, dir + "/#") == 0 && t.find(" (deleted)") != std::string::npos) return true;
    }
    return false;
}

const std::vector<std::string> kCopyBudget = {"X", "C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"};

// A run of the built program (VARNHLP unless told) with these words and
// keys on drive C (c), whose screen is a pipe made small and no longer
// read once `until` has appeared on it, so that the program is held in
// the middle of a copy; whileHeld looks at the drive then (given the
// program's process), the signal comes, and the program's wait status is
// returned (and what it showed, in shown).
int SignalAHeldCopy(TempTree& c, const std::string& until, int sig, const std::function<void(pid_t)>& whileHeld,
                    const std::vector<std::string>& words = kCopyBudget, const std::string& keys = "",
                    const char* program = VARNHLP_BIN, std::string* shown = nullptr) {
    int screen[2], input[2];
    if (pipe(screen) != 0 || pipe(input) != 0) return -1;
    fcntl(screen[0], F_SETPIPE_SZ, 4096);
    if (write(input[1], keys.data(), keys.size()) != (ssize_t)keys.size()) return -1;
    close(input[1]);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], 0);
        dup2(screen[1], 1);
        close(screen[0]);
        signal(SIGINT, SIG_DFL);
        ExecProgram(program, words, c.path(), "C=" + c.path());
    }
    close(input[0]);
    close(screen[1]);
    std::string out;
    while (out.find(until) == std::string::npos) {
        char buf[256];
        ssize_t n = read(screen[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, (size_t)n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    whileHeld(pid);
    kill(pid, sig);
    char buf[4096];
    for (ssize_t n; (n = read(screen[0], buf, sizeof buf)) > 0;) out.append(buf, (size_t)n);
    close(screen[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (shown) *shown = out;
    return status;
}

// A signal that ends the program in the middle of a copy (Ctrl-C, the end
// of the session, a request to end) takes the cut copy with it: the
// destination holds no partial worksheet under its real name, the source
// is untouched, no completion file is written.
TEST(EndToEnd, ASignalInTheMiddleOfACopyLeavesNoPartialFile) {
    const std::string sheet = PseudoRandomBytes(32 << 20, 31);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TempTree c;
        c.file("DATA/BUDGET.WK3", sheet);
        c.dir("SAVE");
        // The first dots: the copy is under way. Then the pipe fills.
        std::string screen;
        int status = SignalAHeldCopy(c, "working..", sig, [&](pid_t pid) {
            EXPECT_TRUE(WritesUnnamedCopyIn(pid, c / "SAVE")) << "held in the middle of the copy";
            EXPECT_FALSE(c.exists("SAVE/BUDGET.WK3")) << "named only when whole";
        }, kCopyBudget, "", VARNHLP_BIN, &screen);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        // Ctrl-C shows "^C" on a line of its own after the dots, as DOS
        // does; the other signals show nothing.
        size_t echo = screen.find("^C");
        if (sig == SIGINT) {
            ASSERT_NE(echo, std::string::npos) << screen.substr(screen.size() > 200 ? screen.size() - 200 : 0);
            EXPECT_EQ(screen.substr(echo - 2), ".\n^C\n");
        } else {
            EXPECT_EQ(echo, std::string::npos);
            EXPECT_EQ(screen.back(), '.');
        }
        EXPECT_FALSE(c.exists("SAVE/BUDGET.WK3"));
        EXPECT_EQ(c.list("SAVE"), std::vector<std::string>{});
        EXPECT_FALSE(c.exists("RES.OK"));
        EXPECT_TRUE(c.read("DATA/BUDGET.WK3") == sheet) << "the source is untouched";
    }
}

// The same while the format file is copied: the complete worksheet copy,
// held back unnamed until its format file is named, goes with the cut
// format file, so the destination never holds a worksheet without it.
TEST(EndToEnd, ASignalWhileTheFormatFileIsCopiedTakesTheWorksheetCopyWithIt) {
    const std::string sheet = PseudoRandomBytes(5000, 32), format = PseudoRandomBytes(32 << 20, 33);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TempTree c;
        c.file("DATA/BUDGET.WK3", sheet);
        c.file("DATA/BUDGET.FM3", format);
        c.dir("SAVE");
        // The worksheet's dots, a line end, the format file's first dots.
        int status = SignalAHeldCopy(c, "working....\n..", sig, [&](pid_t pid) {
            EXPECT_FALSE(c.exists("SAVE/BUDGET.WK3")) << "the worksheet is named only after its format file";
            EXPECT_TRUE(WritesUnnamedCopyIn(pid, c / "SAVE")) << "held in the middle of the format file's copy";
            EXPECT_FALSE(c.exists("SAVE/BUDGET.FM3")) << "named only when whole";
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(c.list("SAVE"), std::vector<std::string>{});
        EXPECT_FALSE(c.exists("RES.OK"));
        EXPECT_TRUE(c.read("DATA/BUDGET.WK3") == sheet && c.read("DATA/BUDGET.FM3") == format)
            << "the sources are untouched";
    }
}

// Runs a built program with these words and keys on the drives given,
// and kills it with SIGKILL, which no handler sees, as soon as a copy
// without a name yet in the host directory dir holds more than a mebibyte
// but not all of its total bytes. Whether it was caught there.
bool KillInTheMiddleOfACopy(const char* program, const std::vector<std::string>& words, const std::string& keys,
                            const std::string& cwd, const std::string& drives, const std::string& dir,
                            off_t total) {
    char keyName[] = "/tmp/varnel-keys-XXXXXX";
    int in = mkstemp(keyName);
    if (in < 0 || write(in, keys.data(), keys.size()) != (ssize_t)keys.size()) return false;
    lseek(in, 0, SEEK_SET);
    unlink(keyName);
    pid_t pid = fork();
    if (pid == 0) {
        int none = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(none, 1);
        dup2(none, 2);
        ExecProgram(program, words, cwd, drives);
    }
    close(in);
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    bool caught = false;
    for (int round = 0; !caught && round < 200000; ++round) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return false;  // ended before
        for (int fd = 3; fd < 64 && !caught; ++fd) {
            char target[4096];
            ssize_t n = readlink((fds + std::to_string(fd)).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            const std::string t(target, (size_t)n);
            if (t.compare(0, dir.size() + 2, dir + "/#") != 0) continue;
            struct stat st;
            if (stat((fds + std::to_string(fd)).c_str(), &st) == 0 && st.st_size > (1 << 20) && st.st_size < total) {
                kill(pid, SIGKILL);
                caught = true;
            }
        }
    }
    if (!caught) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return caught && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// SIGKILL, as a crash or a power cut, in the middle of every kind of
// copy: no handler runs, and still no cut file stands under a real name,
// nor a worksheet without its format file (it is named only after it).
// Whatever bears a real name afterwards is whole (a duplicate's sources,
// the earlier support program), and the sources are untouched.
TEST(EndToEnd, AKillInTheMiddleOfEveryKindOfCopyLeavesNoCutFileUnderARealName) {
    const off_t big = 64 << 20;
    const std::string large = PseudoRandomBytes((size_t)big, 36), small = PseudoRandomBytes(5000, 37);
    struct Case {
        const char* what;
        std::vector<std::string> words;  // VARNHLP's; empty for the installer
        std::string keys;
        const char* dest;                // the directory written to
        bool largeSheet;                 // else the format file is the large one
        std::map<std::string, std::string> after;  // what stands in dest afterwards
    };
    const std::vector<Case> cases = {
        {"COPY", {"X", "C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, "y", "SAVE", true, {}},
        {"COPY, the format file", {"X", "C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, "y", "SAVE", false,
         {}},
        {"MOVE", {"X", "M", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, "y", "SAVE", true, {}},
        {"DUPL", {"X", "DUPL", "C:\\RES", "C:\\DATA", "BUDGET", "PLAN", "WK3"}, "", "DATA", true,
         {{"BUDGET.WK3", large}, {"BUDGET.FM3", small}}},
        {"COPYDIR", {"X", "D", "C:\\RES", "C:\\DATA", "C:\\SAVE", "WK3", "X"}, "1\ny", "SAVE", true, {}},
        {"VARNINST", {}, "y\na\nC:\\123\n\nC:\\DOS\n\n", "DOS", true, {{"VARNHLP.EXE", "an earlier release"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree c, a;
        const std::string sheet = k.largeSheet ? large : small, format = k.largeSheet ? small : large;
        c.file("DATA/BUDGET.WK3", sheet);
        c.file("DATA/BUDGET.FM3", format);
        c.dir("SAVE");
        c.dir("123");
        c.file("DOS/VARNHLP.EXE", "an earlier release");
        a.file("VARNELWK.WK3", small);
        a.file("VARNELWK.FM3", small);
        a.file("AUTO123.WK3", small);
        a.file("VARNHLP.EXE", large);
        const bool installer = k.words.empty();
        ASSERT_TRUE(KillInTheMiddleOfACopy(installer ? VARNINST_BIN : VARNHLP_BIN, k.words, k.keys, c.path(),
                                           "C=" + c.path() + (installer ? ";A=" + a.path() : ""), c / k.dest, big))
            << "killed in the middle of the copy";
        std::map<std::string, std::string> there;
        for (const std::string& name : c.list(k.dest)) there[name] = c.read(std::string(k.dest) + "/" + name);
        EXPECT_TRUE(there == k.after) << "no cut file under a real name; " << there.size() << " files";
        EXPECT_FALSE(c.exists("RES.OK"));
        EXPECT_TRUE(c.read("DATA/BUDGET.WK3") == sheet && c.read("DATA/BUDGET.FM3") == format)
            << "the sources are untouched";
        EXPECT_TRUE(a.read("VARNHLP.EXE") == large);
    }
}

// A screen that goes away in the middle of a copy (a pipe whose reader
// has closed it, as `varnhlp ... | head -c 200` does) ends the run with
// the screen's write fault on standard error; the cut copy goes, and while
// the format file is copied the worksheet copy with it.
TEST(EndToEnd, AScreenThatGoesAwayInTheMiddleOfACopyLeavesNoCutCopy) {
    struct Case {
        const char* what;
        size_t sheet, format;  // sizes; a format file of 0 is none
        const char* heldIn;    // a copy under way when the reader goes
    };
    const Case cases[] = {
        {"the worksheet", 32 << 20, 0, "SAVE/BUDGET.WK3"},
        {"the format file", 5000, 32 << 20, "SAVE/BUDGET.FM3"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree c;
        const std::string sheet = PseudoRandomBytes(k.sheet, 34), format = PseudoRandomBytes(k.format, 35);
        c.file("DATA/BUDGET.WK3", sheet);
        if (k.format) c.file("DATA/BUDGET.FM3", format);
        c.dir("SAVE");
        int screen[2], errors[2];
        ASSERT_EQ(pipe(screen), 0);
        ASSERT_EQ(pipe(errors), 0);
        fcntl(screen[0], F_SETPIPE_SZ, 4096);
        pid_t pid = fork();
        if (pid == 0) {
            int none = open("/dev/null", O_RDONLY);
            dup2(none, 0);
            dup2(screen[1], 1);
            dup2(errors[1], 2);
            close(screen[0]);
            close(errors[0]);
            if (chdir(c.path().c_str()) != 0) _exit(127);
            setenv("VARNEL_DRIVES", ("C=" + c.path()).c_str(), 1);
            execl(VARNHLP_BIN, VARNHLP_BIN, "X", "C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3", (char*)nullptr);
            _exit(127);
        }
        close(screen[1]);
        close(errors[1]);
        // What head -c 200 takes before it goes.
        std::string out;
        while (out.size() < 200) {
            char buf[200];
            ssize_t n = read(screen[0], buf, 200 - out.size());
            if (n <= 0) break;
            out.append(buf, (size_t)n);
        }
        EXPECT_TRUE(WritesUnnamedCopyIn(pid, c / "SAVE")) << "held in the middle of the copy";
        EXPECT_FALSE(c.exists(k.heldIn)) << "named only when whole";
        close(screen[0]);
        std::string err;
        char buf[4096];
        for (ssize_t n; (n = read(errors[0], buf, sizeof buf)) > 0;) err.append(buf, (size_t)n);
        close(errors[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 29) << status;
        EXPECT_EQ(err, "File error 29: write fault on the screen - program ended.\n");
        EXPECT_EQ(c.list("SAVE"), std::vector<std::string>{});
        EXPECT_FALSE(c.exists("RES.OK"));
        EXPECT_TRUE(c.read("DATA/BUDGET.WK3") == sheet) << "the source is untouched";
    }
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

// ------------------------------------------------------------ a terminal

// The program on a pseudo-terminal, started the way a shell starts it: a
// session leader holds the terminal and puts the program in its own
// foreground process group, so Ctrl-C and Ctrl-Z reach it.
class TerminalRun {
public:
    TerminalRun(const std::vector<std::string>& args, const std::string& cwd, const std::string& drives) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        std::string name = ptsname(master_);
        slave_ = open(name.c_str(), O_RDWR | O_NOCTTY);
        int pidPipe[2];
        if (slave_ < 0 || pipe(pidPipe) != 0) return;
        leader_ = fork();
        if (leader_ == 0) {
            close(pidPipe[0]);
            setsid();
            int tty = open(name.c_str(), O_RDWR);
            ioctl(tty, TIOCSCTTY, 0);
            int go[2];
            if (pipe(go) != 0) _exit(120);
            pid_t program = fork();
            if (program == 0) {
                close(go[1]);
                char ready;
                if (read(go[0], &ready, 1) != 1) _exit(121);
                dup2(tty, 0);
                dup2(tty, 1);
                dup2(tty, 2);
                ExecProgram(VARNHLP_BIN, args, cwd, drives);
            }
            setpgid(program, program);
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(tty, program);
            if (write(pidPipe[1], &program, sizeof program) != sizeof program) _exit(123);
            if (write(go[1], "g", 1) != 1) _exit(124);
            int status = 0;
            while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
            }
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        close(pidPipe[1]);
        if (read(pidPipe[0], &program_, sizeof program_) != sizeof program_) program_ = -1;
        close(pidPipe[0]);
    }

    ~TerminalRun() {
        if (leader_ > 0 && !ended_) {
            if (program_ > 0) kill(program_, SIGKILL);
            waitpid(leader_, nullptr, 0);
        }
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }

    bool started() const { return program_ > 0; }
    pid_t program() const { return program_; }

    // Reads the screen until it holds text (or a few seconds have passed).
    bool waitFor(const std::string& text, size_t times = 1) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Count(out_, text) < times) {
            if (std::chrono::steady_clock::now() > until) return false;
            drain(100);
        }
        return true;
    }

    void send(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), (ssize_t)keys.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // one key at a time
    }

    // The exit code (128 + signal for a signal), or -1 when it does not end.
    int wait() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            drain(20);
            int status = 0;
            pid_t r = waitpid(leader_, &status, WNOHANG);
            if (r == leader_) {
                ended_ = true;
                drain(0);
                return WEXITSTATUS(status);
            }
            if (std::chrono::steady_clock::now() > until) return -1;
        }
    }

    // Waits until the program has put the terminal into single-key mode
    // (it does so when it first waits for a key, just after its prompt).
    bool awaitsKey() const {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!singleKeyMode()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    bool singleKeyMode() const {
        struct termios t;
        return tcgetattr(slave_, &t) == 0 && !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO);
    }
    bool lineMode() const {
        struct termios t;
        return tcgetattr(slave_, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_iflag & ICRNL);
    }

    const std::string& out() const { return out_; }

private:
    void drain(int ms) {
        struct pollfd p = {master_, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            char buf[512];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out_.append(buf, (size_t)n);
            ms = 0;
        }
    }

    int master_ = -1, slave_ = -1;
    pid_t leader_ = -1, program_ = -1;
    bool ended_ = false;
    std::string out_;
};

struct Terminal : ::testing::Test {
    TempTree c;
    std::string drives() const { return "C=" + c.path() + ";A=" + c.path() + "/nofloppy"; }
    std::vector<std::string> args() const { return {"X", "F", "C:\\RES", "A:\\DATA"}; }
};

TEST_F(Terminal, SingleKeysWithoutEchoAndKeysThatSendSequencesAreNoLetters) {
    TerminalRun run(args(), c.path(), drives());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor(kPrompt)) << run.out();
    ASSERT_TRUE(run.awaitsKey());
    EXPECT_EQ(run.out().rfind("\033[H\033[2J", 0), 0u) << "the screen is cleared first";

    // Cursor keys, function keys (xterm and the Linux console), Alt with a
    // letter and a cursor key with Ctrl: each is swallowed whole, although
    // several end in a letter (A, P, y, C) or an E.
    for (const char* key : {"\033[A", "\033OP", "\033[[A", "\033[[E", "\033[15~", "\033[1;5C", "\033y", "\033OE",
                            "\033\033[A"})
        run.send(key);
    // A key typed right behind a sequence is a key of its own.
    run.send("\033[Be");
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(Count(run.out(), kPrompt), 1u) << run.out();
    EXPECT_EQ(run.out().substr(run.out().size() - 3), "E\r\n");
    EXPECT_TRUE(run.lineMode()) << "the terminal is restored";
}

// A key is written back where it is tested. The Escape key and Ctrl with a
// letter are keys too, but written raw they would act on the terminal: an
// Escape turns the start of the next line into a control sequence and
// eats its first letter. On a terminal they are written back as ^[ and ^A.
TEST_F(Terminal, ControlKeysAreWrittenBackVisiblyAndNeverActOnTheTerminal) {
    TerminalRun run(args(), c.path(), drives());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor(kPrompt));
    ASSERT_TRUE(run.awaitsKey());
    run.send("\033");  // the Escape key alone
    ASSERT_TRUE(run.waitFor(kPrompt, 2)) << run.out();
    run.send("\001");  // Ctrl-A
    ASSERT_TRUE(run.waitFor(kPrompt, 3)) << run.out();
    run.send("e");
    EXPECT_EQ(run.wait(), 0);
    const std::string clear = "\033[H\033[2J";
    ASSERT_EQ(run.out().rfind(clear, 0), 0u);
    std::string rest = run.out().substr(clear.size());
    EXPECT_EQ(rest.find('\033'), std::string::npos) << rest;
    EXPECT_EQ(rest.find('\001'), std::string::npos) << rest;
    EXPECT_NE(rest.find(std::string(kPrompt) + "\r\n^[\r\nDisk A:"), std::string::npos) << rest;
    EXPECT_NE(rest.find(std::string(kPrompt) + "\r\n^A\r\nDisk A:"), std::string::npos) << rest;
    EXPECT_TRUE(run.lineMode());
}

// Enter written back shows as DOS shows it, the line end alone; Tab is a
// tab: at the drive check and at a Y/N question alike.
TEST_F(Terminal, EnterWrittenBackIsTheLineEndAloneAndTabIsATab) {
    TerminalRun run(args(), c.path(), drives());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor(kPrompt));
    ASSERT_TRUE(run.awaitsKey());
    run.send("\r");
    ASSERT_TRUE(run.waitFor(kPrompt, 2)) << run.out();
    run.send("\t");
    ASSERT_TRUE(run.waitFor(kPrompt, 3)) << run.out();
    run.send("e");
    EXPECT_EQ(run.wait(), 0);
    EXPECT_NE(run.out().find(std::string(kPrompt) + "\r\n\r\nDisk A:"), std::string::npos) << run.out();
    EXPECT_NE(run.out().find(std::string(kPrompt) + "\r\n\t\r\nDisk A:"), std::string::npos) << run.out();
    EXPECT_EQ(run.out().find("^M"), std::string::npos);
    EXPECT_EQ(run.out().find("^I"), std::string::npos);

    c.file("DATA/BUDGET.WK3", "sheet");
    c.file("SAVE/BUDGET.WK3", "old");
    TerminalRun ask({"X", "C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, c.path(), drives());
    ASSERT_TRUE(ask.started());
    const std::string question = "Do you wish to replace it (Y/N)?";
    ASSERT_TRUE(ask.waitFor(question)) << ask.out();
    ASSERT_TRUE(ask.awaitsKey());
    ask.send("\r");
    ASSERT_TRUE(ask.waitFor(question, 2)) << ask.out();
    ask.send("n");
    ASSERT_TRUE(ask.waitFor("Press enter to exit.")) << ask.out();
    ask.send("\r");
    EXPECT_EQ(ask.wait(), 0) << ask.out();
    EXPECT_NE(ask.out().find(question + "\r\n\r\n"), std::string::npos) << ask.out();
    EXPECT_EQ(ask.out().find('\r' + std::string("\r\n")), std::string::npos) << ask.out();
    EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), "old");
}

TEST_F(Terminal, EnterIsCarriageReturnAndTheTerminalIsRestoredAfterAFatalError) {
    TerminalRun run({"X", "C", "C:\\NODIR\\RES"}, c.path(), drives());
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.wait(), 3);
    EXPECT_NE(run.out().find("File error 3"), std::string::npos) << run.out();
    EXPECT_TRUE(run.lineMode());

    TerminalRun keys(args(), c.path(), drives());
    ASSERT_TRUE(keys.waitFor(kPrompt));
    ASSERT_TRUE(keys.awaitsKey());
    keys.send("\r");
    ASSERT_TRUE(keys.waitFor(kPrompt, 2)) << keys.out();
    keys.send("E");
    EXPECT_EQ(keys.wait(), 0);
    EXPECT_TRUE(keys.lineMode());
}

TEST_F(Terminal, TheTerminalIsRestoredWhenASignalEndsTheProgram) {
    struct Way {
        const char* what;
        int signal;      // sent with kill, or 0
        const char* keys;  // typed, when no signal is sent
        int expected;
    } ways[] = {
        {"Ctrl-C", 0, "\003", 128 + SIGINT},
        {"SIGTERM", SIGTERM, "", 128 + SIGTERM},
        {"SIGHUP", SIGHUP, "", 128 + SIGHUP},
    };
    for (auto& w : ways) {
        SCOPED_TRACE(w.what);
        TerminalRun run(args(), c.path(), drives());
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.waitFor(kPrompt));
        ASSERT_TRUE(run.awaitsKey());
        if (w.signal) kill(run.program(), w.signal);
        else run.send(w.keys);
        EXPECT_EQ(run.wait(), w.expected);
        EXPECT_TRUE(run.lineMode());
        // Ctrl-C, not echoed by the terminal in single-key mode, is shown
        // by the program on a line of its own, once, as DOS shows it.
        EXPECT_EQ(Count(run.out(), "^C"), w.signal ? 0u : 1u) << run.out();
        if (!w.signal) {
            EXPECT_NE(run.out().find("\n^C\r\n"), std::string::npos) << run.out();
        }
    }
}

TEST_F(Terminal, AStoppedProgramLeavesTheTerminalAsItFoundItAndTakesItBackWhenContinued) {
    TerminalRun run(args(), c.path(), drives());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor(kPrompt));
    ASSERT_TRUE(run.awaitsKey());
    run.send("\032");  // Ctrl-Z
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ProcessState(run.program()) != 'T' && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ProcessState(run.program()), 'T');
    EXPECT_TRUE(run.lineMode()) << "while stopped";
    kill(run.program(), SIGCONT);
    EXPECT_TRUE(run.awaitsKey()) << "when continued";
    run.send("e");
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(Count(run.out(), kPrompt), 1u);
    EXPECT_TRUE(run.lineMode());
}

}  // namespace

// A line typed at the terminal is echoed as it is typed; Backspace takes
// back a whole character, however many bytes it took, and a line longer
// than the answer allows takes no more.
TEST_F(Terminal, ALineIsEditedAsItIsTyped) {
    c.file("DATA/A.WK3", "a");
    c.dir("SAVE");
    c.dir("OUT");
    TerminalRun run({"X", "D", "C:\\OUT\\RES", "C:\\DATA", "C:\\SAVE", "WK3"}, c.path(), "C=" + c.path());
    ASSERT_TRUE(run.started());
    // The menu ends with an empty line; only then is all of it read.
    ASSERT_TRUE(run.waitFor("1  A.WK3\r\n\r\n")) << run.out();
    ASSERT_TRUE(run.awaitsKey());
    size_t before = run.out().size();
    run.send("x");
    run.send("\xc3\xa9");  // one character, two bytes
    run.send("\x7f");
    run.send("\x7f");
    run.send("\033[D");     // a cursor key types nothing
    run.send("E\r");
    EXPECT_EQ(run.wait(), 0);
    const std::string echo = "x\xc3\xa9\b \b\b \bE\r\n";
    EXPECT_EQ(run.out().substr(before, echo.size()), echo) << run.out();
    EXPECT_TRUE(run.lineMode());
}
