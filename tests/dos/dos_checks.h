// What the DOS-only checks share: their fixtures and the outcome each must
// show, whatever DOS carried the run out (tests/dos/dos_checks_test.cpp on
// both machines, dos_only_test.cpp under DOSBox alone, freedos_only_test.cpp
// on FreeDOS alone).
#ifndef VARNEL_TESTS_DOS_CHECKS_H
#define VARNEL_TESTS_DOS_CHECKS_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "hostfiles.h"

#if !defined(DOS_PROGRAMS) || !defined(SOURCE_DIR)
#error "DOS_PROGRAMS must name the folder of the real DOS build, SOURCE_DIR the project"
#endif

namespace dos_checks {

inline std::string Program(const char* name) { return DosProgramImage(DOS_PROGRAMS, name); }

// The screen of FINDFILES of A:\DATA on a floppy drive without a disk,
// answered with Enter, x and e: the program's own retry prompt each time.
inline std::string NoDiskScreen() {
    std::vector<std::string> expected = {kRelease, ""};
    for (const char* echo : {"\r", "X", "E"}) {
        expected.push_back("Disk A:\\DATA could not be accessed.");
        expected.push_back("Press enter to chk disk again or type \"E\" to EXIT.");
        expected.push_back(echo);
    }
    return "\f" + Lines(expected);
}
inline const char kNoDiskKeys[] = "\r\nxe";

// The distribution floppy, made by the script a user runs, from test files
// standing for the product's worksheet files; and the keys that install
// from it into C:\123 and C:.
struct Distribution {
    TempTree ship;
    std::vector<std::pair<std::string, std::string>> sheets = {
        {"VARNELWK.WK3", PseudoRandomBytes(5000, 1)},
        {"VARNELWK.FM3", PseudoRandomBytes(700, 2)},
        {"AUTO123.WK3", PseudoRandomBytes(300, 3)}};
    std::string image = ship / "VARNEL.IMG";
    std::string keys = Lines({"y", "a", "c:\\123", "", "c", ""});

    bool make() {
        for (auto& f : sheets) ship.file(f.first, f.second);
        std::string command =
            "bash " SOURCE_DIR "/scripts/make-floppy.sh " + ship.path() + " " + image + " >/dev/null";
        return system(command.c_str()) == 0;
    }
    // What an installation from it leaves on the screen and on C:.
    void expectInstalled(const std::string& screen, const TempTree& c) const {
        EXPECT_NE(screen.find("VARNELWK.WK3 copied to C:\\123\n"), std::string::npos) << screen;
        EXPECT_NE(screen.find("VARNHLP.EXE copied to C:\n"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Installation program completed.  Press enter to exit."), std::string::npos)
            << screen;
        EXPECT_EQ(c.list("123"), (std::vector<std::string>{"AUTO123.WK3", "VARNELWK.FM3", "VARNELWK.WK3"}));
        for (auto& f : sheets) EXPECT_EQ(c.read("123/" + f.first), f.second) << f.first;
        EXPECT_EQ(c.read("VARNHLP.EXE"), Program("VARNHLP.EXE"));
    }
};

// What a screen on a disk that filled in the middle of a copy holds: the
// release line and the start of the copy's dots, nothing after them.
inline void ExpectScreenCutInTheDots(const std::string& screen) {
    EXPECT_EQ(screen.rfind("\f" + Lines({kRelease, "", ""}) + "working....", 0), 0u) << screen;
    EXPECT_EQ(screen.find_first_not_of('.', screen.find("working") + 7), std::string::npos) << screen;
}

}  // namespace dos_checks

#endif
