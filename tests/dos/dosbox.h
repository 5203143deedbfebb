// DOSBox, headless, as a test and benchmark runner: a generated
// configuration without sound or video, every start under `timeout -k`,
// and either one start per batch file or one long-lived DOSBox per test
// process that runs a batch file per program run.
//
// Facts about DOSBox 0.74 the runner is built on:
// - A start costs about 0.65 s whatever it runs (most of it a fixed wait
//   during start-up); a program run inside a running DOSBox a few
//   milliseconds. Hence the long-lived server.
// - A mounted host folder is read through a cache of its names, filled
//   when a directory is first read: files the host creates afterwards stay
//   invisible, while names already known are read afresh every time. So
//   the server talks through files that exist from the start and are only
//   ever replaced whole (see tests/dos/serve.asm), and a drive is
//   mounted anew for each run.
// - A batch line's redirection is carried out before its IF is tested, so
//   `IF ERRORLEVEL 3 ECHO 3> X` empties X even when the level is lower: the
//   exit code is read through an IF ... GOTO chain instead.
// - Redirection (`PROG < KEYS > SCREEN`) works in a batch file started
//   with CALL.
#ifndef VARNEL_TESTS_DOSBOX_H
#define VARNEL_TESTS_DOSBOX_H

#include <string>
#include <vector>

// The configuration text: no sound, no joystick, no serial ports, and the
// speed given ("fixed 100000": a server that waits for work then sleeps
// instead of spinning; "max": as many cycles as the host gives).
const char kDosboxSpeed[] = "fixed 100000";
std::string DosboxConf(const std::string& cycles = kDosboxSpeed);

// Whether the dosbox command can be found (the PATH is searched).
bool DosboxInstalled();

// Batch lines that store the exit code of the program just run, as
// decimal text and a line end, in the file named (a DOS path). Their
// labels are label and a number or END: a batch that keeps two exit codes
// gives each chain a label of its own (at most 5 characters, as DOS reads
// 8 of a label).
std::string DosboxExitCodeLines(const std::string& dosFile, const std::string& label = "RC");

// One DOSBox start with `dir` mounted as drive Y and made current, that
// runs `batch` (written to Y:\GO.BAT, CR LF added to each line) and ends.
struct DosboxStart {
    bool finished = false;   // ended by itself within the time allowed
    double seconds = 0;
    std::string log;         // what DOSBox wrote to its standard output
};
DosboxStart RunDosboxOnce(const std::string& dir, const std::vector<std::string>& batch, int timeoutSeconds,
                          const std::string& cycles = kDosboxSpeed);

// A DOSBox that stays up for the whole test process and runs one batch
// file per call. Its drive Y is a private host folder (control()) into
// which the caller copies the programs once; the batch mounts the other
// drives itself. A run that does not end in time ends this DOSBox; the
// next run starts a new one.
class DosboxServer {
public:
    DosboxServer();
    ~DosboxServer();
    DosboxServer(const DosboxServer&) = delete;
    DosboxServer& operator=(const DosboxServer&) = delete;

    // Host folder of drive Y.
    const std::string& control() const { return control_; }
    // Replaces a file of drive Y whole (DOSBox sees the new contents).
    void put(const std::string& name, const std::string& content) const;
    std::string get(const std::string& name) const;

    // Runs the batch lines; false and a reason when DOSBox could not be
    // started or the run did not end within timeoutSeconds.
    bool run(const std::vector<std::string>& batch, int timeoutSeconds, std::string& error);

private:
    bool start(std::string& error);
    void stop();
    bool waitReady(double seconds);

    std::string control_;
    int pid_ = -1;
};

#endif
