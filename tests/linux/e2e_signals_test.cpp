// Runs of the built VARNHLP ended in the middle of a copy: by a signal, by
// a kill, or by a screen that goes away; no cut copy is left under a real
// name.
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

}  // namespace
