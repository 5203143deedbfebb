// The DOS machine a DOS suite runs its scenarios on: DOSBox
// (tests/dos/dosbox_machine.cpp) or FreeDOS under QEMU
// (tests/dos/freedos_machine.cpp); each suite links one. The runner in
// tests/dos/backend.cpp does what is the same on both (the drive table,
// the command line, the screen and its records, the comparison with the
// Linux build); the machine lays out the drives, runs the program and
// brings the drives' contents back into their folders.
#ifndef VARNEL_TESTS_DOS_MACHINE_H
#define VARNEL_TESTS_DOS_MACHINE_H

#include <string>
#include <utility>
#include <vector>

#include "compare.h"
#include "harness.h"

// What a fixture holds that a DOS machine may not show as DOS would, each
// with the limit a scenario names for it ("HostNames: C:\X is a link").
struct FixtureFact {
    DosLimit limit;
    std::string text;
    char drive;
};
// Every such fact below the drives' folders.
std::vector<FixtureFact> SurveyFixture(const DriveFolders& table);

struct MachineRun {
    std::string screen;  // the screen file as the program wrote it
    std::string rc;      // the exit code as decimal text
};

// One program run: `command` is the program's name and its command tail
// ("VARNHLP.EXE X F ..."), started from `start` (a drive and a directory);
// standard input is `keys`. The facts of the fixture that the machine
// cannot show become test failures that ask for the limit. False, with a
// reason, when the machine could not carry the run out.
bool RunOnMachine(const DriveFolders& table, const std::pair<char, std::string>& start, const std::string& command,
                  const RunSpec& runSpec, const std::vector<FixtureFact>& facts, MachineRun& out, std::string& error);

// A fact the machine cannot show, as a test failure that asks the
// scenario to name its limit.
void ReportUnfaithful(DosLimit limit, const std::string& text);
// The limit's name as a scenario writes it ("HostNames").
const char* DosLimitName(DosLimit limit);

// The reason a limit is no DOS machine's to show (the case is Linux's
// alone); nullptr for the limits of a machine.
const char* NotForDos(DosLimit limit);

// The reason a scenario naming PathLength is skipped on every DOS.
extern const char kDosPathLimit[];

// The batch lines of one program run on drive Y (its programs, keys and
// screen): the free space a test sets, the start drive and directory, the
// program with its keys and screen redirected. The machine adds how it
// keeps the exit code.
std::vector<std::string> ProgramRunLines(const std::pair<char, std::string>& start, const std::string& command,
                                         const RunSpec& runSpec);

// "DOSBox", "FreeDOS".
const char* MachineName();
// The reason the machine cannot run a scenario that names the limit;
// nullptr where it can.
const char* MachineCannot(DosLimit limit);
// Whether the machine keeps DOS attributes and the dates a program sets,
// so that the comparison with the Linux build takes them in.
bool MachineKeepsAttributesAndDates();
// Whether a drive of the run holds a fixture the Linux build's copy of
// it would not be compared on (a small disk reports other free space).
bool MachineComparable(const DriveFolders& table);

#endif
