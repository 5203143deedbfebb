// What only DOSBox can show of the real DOS build, each in a DOSBox start
// of its own: Ctrl-C typed in the middle of a copy and at a question,
// which leaves no cut copy behind; the emulator killed in the middle of a
// copy onto a FAT image, as
// a power cut would stop it; a command line that DOS may have cut; a
// directory made in a full root directory. What both DOS machines show
// is in dos_checks_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "dosbox.h"
#include "harness.h"
#include "dos_checks.h"
#include "hostfiles.h"
#include "image.h"
#include "session.h"

#if !defined(DOS_PROGRAMS) || !defined(DOS_CTRLC_COM)
#error "DOS_PROGRAMS must name the folder of the real DOS build, DOS_CTRLC_COM the assembled ctrlc.asm"
#endif

namespace {

using namespace dos_checks;

using DosOnly = MachineCheck;

// One DOSBox start: Y: is a private folder (the keys, the screen, the exit
// code), the batch mounts the rest.
struct Start {
    TempTree y;
    DosboxStart run(const std::vector<std::string>& batch, const std::string& keys, int seconds = 60,
                    const std::string& cycles = kDosboxSpeed) {
        y.file("KEYS.TXT", keys);
        std::vector<std::string> lines = batch;
        lines.push_back(DosboxExitCodeLines("Y:\\RC.TXT"));
        return RunDosboxOnce(y.path(), lines, seconds, cycles);
    }
    std::string screen() const { return UnixLines(y.read("SCREEN.TXT")); }
    int exitCode() const { return y.exists("RC.TXT") ? atoi(y.read("RC.TXT").c_str()) : -1; }
};

TEST_F(DosOnly, CtrlCInTheMiddleOfACopyLeavesNoCutCopyShowsItAndEndsWith130) {
    TempTree c;
    c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
    const std::string sheet = PseudoRandomBytes(8 << 20, 41), format = PseudoRandomBytes(3000, 42);
    c.file("DATA/BUDGET.WK3", sheet);
    c.file("DATA/BUDGET.FM3", format);
    c.dir("SAVE");
    Start s;
    s.y.file("CTRLC.COM", ReadHostFile(DOS_CTRLC_COM));
    // At a fixed speed of 3,000 cycles a millisecond (DOSBox's own for
    // real mode) the timer's second tick falls about an eighth of the way
    // through the worksheet's 4,096 blocks, the same point every time.
    DosboxStart d = s.run({"mount c " + c.path() + " > NUL", "C:", "Y:\\CTRLC.COM 2",
                           "C:\\VARNHLP.EXE X C C:\\RES C:\\DATA C:\\SAVE BUDGET WK3 < NUL > Y:\\SCREEN.TXT"},
                          "", 60, "fixed 3000");
    ASSERT_TRUE(d.finished) << d.log;
    EXPECT_EQ(s.exitCode(), 130);
    std::string screen = s.screen();
    size_t dots = std::count(screen.begin(), screen.end(), '.');
    EXPECT_GT(dots, 10u) << "Ctrl-C came before the copy began";
    EXPECT_LT(dots, 4000u) << "Ctrl-C came after the copy ended";
    EXPECT_EQ(screen.find("copied"), std::string::npos) << screen.substr(0, 300);
    // The dots stop, and "^C" stands on a line of its own, once.
    size_t echo = screen.find("^C");
    ASSERT_NE(echo, std::string::npos) << screen.substr(screen.size() > 300 ? screen.size() - 300 : 0);
    EXPECT_EQ(screen.substr(echo - 2), ".\n^C\n");
    EXPECT_EQ(screen.find("^C", echo + 1), std::string::npos);
    EXPECT_TRUE(c.list("SAVE").empty());
    EXPECT_EQ(c.read("DATA/BUDGET.WK3"), sheet);
    EXPECT_EQ(c.read("DATA/BUDGET.FM3"), format);
    EXPECT_FALSE(c.exists("RES.OK"));
}

// Ctrl-C typed while the program waits for a key at the console (the
// COPYDIR menu's answer line, the replace question of a COPY) ends the
// run with 130, copies nothing and shows "^C" on a line of its own, once,
// after what was on the screen.
TEST_F(DosOnly, CtrlCAtAQuestionShowsItOnALineOfItsOwnAndEndsWith130) {
    struct Case {
        const char* what;
        std::string command;
        std::string before;  // the screen's end before the "^C" line
    } cases[] = {
        {"the COPYDIR menu", "C:\\VARNHLP.EXE X D C:\\RES C:\\DATA C:\\SAVE WK3",
         "\"P\" for the previous list.\n\n           1  BUDGET.WK3\n\n"},
        {"the replace question", "C:\\VARNHLP.EXE X C C:\\RES C:\\DATA C:\\SAVE BUDGET WK3",
         "Do you wish to replace it (Y/N)?\n"},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree c;
        c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
        c.file("DATA/BUDGET.WK3", "new");
        c.file("SAVE/BUDGET.WK3", "old");
        Start s;
        s.y.file("CTRLC.COM", ReadHostFile(DOS_CTRLC_COM));
        // The keys come from the console; the Ctrl-C some 0.4 s after the
        // program has started, while it waits.
        DosboxStart d = s.run({"mount c " + c.path() + " > NUL", "C:", "Y:\\CTRLC.COM 8", k.command + " > Y:\\SCREEN.TXT"},
                              "", 60);
        ASSERT_TRUE(d.finished) << d.log;
        EXPECT_EQ(s.exitCode(), 130);
        std::string screen = s.screen();
        const std::string end = k.before + "^C\n";
        ASSERT_GE(screen.size(), end.size()) << screen;
        EXPECT_EQ(screen.substr(screen.size() - end.size()), end) << screen;
        EXPECT_EQ(screen.find("^C"), screen.size() - 3) << screen;
        EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), "old");
        EXPECT_EQ(c.list("SAVE"), std::vector<std::string>{"BUDGET.WK3"});
        EXPECT_FALSE(c.exists("RES.OK"));
    }
}

