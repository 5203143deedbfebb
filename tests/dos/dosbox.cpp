/*
 * Runs DOS batch files in a headless DOSBox, either one process per batch or one long-lived
 * process fed batch after batch. Both ways start through StartDosbox. The one-shot way waits for
 * the process to end and judges it by its exit status. The server way talks through small files in
 * its control folder: run() puts B in STATE.TXT, replaces RUN.BAT, then puts 1 in REQ.TXT, and
 * waitReady() polls until STATE.TXT reads R. A failed start or run kills the process and leaves
 * pid_ at -1, so the next run() starts another DOSBox.
 */
#include "dosbox.h"

#include "hostfiles.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef DOSBOX_SERVE_COM
#error "DOSBOX_SERVE_COM must name the assembled tests/dos/serve.asm"
#endif

namespace {

// A server lives as long as its test process; this only bounds a process
// that was left behind.
const int kServerLifetimeSeconds = 1800;

// Replaces a file whole by renaming a finished copy over it, so DOSBox
// never reads half of it.
void ReplaceFile(const std::string& path, const std::string& content) {
    std::string temp = path + ".new";
    WriteHostFile(temp, content);
    if (rename(temp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot replace " + path);
}

// Ends each entry with CR LF, the last one too, so an entry that holds several lines must bring
// its inner line ends but no final one.
std::string BatchText(const std::vector<std::string>& lines) {
    std::string text;
    for (auto& l : lines) text += l + "\r\n";
    return text;
}

// Starts `timeout -k 5 LIMIT dosbox ...` in a process group of its own,
// output to logPath. The commands run after the configuration's autoexec.
pid_t StartDosbox(const std::string& confPath, const std::vector<std::string>& commands, int limitSeconds,
                  const std::string& logPath) {
    std::vector<std::string> argv = {"timeout", "-k", "5", std::to_string(limitSeconds), "dosbox",
                                     "-conf",   confPath, "-noconsole"};
    for (auto& c : commands) {
        argv.push_back("-c");
        argv.push_back(c);
    }
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // Set here and again in the parent: whichever process runs first, the group exists before
        // EndGroup can signal it.
        setpgid(0, 0);
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        if (null >= 0) dup2(null, 0);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The pointers lead into argv's strings, which stay untouched until execvp replaces the
        // process; execvp needs the closing null.
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp("timeout", args.data());
        // Reached only when timeout could not be executed. _exit skips the exit handlers and the
        // buffered output copied from the test process.
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

// Kills timeout and DOSBox together, since SIGKILL sent to timeout alone could not be passed on,
// then reaps the child. The guard matters: a pid of -1 would signal process 1, and 0 the caller's
// own group.
void EndGroup(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

std::string DosboxConf(const std::string& cycles) {
    return std::string("[sdl]\nfullscreen=false\noutput=surface\n"
                       "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
                       "[cpu]\ncore=normal\ncputype=auto\n") +
           "cycles=" + cycles + "\n" +
           "[mixer]\nnosound=true\n"
           "[midi]\nmpu401=none\nmididevice=none\n"
           "[sblaster]\nsbtype=none\n"
           "[gus]\ngus=false\n"
           "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
           "[joystick]\njoysticktype=none\n"
           "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
           "[dos]\nxms=true\nems=true\numb=true\nkeyboardlayout=none\n"
           "[ipx]\nipx=false\n"
           "[autoexec]\n";
}

bool DosboxInstalled() { return system("command -v dosbox >/dev/null 2>&1") == 0; }

// IF ERRORLEVEL n holds for n and anything above it, so the tests run downwards from 255. Exit
// code 3 fails 255 to 4, jumps to RC3, writes 3 and goes to RCEND; code 0 falls through them all.
// No blank stands before the > because ECHO would write it to the file.
std::string DosboxExitCodeLines(const std::string& dosFile, const std::string& label) {
    std::string s;
    for (int n = 255; n > 0; --n)
        s += "IF ERRORLEVEL " + std::to_string(n) + " GOTO " + label + std::to_string(n) + "\r\n";
    s += "ECHO 0> " + dosFile + "\r\nGOTO " + label + "END\r\n";
    for (int n = 255; n > 0; --n)
        s += ":" + label + std::to_string(n) + "\r\nECHO " + std::to_string(n) + "> " + dosFile + "\r\nGOTO " + label +
             "END\r\n";
    s += ":" + label + "END";
    return s;
}

DosboxStart RunDosboxOnce(const std::string& dir, const std::vector<std::string>& batch, int timeoutSeconds,
                          const std::string& cycles) {
    DosboxStart result;
    std::string conf = dir + "/DOSBOX.CNF";
    WriteHostFile(conf, DosboxConf(cycles));
    WriteHostFile(dir + "/GO.BAT", "@echo off\r\n" + BatchText(batch));
    std::string log = dir + "/DOSBOX.LOG";
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = StartDosbox(conf, {"mount y " + dir, "y:", "call GO.BAT", "exit"}, timeoutSeconds, log);
    int status = 0;
    // Needs no time limit of its own: timeout ends DOSBox at the limit and kills it five seconds
    // later if it is still there.
    if (pid > 0) waitpid(pid, &status, 0);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // timeout ends with 124 (or is killed) when DOSBox overran.
    result.finished = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.log = ReadHostFile(log);
    unlink(conf.c_str());
    unlink(log.c_str());
    return result;
}

DosboxServer::DosboxServer() {
    control_ = MakeHostTempDir("/tmp/varnel-dosbox-XXXXXX");
    // Every name the server talks through exists before DOSBox reads the
    // folder (see the header).
    std::ifstream serve(DOSBOX_SERVE_COM, std::ios::binary);
    if (!serve) throw std::runtime_error(std::string("missing ") + DOSBOX_SERVE_COM);
    std::stringstream ss;
    ss << serve.rdbuf();
    WriteHostFile(control_ + "/SERVE.COM", ss.str());
    // CALL brings control back to LOOP.BAT after each RUN.BAT; without it the loop would end with
    // the first batch.
    WriteHostFile(control_ + "/LOOP.BAT", BatchText({"@echo off", ":LOOP", "Y:\\SERVE.COM", "CALL Y:\\RUN.BAT",
                                                 "GOTO LOOP"}));
    for (const char* name : {"RUN.BAT", "KEYS.TXT", "SCREEN.TXT", "RC.TXT"}) WriteHostFile(control_ + "/" + name, "");
    WriteHostFile(control_ + "/REQ.TXT", "0");
    WriteHostFile(control_ + "/STATE.TXT", "B");
}

DosboxServer::~DosboxServer() {
    stop();
    RemoveHostTree(control_);
}

void DosboxServer::put(const std::string& name, const std::string& content) const {
    ReplaceFile(control_ + "/" + name, content);
}

std::string DosboxServer::get(const std::string& name) const { return ReadHostFile(control_ + "/" + name); }

// Nothing on the host side writes the R, so it can only come from within DOSBox. Returns false at
// the deadline, with DOSBox still running, or as soon as the process has ended.
bool DosboxServer::waitReady(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (ReadHostFile(control_ + "/STATE.TXT") == "R") return true;
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // The process is reaped now and its number may be reused, so stop() must not signal
            // it.
            pid_ = -1;
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

bool DosboxServer::start(std::string& error) {
    WriteHostFile(control_ + "/DOSBOX.CNF", DosboxConf());
    // An R left by an earlier DOSBox would make waitReady() return before the new one is up, and a
    // 1 left in REQ.TXT by a run that timed out would still stand as a request.
    ReplaceFile(control_ + "/STATE.TXT", "B");
    ReplaceFile(control_ + "/REQ.TXT", "0");
    pid_ = StartDosbox(control_ + "/DOSBOX.CNF", {"mount y " + control_, "y:", "call Y:\\LOOP.BAT"},
                       kServerLifetimeSeconds, control_ + "/DOSBOX.LOG");
    if (pid_ < 0 || !waitReady(30)) {
        error = "DOSBox did not start: " + ReadHostFile(control_ + "/DOSBOX.LOG");
        stop();
        return false;
    }
    return true;
}

void DosboxServer::stop() {
    EndGroup(pid_);
    pid_ = -1;
}

bool DosboxServer::run(const std::vector<std::string>& batch, int timeoutSeconds, std::string& error) {
    if (pid_ < 0 && !start(error)) return false;
    // The order matters: the old R must go first or waitReady() would take it for the end of this
    // run, and RUN.BAT must be complete before REQ.TXT asks for it.
    ReplaceFile(control_ + "/STATE.TXT", "B");
    ReplaceFile(control_ + "/RUN.BAT", "@echo off\r\n" + BatchText(batch));
    ReplaceFile(control_ + "/REQ.TXT", "1");
    if (waitReady(timeoutSeconds)) return true;
    error = "the run did not end within " + std::to_string(timeoutSeconds) + " s; DOSBox said: " +
            ReadHostFile(control_ + "/DOSBOX.LOG");
    stop();
    return false;
}
