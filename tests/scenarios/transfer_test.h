// What the COPY, MOVE and DUPL scenarios share (tests/scenarios/transfer_*_test.cpp):
// the fixture over a temporary drive, the command run over a tree, the
// screen's pieces and the host-side looks at the files left.
#ifndef VARNEL_TESTS_TRANSFER_TEST_H
#define VARNEL_TESTS_TRANSFER_TEST_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "harness.h"

namespace transfer_test {

// The progress dots of a complete copy of n bytes: one per block read,
// the last, empty read included.
inline std::string Dots(size_t n) { return std::string((n + 2047) / 2048 + 1, '.'); }

inline std::vector<std::string> Question(const std::string& file, const std::string& dest) {
    return {"A file by the same name (" + file + ") already exists in the", "destination directory (" + dest + ").",
            "Do you wish to replace it (Y/N)?", "Y"};
}

inline std::vector<std::string> SplitLines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = s.find('\n', start)) != std::string::npos; start = p + 1) out.push_back(s.substr(start, p - start));
    if (start < s.size()) out.push_back(s.substr(start));
    return out;
}

inline bool AllDots(const std::string& s) { return !s.empty() && s.find_first_not_of('.') == std::string::npos; }

struct FileState {
    std::string content;
    mode_t mode;
    time_t mtime;
    bool operator==(const FileState& o) const { return content == o.content && mode == o.mode && mtime == o.mtime; }
};

// Every file directly in a directory of the tree, with content, mode and time.
inline std::map<std::string, FileState> Snapshot(const TempTree& c, const std::string& rel) {
    std::map<std::string, FileState> out;
    for (auto& name : c.list(rel)) {
        std::string file = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (stat((c / file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out[name] = {c.read(file), st.st_mode, st.st_mtime};
    }
    return out;
}

inline time_t MTime(const TempTree& c, const std::string& rel) {
    struct stat st;
    return stat((c / rel).c_str(), &st) == 0 ? st.st_mtime : -1;
}

inline bool Writable(const TempTree& c, const std::string& rel) {
    struct stat st;
    return stat((c / rel).c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

// VARNHLP X word C:\RES operands..., drive C being the tree.
inline RunOn CommandOn(const TempTree& c, const std::string& word, std::vector<std::string> operands) {
    operands.insert(operands.begin(), {"X", word, "C:\\RES"});
    return RunOn(c).words(operands);
}

// That command run with keys.
inline RunResult RunIn(const TempTree& c, const std::string& word, const std::vector<std::string>& operands,
                       const std::string& keys = "") {
    return RunVarnhlp(CommandOn(c, word, operands).keys(keys));
}

// A COPY or MOVE of C:\DATA\BUDGET.WK3 into C:\SAVE, or its DUPL as PLAN.
inline RunResult RunBudget(const TempTree& t, const std::string& word, const std::string& keys) {
    if (word == "DUPL") return RunIn(t, word, {"C:\\DATA", "BUDGET", "PLAN", "WK3"}, keys);
    return RunIn(t, word, {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, keys);
}

struct Transfer : ::testing::Test {
    TempTree c;
    std::vector<std::pair<char, std::string>> otherDrives;  // beside drive C

    RunResult Run(const std::string& word, const std::vector<std::string>& operands, const std::string& keys = "") {
        RunOn command = CommandOn(c, word, operands);
        for (auto& d : otherDrives) command.drive(d.first, d.second);
        return RunVarnhlp(command.keys(keys));
    }
    std::map<std::string, FileState> snapshot(const std::string& rel) const { return Snapshot(c, rel); }
};

}  // namespace transfer_test

#endif
