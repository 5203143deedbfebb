// What only a real DOS kernel (FreeDOS under QEMU) can show of the real
// DOS build, each in a boot of its own: Ctrl-C typed in the middle of a
// copy with BREAK ON, so that DOS itself raises INT 23h, handled once;
// the machine stopped dead in the middle of a copy, as by a power cut;
// the causes DOS's critical errors name (a write-protected floppy, a full root
// directory); B: on a machine with one floppy drive. What both DOS
// machines show is in dos_checks_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "freedos.h"
#include "harness.h"
#include "dos_checks.h"
#include "hostfiles.h"
#include "session.h"

#if !defined(DOS_PROGRAMS) || !defined(DOS_CTRLC_COM)
#error "DOS_PROGRAMS must name the folder of the real DOS build, DOS_CTRLC_COM the assembled ctrlc.asm"
#endif

namespace {

using namespace dos_checks;

// One boot: the runner's Y: holds the keys, the screen and the exit code;
// the drives are hard disks made from folders (and floppies given).
struct Boot {
    FreedosMachine machine;
    Boot() { machine.showScreen(true); }
    std::vector<std::unique_ptr<FatDisk>> disks;
    std::vector<std::pair<const FatDisk*, std::string>> folders;
    std::vector<FreedosDrive> drives;
    FreedosBoot result;

