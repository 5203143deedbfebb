// What the installer's scenarios share (tests/scenarios/installer_*_test.cpp):
// the expected screens, the fixture of a floppy drive A and a hard drive C
// made of temporary directories with the shipped files, and the run with
// scripted answers.
#ifndef VARNEL_TESTS_INSTALLER_TEST_H
#define VARNEL_TESTS_INSTALLER_TEST_H

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace installer_test {

inline const std::string kStopLine = "Installation halted.  Press enter to exit.";
inline const std::string kRule(69, '-');

// ------------------------------------------------------ expected screens

inline std::string Introduction() {
    return "\f" + Lines({std::string(21, ' ') + "\"Varnel\" Installation Program",
                        "",
                        "The install program installs four files to your hard drive:",
                        "",
                        "   VARNELWK.WK3 - the spreadsheet that stores file information",
                        "   VARNELWK.FM3 - the WYSIWYG format file for the above spreadsheet",
                        "   AUTO123.WK3  - A spreadsheet that automatically loads VARNELWK.WK3",
                        "   VARNHLP.EXE - A support program needed to do file functions",
                        "",
                        "You will need to know the following in order to install \"Varnel\":",
                        "",
                        " - The name and path of your Lotus 1-2-3 default directory.",
                        " - The name and path of a directory that is in the path while 1-2-3 is running.",
                        "",
                        "Detailed instructions on how to determine the above are found in the manual.",
                        "",
                        "You will also need about 300K of disk space to install the programs.",
                        "",
                        ""});
}

inline std::string Proceed(const std::string& typed) {
    return Lines({"Do you wish to proceed (Y/N)?", "", typed});
}

inline std::string SourcePrompt(const std::string& typed) {
    return Lines({"", "", "Please enter either the letter of the floppy drive containing the above files",
                  "or the full path and directory where the above files are located.", "", typed});
}

inline std::string LotusPrompt(const std::string& typed) {
    return Lines({"", "Please enter your default Lotus 1-2-3 startup directory and its path.", kRule,
                  "Example:  C:\\WKSFILE",
                  "If uncertain, press enter to exit and check the installation instructions",
                  "for information on how to determine your startup directory.", "", typed, ""});
}

inline std::string Copied(const std::string& source, const std::string& name, const std::string& dest) {
    return Lines({"", "Copying " + source + name + " to " + dest, name + " copied to " + dest, ""});
}

// Part one's closing lines, the Enter that ends it and the clear screen.
inline std::string PartOneEnd() {
    return Lines({"", "", "Part one of the installation is complete.  Press enter to go to the next step.", ""}) +
           "\f";
}

inline std::string SupportPrompt(const std::string& typed) {
    return Lines({"", "", "The last step in the installation is to copy VARNHLP.EXE to ",
                  "a directory that is in your path whenever you run 1-2-3.", "",
                  "The preferred directory is your main directory,",
                  "(For example: C:\\), as it is almost always in your path.", "",
                  "Please enter the destination for VARNHLP.EXE or press enter to exit.", kRule,
                  "(To install in your main directory, just type the letter of the drive.)", "", typed, ""});
}

inline std::string Completed() { return Lines({"Installation program completed.  Press enter to exit.", ""}); }

// A stop: its own lines, the stop line and the Enter that ends the run.
inline std::string Stopped(std::vector<std::string> lines) {
    lines.push_back(kStopLine);
    lines.push_back("");
    return Lines(lines);
}

inline std::string NoInformation() {
    return Lines({"No information entered.  Installation halted.", "Press enter to exit.", ""});
}

inline std::string ReplaceQuestion(const std::string& dir, const std::string& typed) {
    return Lines({"", "", "The Directory specified, " + dir + ", already contains a copy of VARNELWK.WK3.", "",
                  "Is it ok to rename it to OLDVARN.WK3 so that the new version can be copied",
                  "to the directory (Y/N)?.  Instructions on how to transfer data from the old ",
                  "version to the new are in the instruction manual. ", "", typed});
}

// The last characters of a screen, as many as the expected text has.
inline std::string Tail(const std::string& screen, const std::string& expected) {
    return screen.size() <= expected.size() ? screen : screen.substr(screen.size() - expected.size());
}

#define ExpectEnding(screen, expected) EXPECT_EQ(Tail(screen, expected), expected)

// Answers, each ended by Enter.
inline std::string Keys(const std::vector<std::string>& lines) { return Lines(lines); }

// Contents of every file below a directory, by relative path.
inline std::map<std::string, std::string> Snapshot(const TempTree& t) {
    std::map<std::string, std::string> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(t.path())) {
        std::string rel = e.path().string().substr(t.path().size() + 1);
        files[rel] = e.is_regular_file() ? t.read(rel) : "<dir>";
    }
    return files;
}

// Bytes of every value, so a copy that changes or drops any shows.
inline std::string Bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = (char)((i * 7 + seed + i / 256) & 0xFF);
    return s;
}

struct Installer : ::testing::Test {
    TempTree a;  // the floppy drive
    TempTree c;  // the hard drive

    // The shipped files: a worksheet of several copy blocks, a format file
    // of exactly one block, an autoload worksheet and the support program.
    std::map<std::string, std::string> shipped = {
        {"VARNELWK.WK3", Bytes(5000, 1)},
        {"VARNELWK.FM3", Bytes(2048, 2)},
        {"AUTO123.WK3", Bytes(700, 3)},
        {"VARNHLP.EXE", Bytes(4100, 4)},
    };

    void SetUp() override {
        c.file("CONFIG.SYS", "FILES=20\r\n");
        c.dir("123");
        c.dir("DOS");
    }

    // Puts the shipped files into a directory of a drive ("" = its root).
    void Ship(const TempTree& drive, const std::string& dir = "") {
        for (auto& f : shipped) drive.file(dir.empty() ? f.first : dir + "/" + f.first, f.second);
    }

    RunResult RunInstaller(const std::string& keys, std::vector<std::pair<char, int32_t>> freeSpace = {},
                           const std::string& drives = "") {
        RunOn run = RunOn(c).drives(drives.empty() ? "A=" + a.path() + ";C=" + c.path() : drives).keys(keys);
        for (auto& f : freeSpace) run.freeSpace(f.first, f.second);
        RunResult r = RunVarninst(run);
        EXPECT_FALSE(r.inputEnded) << r.screen;
        EXPECT_EQ(r.keysLeft, 0u) << r.screen;
        return r;
    }

    void ExpectPartOneInstalled(const std::string& dir) {
        EXPECT_EQ(c.read(dir + "/VARNELWK.WK3"), shipped["VARNELWK.WK3"]);
        EXPECT_EQ(c.read(dir + "/VARNELWK.FM3"), shipped["VARNELWK.FM3"]);
        EXPECT_EQ(c.read(dir + "/AUTO123.WK3"), shipped["AUTO123.WK3"]);
    }
};

// The whole screen of an installation from A: into C:\123 and C: with the
// keys y, a, c:\123, Enter, c, Enter, onto a drive holding none of it.
inline std::string FullInstallationScreen() {
    return Introduction() + Proceed("y") + SourcePrompt("a") + LotusPrompt("c:\\123") + "\n" +
           Copied("A:\\", "VARNELWK.WK3", "C:\\123") + Copied("A:\\", "VARNELWK.FM3", "C:\\123") + "\n" +
           Copied("A:\\", "AUTO123.WK3", "C:\\123") + PartOneEnd() + SupportPrompt("c") +
           Copied("A:\\", "VARNHLP.EXE", "C:") + Completed();
}

}  // namespace installer_test

#endif
