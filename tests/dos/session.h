// One start of a DOS machine for a check of the DOS build alone, as both
// machines carry it out (tests/dos/dosbox_session.cpp starts DOSBox,
// tests/dos/freedos_session.cpp boots FreeDOS under QEMU; each suite
// links one): hard disks made from folders, floppy drives, files in the
// private drive Y:, and one batch file run. The checks both machines must
// pass are written once over it (tests/dos/dos_checks_test.cpp); what one
// machine alone can show stays with that machine's own checks.
#ifndef VARNEL_TESTS_DOS_SESSION_H
#define VARNEL_TESTS_DOS_SESSION_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "hostfiles.h"

class MachineSession {
public:
    virtual ~MachineSession() = default;

    // Drive `letter` is a hard disk holding what the folder holds; after
    // run() the folder holds what the disk holds.
    virtual void hardDisk(char letter, const TempTree& folder) = 0;
    // Drive `letter` is a floppy drive holding the 1.44 MB image, or
    // without a disk for "". After run() the image holds what the floppy
    // holds.
    virtual void floppy(char letter, const std::string& image) = 0;
    // A file in Y:\ for the run, and one as the run left it ("" for none).
    virtual void put(const std::string& name, const std::string& content) = 0;
    virtual std::string get(const std::string& name) const = 0;

    // Runs the batch lines, the drives at their letters, and keeps the
    // exit code of the last program in Y:\RC.TXT; the keys are Y:\KEYS.TXT.
    // False when the machine did not end by itself in time.
    virtual bool run(const std::vector<std::string>& batch, const std::string& keys, int seconds = 60) = 0;
    // The run's time from the start of the machine to its end.
    virtual double seconds() const = 0;
    // What the machine told of the run, for a failure.
    virtual std::string log() const = 0;
    // The text the machine's own screen showed, where the machine keeps
    // it; else the program's screen file.
    virtual std::string console() const = 0;

    // The value of PATH for programs in dir, with what the machine's own
    // shell needs on it.
    virtual std::string path(const std::string& dir) const = 0;
    // The least a start of the machine costs beyond what it runs.
    virtual double startSeconds() const = 0;

    // Batch lines that keep the exit code of the program just run in a
    // file of Y:\ (dosFile its DOS path), for a run that goes on to run
    // more programs; exitCodeIn reads it.
    virtual std::vector<std::string> keepExitCode(const std::string& dosFile) const = 0;
    // Batch lines after which DOS leaves a Ctrl-C at the keyboard to the
    // program (BREAK OFF: DOS looks for one only in its console calls, and
    // raises no INT 23h of its own in the program's other calls).
    virtual std::vector<std::string> breakLeftToProgram() const = 0;

    // The program's screen file Y:\SCREEN.TXT, and the exit code kept
    // (-1 for none).
    std::string screen() const { return UnixLines(get("SCREEN.TXT")); }
    int exitCode() const { return exitCodeIn("RC.TXT"); }
    // An exit code kept in a file of Y:\ (-1 for none).
    int exitCodeIn(const std::string& name) const {
        std::string rc = get(name);
        return rc.empty() ? -1 : atoi(rc.c_str());
    }
};

// A session on the suite's machine.
std::unique_ptr<MachineSession> NewMachineSession();

// The fixture of every check a DOS suite makes by itself: it skips where
// the suite's machine cannot run at all. Each suite names it after its
// machine (DosOnly under DOSBox, FreedosOnly on FreeDOS).
class MachineCheck : public ::testing::Test {
protected:
    void SetUp() override;
};

#endif