    void hardDisk(char letter, const TempTree& folder) {
        disks.emplace_back(new FatDisk(FatDisk::HardDisk, 40ull << 20));
        disks.back()->fill(folder.path());
        folders.push_back({disks.back().get(), folder.path()});
        drives.push_back({letter, disks.back().get(), ""});
    }
    void floppy(char letter, FatDisk* disk) {
        if (disk) disks.emplace_back(disk);
        drives.push_back({letter, disk, ""});
    }
    // Runs the batch lines, the exit code of the last program kept.
    const FreedosBoot& run(std::vector<std::string> batch, const std::string& keys, int seconds = 60,
                           const std::string& powerCutAt = "") {
        machine.put("KEYS.TXT", keys);
        batch.push_back("ECHO %ERRORLEVEL% > Y:\\RC.TXT");
        result = machine.boot(drives, batch, seconds, "", powerCutAt);
        for (auto& f : folders) f.first->copyBack(f.second);
        return result;
    }
    std::string screen() const { return UnixLines(machine.get("SCREEN.TXT")); }
    int exitCode() const {
        std::string rc = machine.get("RC.TXT");
        return rc.empty() ? -1 : atoi(rc.c_str());
    }
};

// Skipped where FreeDOS cannot run (freedos_session.cpp).
using FreedosOnly = MachineCheck;

// With BREAK ON, DOS looks for Ctrl-C at every call and raises INT 23h
// itself; the program's own look at the keyboard (for DOSBox, which never
// raises it) must not take the same Ctrl-C a second time: one "^C" line,
// exit code 130, no cut copy.
TEST_F(FreedosOnly, CtrlCInTheMiddleOfACopyThroughDossOwnBreakIsHandledOnce) {
    TempTree c;
    c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
    const std::string sheet = PseudoRandomBytes(4 << 20, 41), format = PseudoRandomBytes(3000, 42);
    c.file("DATA/BUDGET.WK3", sheet);
    c.file("DATA/BUDGET.FM3", format);
    c.dir("SAVE");
    Boot b;
    b.machine.put("CTRLC.COM", ReadHostFile(DOS_CTRLC_COM));
    b.hardDisk('C', c);
    const FreedosBoot& d = b.run({"BREAK ON", "C:", "Y:\\CTRLC.COM 6",
                                  "C:\\VARNHLP.EXE X C C:\\RES C:\\DATA C:\\SAVE BUDGET WK3 < NUL > Y:\\SCREEN.TXT"},
                                 "");
    ASSERT_TRUE(d.finished) << FreedosScreenText(d.log);
    EXPECT_EQ(b.exitCode(), 130);
    std::string screen = b.screen();
    size_t dots = std::count(screen.begin(), screen.end(), '.');
    EXPECT_GT(dots, 10u) << "Ctrl-C came before the copy began";
    EXPECT_LT(dots, 2000u) << "Ctrl-C came after the copy ended";
    EXPECT_EQ(screen.find("copied"), std::string::npos) << screen.substr(0, 300);
    size_t echo = screen.find("^C");
    ASSERT_NE(echo, std::string::npos) << screen.substr(screen.size() > 200 ? screen.size() - 200 : 0);
    EXPECT_EQ(screen.find("^C", echo + 1), std::string::npos) << "one Ctrl-C, handled twice";
    EXPECT_EQ(screen.substr(echo - 1), "\n^C\n");
    EXPECT_TRUE(c.list("SAVE").empty());
    EXPECT_EQ(c.read("DATA/BUDGET.WK3"), sheet);
    EXPECT_EQ(c.read("DATA/BUDGET.FM3"), format);
    EXPECT_FALSE(c.exists("RES.OK"));
}

// The machine stopped dead in the middle of a COPY or a MOVE (QEMU killed
// once the copy's dots show on COM1, as a power cut stops a machine):
// nothing cut stands under the worksheet's name, the source is whole, and
// what may stay is the copy's temporary file, which the next copy into
// that directory takes over.
TEST_F(FreedosOnly, APowerCutInTheMiddleOfACopyLeavesNoCutFileUnderARealName) {
    for (const char* word : {"C", "M"}) {
        SCOPED_TRACE(word);
        TempTree c;
        c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
        const std::string sheet = PseudoRandomBytes(2 << 20, 43), format = PseudoRandomBytes(4000, 44);
        c.file("DATA/BUDGET.WK3", sheet);
        c.file("DATA/BUDGET.FM3", format);
        c.file("SAVE/BUDGET.WK3", "earlier");
        {
            Boot b;
            b.hardDisk('C', c);
            const FreedosBoot& d = b.run({"C:", std::string("C:\\VARNHLP.EXE X ") + word +
                                                    " C:\\RES C:\\DATA C:\\SAVE BUDGET WK3 < Y:\\KEYS.TXT > COM1"},
                                         "y\n", 60, "working..........");
            ASSERT_TRUE(d.powerCut) << FreedosScreenText(d.log);
        }
        std::vector<std::string> left = c.list("SAVE");
        EXPECT_FALSE(std::find(left.begin(), left.end(), "BUDGET.FM3") != left.end());
        if (c.exists("SAVE/BUDGET.WK3")) {
            EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), "earlier");
        }
        EXPECT_EQ(c.read("DATA/BUDGET.WK3"), sheet);
        EXPECT_EQ(c.read("DATA/BUDGET.FM3"), format);
        EXPECT_FALSE(c.exists("RES.OK"));
        // The next copy takes whatever the cut one left over.
        Boot again;
        again.hardDisk('C', c);
        const FreedosBoot& d = again.run(
            {"C:", "C:\\VARNHLP.EXE X C C:\\RES C:\\DATA C:\\SAVE BUDGET WK3 < Y:\\KEYS.TXT > Y:\\SCREEN.TXT"},
            "y\n");
        ASSERT_TRUE(d.finished) << FreedosScreenText(d.log);
        EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), sheet);
        EXPECT_EQ(c.read("SAVE/BUDGET.FM3"), format);
        EXPECT_EQ(c.list("SAVE"), (std::vector<std::string>{"BUDGET.FM3", "BUDGET.WK3"})) << again.screen();
    }
}

