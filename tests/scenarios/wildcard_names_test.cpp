// A wildcard (* or ?) where a command takes the name of a file or a
// directory: refused before anything is touched, for a DOS that matches
// it there (DOSBox's FAT driver opens, deletes and changes into the first
// match) would work on files nobody named. FINDFILES' and COPYDIR's file
// types are search patterns and keep their wildcards.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "harness.h"

namespace {

// Every file and directory below the tree, with its content.
std::map<std::string, std::string> Files(const TempTree& t) {
    std::map<std::string, std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(t.path())) {
        std::string rel = e.path().string().substr(t.path().size() + 1);
        out[rel] = e.is_directory() ? "<dir>" : t.read(rel);
    }
    return out;
}

// Each argument that names a file or directory, one at a time with a
// wildcard: the line that names it, a key, and nothing else done; the
// completion file of an earlier run is gone all the same (argument 3 with
// a wildcard names no such file).
TEST(WildcardNames, AreRefusedInEveryArgumentThatNamesAFileOrDirectory) {
    const std::vector<std::vector<std::string>> runs = {
        {"F", "C:\\RES", "C:\\DAT?", "WK3", "1"},
        {"F", "C:\\RE*", "C:\\DATA", "WK3"},
        {"F", "C:\\R?S"},  // a run without operands
        {"C", "C:\\RES", "C:\\DA*", "C:\\SAVE", "BUDGET", "WK3"},
        {"C", "C:\\RES", "C:\\DATA", "C:\\SAV?", "BUDGET", "WK3"},
        {"COPY", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDG?T", "WK3"},
        {"M", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK?"},
        {"DUPL", "C:\\RES", "C:\\DATA", "B*", "PLAN", "WK3"},
        {"DUPL", "C:\\RES", "C:\\DATA", "BUDGET", "PL?N", "WK3"},
        {"DUPL", "C:\\RES", "C:\\DATA", "BUDGET", "PLAN", "*"},
        {"RENAME", "C:\\RES", "C:\\DA?A", "BUDGET", "PLAN", "WK3"},
        {"RENAME", "C:\\RES", "C:\\DATA", "BUDGET", "PLAN", "WK*"},
        {"DELDIR", "C:\\RES", "C:\\SAVE\\*.*"},
        {"D", "C:\\RES", "C:\\DAT?", "C:\\SAVE", "WK3", "A"},
        {"D", "C:\\RES", "C:\\DATA", "C:\\*", "WK3", "A"},
        {"NEWDIR", "C:\\RES", "C:\\NEW?"},
    };
    for (auto words : runs) {
        std::string line;
        for (auto& w : words) line += w + " ";
        SCOPED_TRACE(line);
        TempTree c;
        c.file("DATA/BUDGET.WK3", "sheet");
        c.file("DATA/BUDGET.FM3", "format");
        c.file("SAVE/BUDGET.WK3", "earlier");
        c.file("SAVE/PLAN.WK3", "plan");
        c.file("RES.OK", "COPY procedure completed successfully\r\n");
        std::string named;
        for (size_t i = 1; i < words.size() && named.empty(); ++i)
            if (HoldsWildcard(words[i])) named = words[i];
        bool staleGoes = !HoldsWildcard(words[1]);
        auto before = Files(c);
        if (staleGoes) before.erase("RES.OK");
        words.insert(words.begin(), "X");

        RunResult r = RunVarnhlp(RunOn(c).words(words).keys("y"));

        EXPECT_EQ(r.screen, WildcardRefusedScreen(named));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_TRUE(r.pauses.empty());
        EXPECT_EQ(Files(c), before);
    }
}

// The runs that deleted files nobody named on a DOSBox FAT image, each
// with the keys its user typed: nothing is deleted now, on any DOS.
TEST(WildcardNames, TheRunsThatDeletedUnnamedFilesDeleteNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> words;
        const char* keys;
        std::vector<std::string> files;
    } cases[] = {
        // The duplicate's name matched ABC.WK3, which the copy replaced.
        {"DUPL A?C", {"DUPL", "C:\\RES", "C:\\DATA", "#", "A?C", "WK3"}, "\n",
         {"DATA/#.WK3", "DATA/ABC.WK3", "DATA/ABC.FM3"}},
        // The name * matched every worksheet of the destination, each
        // cleared before the copy.
        {"COPY *", {"C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "*", "WK3"}, "Y",
         {"DATA/BUDGET.WK3", "SAVE/BUDGET.WK3", "SAVE/PLAN.WK3", "SAVE/OLD1993.WK3"}},
        // ? matched the $ of a saved worksheet in both directories.
        {"MOVE ?BUD~1", {"M", "C:\\RES", "C:\\DATA", "C:\\SAVE", "?BUD~1", "WK3"}, "Y",
         {"DATA/$BUD~1.WK3", "SAVE/$BUD~1.WK3"}},
        // The directory matched C:\SAVE, which was listed and emptied.
        {"DELDIR C:\\SAV?", {"DELDIR", "C:\\RES", "C:\\SAV?"}, "Y", {"SAVE/A.WK3", "SAVE/B.TXT"}},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree c;
        for (auto& f : k.files) c.file(f, f);
        auto before = Files(c);
        std::vector<std::string> words = k.words;
        words.insert(words.begin(), "X");
        RunResult r = RunVarnhlp(RunOn(c).words(words).keys(k.keys));
        std::string named;
        for (auto& w : k.words)
            if (named.empty() && HoldsWildcard(w)) named = w;
        EXPECT_EQ(r.screen, WildcardRefusedScreen(named));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(Files(c), before);
    }
}

}  // namespace