// What a shell command prints.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The size mdir shows for a file of a directory of an image, or -1 when
// it shows no such file.
long ImageFileSize(const std::string& image, const std::string& dir, const std::string& base,
                   const std::string& ext) {
    std::istringstream lines(Output("mdir -i " + image + " ::/" + dir + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string b, e, size;
        if (words >> b >> e >> size && b == base && e == ext) return atol(size.c_str());
    }
    return -1;
}

// The emulator killed (SIGKILL: nothing of it is flushed or closed) in
// the middle of a COPY or MOVE onto a FAT floppy image, as a power cut
// stops a DOS machine: the copy was written under VARNCOPY.$$$, so no cut
// file stands under the worksheet's name; the file system checker finds
// fault with nothing but that file; the source is whole; and the next
// copy into that directory takes the cut file over.
TEST_F(DosOnly, TheEmulatorKilledInTheMiddleOfACopyLeavesNoCutFileUnderARealName) {
    if (system("command -v fsck.vfat >/dev/null 2>&1") != 0) GTEST_SKIP() << "fsck.vfat (dosfstools) missing";
    const std::string sheet = PseudoRandomBytes(600 * 1024, 43);
    for (const char* word : {"C", "M"}) {
        SCOPED_TRACE(word);
        TempTree c, e;
        c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
        std::string image = e / "E.IMG", error;
        ASSERT_TRUE(MakeFatImage(image, 1474560, error)) << error;
        e.file("BUDGET.WK3", sheet);
        std::string fill = "mmd -i " + image + " ::/DATA ::/SAVE && mcopy -i " + image + " " + (e / "BUDGET.WK3") +
                           " ::/DATA/BUDGET.WK3";
        ASSERT_EQ(system(fill.c_str()), 0) << fill;
        const std::string run = std::string("C:\\VARNHLP.EXE X ") + word + " E:\\RES E:\\DATA E:\\SAVE BUDGET WK3 < NUL > NUL";
        Start s;
        s.y.file("GO.BAT", "@echo off\r\nmount c " + c.path() + " > NUL\r\nimgmount e " + image +
                               " -t floppy > NUL\r\nC:\r\n" + run + "\r\n");
        s.y.file("DOSBOX.CNF", DosboxConf("fixed 1000"));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setpgid(0, 0);
            int none = open("/dev/null", O_RDWR);
            dup2(none, 0);
            dup2(none, 1);
            dup2(none, 2);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execlp("timeout", "timeout", "-k", "5", "60", "dosbox", "-conf", (s.y / "DOSBOX.CNF").c_str(),
                   "-noconsole", "-c", ("mount y " + s.y.path()).c_str(), "-c", "y:", "-c", "call GO.BAT", "-c",
                   "exit", (char*)nullptr);
            _exit(127);
        }
        setpgid(pid, pid);
        // The copy is under way: its file holds more than a tenth of the
        // worksheet and not all of it.
        long held = -1;
        for (int i = 0; i < 3000; ++i) {
            held = ImageFileSize(image, "SAVE", "VARNCOPY", "$$$");
            if (held > (long)sheet.size() / 10) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(-pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_GT(held, (long)sheet.size() / 10) << "killed before the copy was under way";
        ASSERT_LT(held, (long)sheet.size()) << "killed after the copy was written";

        EXPECT_EQ(ImageFileSize(image, "SAVE", "BUDGET", "WK3"), -1) << "a file under the worksheet's name";
        EXPECT_EQ(ImageFileSize(image, "", "RES", "OK"), -1);
        std::string fsck = Output("fsck.vfat -n " + image + " 2>&1");
        for (const char* name : {"BUDGET", "RES"})
            EXPECT_EQ(fsck.find(name), std::string::npos) << fsck;
        std::string source = Output("mtype -i " + image + " ::/DATA/BUDGET.WK3");
        EXPECT_TRUE(source == sheet) << "the source is whole";

        // The next copy into SAVE takes the cut file over and completes.
        Start again;
        DosboxStart d = again.run({"mount c " + c.path() + " > NUL", "imgmount e " + image + " -t floppy > NUL",
                                   "C:", "C:\\VARNHLP.EXE X C E:\\RES E:\\DATA E:\\SAVE BUDGET WK3 < NUL > NUL"},
                                  "");
        ASSERT_TRUE(d.finished) << d.log;
        EXPECT_EQ(ImageFileSize(image, "SAVE", "VARNCOPY", "$$$"), -1);
        EXPECT_TRUE(Output("mtype -i " + image + " ::/SAVE/BUDGET.WK3") == sheet);
        EXPECT_NE(Output("fsck.vfat -n " + image + " 2>&1").find("Leaving filesystem unchanged"), std::string::npos);
    }
}

// DOS hands a program at most 126 characters of command tail (the blank
// after its name among them) and cuts a longer command line to that. Cut,
// the last word of a DELDIR could name another directory (here the
// sibling ...\A of the directory named), which would be emptied and
// removed. A tail that fills all 126 characters may have been cut and is
// refused before anything is touched (exit code 2); words of 124
// characters, the most that surely came whole, are taken as on Linux.
TEST_F(DosOnly, ACommandLineThatDosMayHaveCutIsRefusedBeforeAnythingIsTouched) {
    const std::string level = "AAAAAAAA";
    std::string dir = "KEEP/OLD", dosDir = "C:\\KEEP\\OLD";
    for (int i = 0; i < 5; ++i) {
        dir += "/" + level;
        dosDir += "\\" + level;
    }
    const std::string sibling = dir.substr(0, dir.size() - level.size()) + "A";
    struct Case {
        size_t words;  // characters of the words joined with blanks
        int exitCode;
    } cases[] = {{124, 0}, {125, 2}, {132, 2}};
    for (auto& k : cases) {
        SCOPED_TRACE(k.words);
        TempTree c;
        c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
        c.file(dir + "/D.TXT", "deep");
        c.file(sibling + "/PRECIOUS.WK3", "precious");
        // X DELDIR PREFIX DIR, the prefix filled up to the length wanted.
        std::string prefix = "C:\\RES";
        while (std::string("X DELDIR ").size() + prefix.size() + 1 + dosDir.size() < k.words) prefix += 'R';
        const std::string words = "X DELDIR " + prefix + " " + dosDir;
        ASSERT_EQ(words.size(), k.words);
        Start s;
        DosboxStart d = s.run({"mount c " + c.path() + " > NUL", "C:",
                               "C:\\VARNHLP.EXE " + words + " < Y:\\KEYS.TXT > Y:\\SCREEN.TXT"},
                              "y");
        ASSERT_TRUE(d.finished) << d.log;
        EXPECT_EQ(s.exitCode(), k.exitCode);
        EXPECT_EQ(c.read(sibling + "/PRECIOUS.WK3"), "precious");
        if (k.exitCode == 0) {
            EXPECT_FALSE(c.exists(dir)) << s.screen();
            EXPECT_NE(s.screen().find("Directory " + dosDir + " deleted."), std::string::npos) << s.screen();
        } else {
            EXPECT_EQ(s.screen(), "");
            EXPECT_EQ(c.read(dir + "/D.TXT"), "deep");
            EXPECT_EQ(c.list(), (std::vector<std::string>{"KEEP", "VARNHLP.EXE"}));
        }
    }
}

// NEWDIR on a FAT image whose root directory is full: DOSBox reports the
// directory made and nothing is there; the program looks before it says
// so, and says it cannot create it.
TEST_F(DosOnly, NewdirInAFullRootDirectorySaysItCannotCreateIt) {
    TempTree c, e;
    c.file("VARNHLP.EXE", Program("VARNHLP.EXE"));
    std::string image = e / "FULL.IMG", error;
    ASSERT_TRUE(MakeFatImage(image, 1474560, error)) << error;
    TempTree many;
    for (int i = 0; i < 224; ++i) many.file("F" + std::to_string(i), "");
    std::string fill = "mcopy -i " + image + " " + many.path() + "/* :: 2>/dev/null";
    (void)system(fill.c_str());  // as many as the root holds
    Start s;
    DosboxStart d = s.run({"mount c " + c.path() + " > NUL", "imgmount a " + image + " -t floppy > NUL", "C:",
                           "C:\\VARNHLP.EXE X NEWDIR C:\\RES A:\\NEW < Y:\\KEYS.TXT > Y:\\SCREEN.TXT"},
                          "\r");
    ASSERT_TRUE(d.finished) << d.log;
    EXPECT_EQ(s.exitCode(), 0);
    EXPECT_EQ(s.screen(), "\f" + Lines({kRelease, "", "Can not create directory A:\\NEW", "", "Press enter to exit"}));
    EXPECT_FALSE(c.exists("RES.OK"));
}

}  // namespace