// Where DOS answers a failed call with its generic 5, the fatal line names
// the cause its critical-error handler saw: a write-protected floppy.
TEST_F(FreedosOnly, AWriteProtectedFloppyIsNamedInTheFatalLine) {
    TempTree c, a;
    c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
    c.file("DATA/BUDGET.WK3", "sheet");
    a.file("README", "kept");
    FatDisk* floppy = new FatDisk(FatDisk::Floppy, 0);
    floppy->fill(a.path());
    Boot b;
    b.hardDisk('C', c);
    b.floppy('A', floppy);
    b.drives.back().writeProtected = true;
    const FreedosBoot& d =
        b.run({"C:", "C:\\VARNHLP.EXE X F A:\\RES C:\\DATA WK3 < NUL > Y:\\SCREEN.TXT"}, "", 30);
    ASSERT_TRUE(d.finished) << FreedosScreenText(d.log);
    EXPECT_EQ(b.exitCode(), 19) << b.screen();
    EXPECT_NE(b.screen().find("File error 19: disk is write-protected - program ended."), std::string::npos)
        << b.screen();
    EXPECT_EQ(FreedosScreenText(d.log).find("Abort"), std::string::npos);
}

// A floppy whose root directory has no room for another entry: the list
// file cannot be made there, and the fatal line says why (FreeDOS says
// "too many open files"); NEWDIR cannot make a directory there.
TEST_F(FreedosOnly, AFullRootDirectoryIsNamedAndNewdirSaysItCannotCreate) {
    TempTree a;
    for (int i = 0; i < 224; ++i) a.file("F" + std::to_string(i), "");
    struct Case {
        const char* what;
        std::string command;
        std::string shown;
        int rc;
    } cases[] = {
        {"FINDFILES", "C:\\VARNHLP.EXE X F A:\\RES C:\\DATA WK3", "File error 82: directory full - program ended.", 82},
        {"NEWDIR", "C:\\VARNHLP.EXE X NEWDIR C:\\RES A:\\NEW", "Can not create directory A:\\NEW\n", 0},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree c;
        c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
        c.file("DATA/BUDGET.WK3", "sheet");
        FatDisk* floppy = new FatDisk(FatDisk::Floppy, 0);
        floppy->fill(a.path());
        Boot b;
        b.hardDisk('C', c);
        b.floppy('A', floppy);
        const FreedosBoot& d = b.run({"C:", k.command + " < Y:\\KEYS.TXT > Y:\\SCREEN.TXT"}, "\r\n", 30);
        ASSERT_TRUE(d.finished) << FreedosScreenText(d.log);
        EXPECT_EQ(b.exitCode(), k.rc) << b.screen();
        EXPECT_NE(b.screen().find(k.shown), std::string::npos) << b.screen();
        EXPECT_EQ(b.screen().find("created"), std::string::npos) << b.screen();
        EXPECT_FALSE(c.exists("RES.OK"));
    }
}

// On a machine with one floppy drive, B: is DOS's second name of A:. The
// drive test of B: makes B: the name the drive answers to, so DOS never
// asks for a disk swap ("Insert diskette for drive B:"), a prompt that
// would wait for a key of its own; the run reads the floppy as B:.
TEST_F(FreedosOnly, BOnAMachineWithOneFloppyDriveIsTestedWithoutADiskSwapPrompt) {
    TempTree c, a;
    c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
    a.file("DATA/BUDGET.WK3", "sheet");
    FatDisk* floppy = new FatDisk(FatDisk::Floppy, 0);
    floppy->fill(a.path());
    Boot b;
    b.machine.oneFloppyDrive(true);
    b.hardDisk('C', c);
    b.floppy('A', floppy);
    const FreedosBoot& d = b.run({"C:", "DIR A:\\ > NUL", "C:\\VARNHLP.EXE X F C:\\RES B:\\DATA WK3 < NUL > Y:\\SCREEN.TXT"},
                                 "", 30);
    ASSERT_TRUE(d.finished) << FreedosScreenText(d.log);
    std::string shown = FreedosScreenText(d.log);
    EXPECT_EQ(shown.find("Insert"), std::string::npos) << shown;
    EXPECT_EQ(b.exitCode(), 0) << b.screen();
    EXPECT_TRUE(c.exists("RES.OK")) << b.screen();
    EXPECT_NE(c.read("RES.LST").find("BUDGET"), std::string::npos) << c.read("RES.LST");
}

}  // namespace
