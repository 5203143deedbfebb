// What only the real DOS build can show, the same on both DOS machines,
// each in a start of the machine of its own: the program found on the DOS
// path from another directory, with its real closing pause; a floppy
// drive without a disk, answered by the program's own retry prompt and
// never by DOS's "Abort, Retry, Fail?"; the installer installing from a
// floppy image in A: onto C:, and taking over the probe file a cut run
// left; a screen redirected to a floppy that fills in the middle of a
// copy; Ctrl-C and Ctrl-Break in the closing pause. Each suite runs them under the name of its machine's own checks
// (DOS_CHECKS_SUITE: DosOnly under DOSBox, FreedosOnly on FreeDOS).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dos_checks.h"
#include "harness.h"
#include "hostfiles.h"
#include "image.h"
#include "session.h"

#ifndef DOS_CHECKS_SUITE
#error "DOS_CHECKS_SUITE must name the suite's own checks (DosOnly, FreedosOnly)"
#endif
#ifndef DOS_CTRLC_COM
#error "DOS_CTRLC_COM must name the assembled ctrlc.asm"
#endif

namespace {

using namespace dos_checks;

using DOS_CHECKS_SUITE = MachineCheck;

TEST_F(DOS_CHECKS_SUITE, TheProgramIsFoundOnThePathFromAnotherDirectoryAndItsPauseIsReal) {
    TempTree c;
    c.file("BIN/VARNHLP.EXE", Program("VARNHLP.EXE"));
    c.dir("WORK");
    std::unique_ptr<MachineSession> s = NewMachineSession();
    s->hardDisk('C', c);
    ASSERT_TRUE(s->run({"SET PATH=" + s->path("C:\\BIN"), "C:", "CD \\WORK", "VARNHLP X C C:RES < NUL > Y:\\SCREEN.TXT"},
                       ""))
        << s->log();
    EXPECT_EQ(s->exitCode(), 0);
    EXPECT_EQ(s->screen(), "\f" + Lines({kRelease, "", "", "Returning to 1-2-3....."}));
    // Found from C:\WORK, it wrote its completion file there.
    EXPECT_EQ(c.read("WORK/RES.OK"), " procedure completed successfully\r\n");
    // Beyond the machine's start, the 3,000 ms pause, waited on the BIOS
    // clock.
    EXPECT_GE(s->seconds(), 3.0 + s->startSeconds());
}

TEST_F(DOS_CHECKS_SUITE, AFloppyDriveWithoutADiskGivesTheRetryPromptAndNeverTheSystemPrompt) {
    TempTree c;
    c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
    std::unique_ptr<MachineSession> s = NewMachineSession();
    s->hardDisk('C', c);
    // A system prompt would wait for a key of its own and take the keys.
    s->floppy('A', "");
    ASSERT_TRUE(s->run({"C:", "C:\\VARNHLP.EXE X F C:\\RES A:\\DATA < Y:\\KEYS.TXT > Y:\\SCREEN.TXT"}, kNoDiskKeys, 30))
        << s->log();
    EXPECT_EQ(s->exitCode(), 0);
    EXPECT_EQ(s->screen(), NoDiskScreen());
    EXPECT_EQ(s->console().find("Abort"), std::string::npos) << s->console();
    EXPECT_FALSE(c.exists("RES.OK"));
}

TEST_F(DOS_CHECKS_SUITE, TheInstallerInstallsFromAFloppyImageInAIntoC) {
    Distribution floppy;
    ASSERT_TRUE(floppy.make());

    TempTree c;
    c.file("CONFIG.SYS", "FILES=20\r\n");
    c.dir("123");
    std::unique_ptr<MachineSession> s = NewMachineSession();
    s->hardDisk('C', c);
    s->floppy('A', floppy.image);
    ASSERT_TRUE(s->run({"C:", "A:\\VARNINST < Y:\\KEYS.TXT > Y:\\SCREEN.TXT"}, floppy.keys)) << s->log();
    EXPECT_EQ(s->exitCode(), 0);
    floppy.expectInstalled(s->screen(), c);
}

// The screen redirected to a floppy that fills up while a copy is under
// way: the program can show nothing more and ends with error 29, and the
// copy it was writing goes with it, so no cut worksheet stays under its
// real name. Only a DOS run has a screen on a FAT disk that fills.
TEST_F(DOS_CHECKS_SUITE, AScreenThatFillsItsDiskInTheMiddleOfACopyLeavesNoCutCopy) {
    TempTree c;
    c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
    // 600 blocks: the screen's 512 bytes run out after some 470 dots.
    const std::string sheet = PseudoRandomBytes(600 * 2048, 11);
    c.file("DATA/BUDGET.WK3", sheet);
    c.file("DATA/BUDGET.FM3", "format");
    c.dir("SAVE");
    // A 1.44 MB floppy (512-byte clusters) full but for one cluster.
    TempTree e;
    std::string image = e / "SCREEN.IMG", error;
    ASSERT_TRUE(MakeFatImage(image, 1474560, error)) << error;
    unsigned long freeBytes = 0;
    if (FILE* dir = popen(("mdir -i " + image + " ::").c_str(), "r")) {
        char line[200];
        while (fgets(line, sizeof line, dir))
            if (strstr(line, "bytes free")) {
                std::string digits;
                for (char* p = line; *p; ++p)
                    if (*p >= '0' && *p <= '9') digits += *p;
                freeBytes = std::stoul(digits);
            }
        pclose(dir);
    }
    ASSERT_GT(freeBytes, 1024u) << "mdir tells no free space";
    e.file("FILL.DAT", std::string(freeBytes - 512, 'f'));
    std::string fill = "mcopy -i " + image + " " + (e / "FILL.DAT") + " ::/FILL.DAT";
    ASSERT_EQ(system(fill.c_str()), 0) << fill;
    std::unique_ptr<MachineSession> s = NewMachineSession();
    s->hardDisk('C', c);
    s->floppy('B', image);
    ASSERT_TRUE(s->run({"C:", "C:\\VARNHLP.EXE X C C:\\RES C:\\DATA C:\\SAVE BUDGET WK3 < NUL > B:\\SCREEN.TXT"}, ""))
        << s->log();
    EXPECT_EQ(s->exitCode(), 29);
    EXPECT_TRUE(c.list("SAVE").empty()) << "a cut copy stayed behind";
    EXPECT_EQ(c.read("DATA/BUDGET.WK3"), sheet);
    EXPECT_FALSE(c.exists("RES.OK"));
    // The screen holds what fitted: the start of the copy's dots.
    std::string show = "mtype -i " + image + " ::/SCREEN.TXT > " + (e / "SCREEN.TXT");
    ASSERT_EQ(system(show.c_str()), 0) << show;
    std::string screen = UnixLines(e.read("SCREEN.TXT"));
    ExpectScreenCutInTheDots(screen);
}

// The installer's probe (whether a destination is where the shipped files
// are) makes its file under the copy's own name: one that a power cut left
// is taken over and gone after the next installation, which leaves
// nothing of its own in either destination.
TEST_F(DOS_CHECKS_SUITE, TheInstallerLeavesNoProbeFileAndTakesOverOneACutLeft) {
    Distribution floppy;
    ASSERT_TRUE(floppy.make());
    TempTree c;
    c.file("CONFIG.SYS", "FILES=20\r\n");
    c.file("123/VARNCOPY.$$$", "");
    c.file("VARNCOPY.$$$", "");
    std::unique_ptr<MachineSession> s = NewMachineSession();
    s->hardDisk('C', c);
    s->floppy('A', floppy.image);
    ASSERT_TRUE(s->run({"C:", "A:\\VARNINST < Y:\\KEYS.TXT > Y:\\SCREEN.TXT"}, floppy.keys)) << s->log();
    EXPECT_EQ(s->exitCode(), 0);
    floppy.expectInstalled(s->screen(), c);
    EXPECT_EQ(c.list(""), (std::vector<std::string>{"123", "CONFIG.SYS", "VARNHLP.EXE"}));
}

// The batch of a run without operands whose closing pause (3,000 ms)
// CTRLC.COM breaks into (ctrlc: its ticks and mode), the exit code kept in
// Y:\FIRST.TXT, then the line after it.
std::vector<std::string> BreakInThePause(const MachineSession& s, const std::string& ctrlc, const std::string& after) {
    std::vector<std::string> batch = s.breakLeftToProgram();
    batch.push_back("C:");
    batch.push_back("Y:\\CTRLC.COM " + ctrlc);
    batch.push_back("C:\\VARNHLP.EXE X C C:\\RES < NUL > Y:\\SCREEN.TXT");
    for (const std::string& line : s.keepExitCode("Y:\\FIRST.TXT")) batch.push_back(line);
    batch.push_back(after);
    return batch;
}

// A Ctrl-C typed while the real build makes its closing pause ends the run
// as at any other wait ("^C", exit code 130), and is not left in the
// keyboard for what comes next (DOSBox's next command line got a stray
// "♥"; FreeDOS, with BREAK OFF, halts on one): the second run's own
// pause would end with 130 on one left behind.
TEST_F(DOS_CHECKS_SUITE, CtrlCInTheClosingPauseEndsTheRunAndLeavesNoKeyBehind) {
    TempTree c;
    c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
    std::unique_ptr<MachineSession> s = NewMachineSession();
    s->hardDisk('C', c);
    s->put("CTRLC.COM", ReadHostFile(DOS_CTRLC_COM));
    ASSERT_TRUE(s->run(BreakInThePause(*s, "20", "C:\\VARNHLP.EXE X C C:\\AGAIN < NUL > Y:\\AGAIN.TXT"), "")) << s->log();
    EXPECT_EQ(s->exitCodeIn("FIRST.TXT"), 130);
    EXPECT_EQ(s->screen(), "\f" + Lines({kRelease, "", "", "Returning to 1-2-3.....", "^C"}));
    EXPECT_EQ(s->exitCode(), 0) << UnixLines(s->get("AGAIN.TXT"));
    EXPECT_TRUE(c.exists("AGAIN.OK"));
}

// A Ctrl-C after a key typed ahead, and a Ctrl-Break, in the closing
// pause: either ends the run with "^C" and 130; the key typed ahead stays
// for whoever reads next, while neither a Ctrl-C nor the key a Ctrl-Break
// leaves stays in the keyboard, nor the BIOS's break flag, which made the
// shell ask "Terminate batch file?" (CTRLC.COM ? tells what is left).
TEST_F(DOS_CHECKS_SUITE, ABreakInTheClosingPauseLeavesOtherKeysAndNoBreakFlag) {
    struct Case {
        const char* what;
        const char* mode;
        int left;  // CTRLC.COM ?: 1 the break flag, 2 a break key, 4 another key
    } cases[] = {
        {"a Ctrl-C after a key typed ahead", "X", 4},
        {"a Ctrl-Break", "B", 0},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree c;
        c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
        std::unique_ptr<MachineSession> s = NewMachineSession();
        s->hardDisk('C', c);
        s->put("CTRLC.COM", ReadHostFile(DOS_CTRLC_COM));
        ASSERT_TRUE(s->run(BreakInThePause(*s, std::string("20 ") + k.mode, "Y:\\CTRLC.COM ?"), "")) << s->log();
        EXPECT_EQ(s->exitCodeIn("FIRST.TXT"), 130);
        EXPECT_EQ(s->screen(), "\f" + Lines({kRelease, "", "", "Returning to 1-2-3.....", "^C"}));
        EXPECT_EQ(s->exitCode(), k.left);
        // A run without operands has written its completion file before
        // the pause.
        EXPECT_TRUE(c.exists("RES.OK"));
    }
}

}  // namespace
