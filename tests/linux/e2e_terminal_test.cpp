// Runs of the built VARNHLP on a pseudo-terminal, the real console: single
// keys, escape sequences, line editing, and the terminal restored after
// every way out.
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
