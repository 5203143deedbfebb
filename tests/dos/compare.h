// The DOS suite's check of the DOS build against the Linux build: each
// scenario run on DOS is run by the Linux build as well, in-process, on a
// copy of the same fixture made before the DOS run, and the two builds'
// exit codes, screens, pauses, keys taken, verify flags and the names and
// contents of every file on the drives afterwards must be the same byte
// for byte; a difference is a fault in one of the two platform layers.
// Where the DOS machine keeps them (FreeDOS on its disk images; not
// DOSBox, on a host folder) the DOS attributes and dates are compared as
// well: a date to the two seconds FAT keeps where it came from the
// fixture (set by it, or carried over by a copy), and only as recent where
// a program made the file during the run.
#ifndef VARNEL_TESTS_DOS_COMPARE_H
#define VARNEL_TESTS_DOS_COMPARE_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

// A run's drives: letter and host folder.
typedef std::vector<std::pair<char, std::string>> DriveFolders;

struct Mirror;

class LinuxTwin {
public:
    // Whether the drives are small enough to copy for every run: not the
    // sparse files of several GiB nor the trees of tens of thousands of
    // files a few scenarios make.
    static bool Comparable(const DriveFolders& table);

    // Copies the drives (call before the DOS run).
    LinuxTwin(const DriveFolders& table, const std::string& cwd);
    ~LinuxTwin();
    LinuxTwin(const LinuxTwin&) = delete;
    LinuxTwin& operator=(const LinuxTwin&) = delete;

    // Runs the scenario on the copy with the Linux build and reports every
    // difference from the DOS run as a test failure; the number of files
    // and directories compared.
    unsigned long compare(const char* program, const RunSpec& runSpec, const RunResult& dos, bool dosVerify,
                          bool attributesAndDates) const;

private:
    DriveFolders table_;
    long long madeAt_;  // when the copy was made
    std::unique_ptr<Mirror> mirror_;
};

#endif
