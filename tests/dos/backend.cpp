// The DOS suite's runner: the same scenarios as the in-process runner
// (tests/harness/test_console.cpp), carried out by the test build of the
// DOS programs on a DOS machine (tests/dos/machine.h). The run's drive
// table becomes the machine's drives, its working directory the current
// drive and directory, its keys a file that standard input is read from;
// the screen comes back from a file, line ends turned into "\n", and the
// test build's records (pauses, and the end of the run with the input
// taken and the verify flag) are taken out of it. The exit code is DOS's
// own, read in the batch file.

// Each run is also made by the Linux build and the two compared
// (tests/dos/compare.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "compare.h"
#include "dos.h"
#include "harness.h"
#include "machine.h"

namespace {

// What the suite did, said when the process ends.
struct Tally {
    unsigned runs = 0, compared = 0;
    unsigned long files = 0;
    ~Tally() {
        if (runs)
            printf("[ DOS SUITE  ] %u program runs on %s; %u compared with the Linux build, "
                   "%lu files and directories byte for byte\n",
                   runs, MachineName(), compared, files);
    }
} g_tally;

// "C=/a;A=/b" as letters and folders; "" is drive C at the working
// directory, as on Linux.
DriveFolders DriveTable(const RunSpec& runSpec) {
    DriveFolders drives;
    if (runSpec.drives.empty()) {
        drives.push_back({'C', runSpec.cwd});
        return drives;
    }
    std::stringstream ss(runSpec.drives);
    std::string entry;
    while (std::getline(ss, entry, ';')) {
        if (entry.size() < 3 || entry[1] != '=') throw std::runtime_error("DOS suite: drive entry " + entry);
        drives.push_back({(char)toupper((unsigned char)entry[0]), entry.substr(2)});
    }
    return drives;
}

bool ValidDosName(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
    for (char c : name)
        if ((unsigned char)c <= ' ' || strchr("\"*+,/:;<=>?[\\]|", c)) return false;
    return true;
}

// The current drive and directory the Linux layer starts in: the drive
// whose folder holds the working directory and the path below it (its
// root below a name DOS cannot show), else the first drive's root.
std::pair<char, std::string> StartDirectory(const DriveFolders& drives, const std::string& cwd) {
    for (auto& d : drives) {
        const std::string& root = d.second;
        if (cwd == root) return {d.first, "\\"};
        if (cwd.compare(0, root.size() + 1, root + "/") != 0) continue;
        std::string rest = cwd.substr(root.size() + 1), dos;
        std::stringstream ss(rest);
        std::string part;
        while (std::getline(ss, part, '/')) {
            if (part.empty()) continue;
            if (!ValidDosName(part)) return {d.first, "\\"};
            dos += "\\" + part;
        }
        return {d.first, dos.empty() ? "\\" : dos};
    }
    return {drives.front().first, "\\"};
}

// Files this large, or this many, are not written into a disk image for
// each run.
const off_t kHugeFile = 64 << 20;
const size_t kManyEntries = 5000;

// What the fixture holds that a DOS machine may not show as DOS would
// (see DosLimit). A scenario whose fixture holds one the machine cannot
// show cannot pass there, or passes for the wrong reason, and must say so
// with SKIP_WHERE_DOS_CANNOT; the machine turns the facts into failures
// that ask for it.
void Survey(const std::string& dir, const std::string& dosPath, char drive, std::vector<FixtureFact>& found,
            size_t& entries) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names, upper;
    while (struct dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    auto fact = [&](DosLimit limit, const std::string& text) { found.push_back({limit, text, drive}); };
    for (auto& n : names) {
        std::string path = dir + "/" + n, shown = dosPath + "\\" + n;
        std::string u = n;
        for (char& c : u) c = (char)toupper((unsigned char)c);
        for (auto& other : upper)
            if (other == u) fact(DosLimit::HostNames, shown + " differs from another name only in case");
        upper.push_back(u);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (!ValidDosName(n)) fact(DosLimit::HostNames, shown + " is no 8.3 name");
        if (S_ISLNK(st.st_mode)) {
            fact(DosLimit::HostNames, shown + " is a link");
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) fact(DosLimit::HostNames, shown + " is a device");
        if (S_ISREG(st.st_mode) && st.st_nlink > 1) fact(DosLimit::HostNames, shown + " has hard links");
        if (S_ISREG(st.st_mode) && st.st_size > kHugeFile)
            fact(DosLimit::LargeFixture, shown + " holds " + std::to_string((long long)st.st_size) + " bytes");
        if (!(st.st_mode & S_IWUSR)) fact(DosLimit::HostAttributes, shown + " is read-only");
        char value[64];
        ssize_t n2 = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
        if (n2 > 0) {
            value[n2] = 0;
            if (strncmp(value, "0x", 2) != 0 || strlen(value) != (size_t)n2)
                fact(DosLimit::SambaAttributes, shown + " holds Samba's attribute value");
            else if (strtoul(value, nullptr, 16) & 6)
                fact(DosLimit::HostAttributes, shown + " is hidden or system");
        }
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            int flags = 0;
            if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL))
                fact(DosLimit::HostFaults, shown + " is immutable");
            close(fd);
        }
        ++entries;
        if (S_ISDIR(st.st_mode)) Survey(path, shown, drive, found, entries);
    }
}

std::string CommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (auto& a : args) {
        if (a.find_first_of("<>|") != std::string::npos)
            throw std::runtime_error("DOS suite: a batch file cannot pass " + a + " to a program");
        line += " ";
        for (char c : a) line += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return line;
}

// Splits the test build's records out of the screen and turns CR LF into
// "\n".
void ReadScreen(const std::string& raw, RunResult& r, bool& ended, size_t& taken, bool& verify) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\x01') {
            if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
            text += raw[i];
            continue;
        }
        size_t end = raw.find('\x02', i);
        if (end == std::string::npos) break;
        std::string record = raw.substr(i + 1, end - i - 1);
        if (!record.empty() && record[0] == 'P') {
            r.pauses.push_back((unsigned)std::stoul(record.substr(1)));
        } else if (!record.empty() && record[0] == 'E') {
            unsigned code = 0, in = 0, ver = 0, inputEnded = 0;
            if (sscanf(record.c_str() + 1, "%u,%u,%u,%u", &code, &in, &ver, &inputEnded) == 4) {
                ended = true;
                taken = in;
                verify = ver != 0;
                r.inputEnded = inputEnded != 0;
            }
        }
        i = end;
    }
    r.screen = text;
}

RunResult Run(const char* program, const RunSpec& runSpec) {
    auto table = DriveTable(runSpec);
    for (auto& d : table)
        if (d.first == 'Y') throw std::runtime_error("DOS suite: drive Y is the suite's own (its programs, keys and screen)");
    std::vector<FixtureFact> facts = SurveyFixture(table);
    if (runSpec.afterChar)
        facts.push_back({DosLimit::LinuxFaults,
                         "the scenario strikes in the middle of the run, which only an in-process run allows", 0});
    bool compare = LinuxTwin::Comparable(table) && MachineComparable(table);
    std::unique_ptr<LinuxTwin> twin(compare ? new LinuxTwin(table, runSpec.cwd) : nullptr);
    auto start = StartDirectory(table, runSpec.cwd);
    if (getenv("VARNEL_DOS_TRACE")) fprintf(stderr, "%s%s\n", program, CommandLine(runSpec.args).c_str());
    MachineRun m;
    std::string error;
    RunResult r;
    ++g_tally.runs;
    if (!RunOnMachine(table, start, program + CommandLine(runSpec.args), runSpec, facts, m, error)) {
        ADD_FAILURE() << program << ": " << error;
        r.exitCode = -1;
        return r;
    }
    r.exitCode = m.rc.empty() ? -1 : std::stoi(m.rc);
    bool ended = false, verify = false;
    size_t taken = 0;
    ReadScreen(m.screen, r, ended, taken, verify);
    if (!ended) {
        ADD_FAILURE() << program << " left no end record; screen:\n" << r.screen;
    } else {
        r.keysLeft = taken <= runSpec.keys.size() ? runSpec.keys.size() - taken : 0;
    }
    if (twin) {
        ++g_tally.compared;
        g_tally.files += twin->compare(program, runSpec, r, verify, MachineKeepsAttributesAndDates());
    } else {
        DosSetVerify(verify);  // so DosGetVerify() tells the DOS run's flag
    }
    return r;
}

}  // namespace

RunResult RunVarnhlp(const RunSpec& runSpec) { return Run("VARNHLP.EXE", runSpec); }
RunResult RunVarninst(const RunSpec& runSpec) { return Run("VARNINST.EXE", runSpec); }

// DosGetVerify() is the Linux layer's: after a run it tells what the
// Linux build's run of the scenario left, which the comparison has
// found equal to the DOS build's.

const char* DosCannot(DosLimit limit) { return MachineCannot(limit); }

// A case left out is said in the log, so the count of what did not run
// on DOS stays visible.
bool DosSkipsCase(DosLimit limit) {
    const char* why = MachineCannot(limit);
    if (!why) return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    printf("[ CASE SKIPPED ] %s.%s: %s\n", test ? test->test_suite_name() : "", test ? test->name() : "", why);
    return true;
}

std::vector<FixtureFact> SurveyFixture(const DriveFolders& table) {
    std::vector<FixtureFact> facts;
    for (auto& d : table) {
        size_t entries = 0;
        Survey(d.second, std::string(1, d.first) + ":", d.first, facts, entries);
        if (entries > kManyEntries)
            facts.push_back({DosLimit::LargeFixture,
                             std::string(1, d.first) + ": holds " + std::to_string(entries) + " files and directories",
                             d.first});
    }
    return facts;
}

const char* DosLimitName(DosLimit limit) {
    switch (limit) {
    case DosLimit::HostAttributes: return "HostAttributes";
    case DosLimit::ReadOnlyRefusal: return "ReadOnlyRefusal";
    case DosLimit::SetDates: return "SetDates";
    case DosLimit::PathLength: return "PathLength";
    case DosLimit::CurrentDirLength: return "CurrentDirLength";
    case DosLimit::HostNames: return "HostNames";
    case DosLimit::SharedFolder: return "SharedFolder";
    case DosLimit::HostFaults: return "HostFaults";
    case DosLimit::OtherUser: return "OtherUser";
    case DosLimit::LinuxProgram: return "LinuxProgram";
    case DosLimit::LinuxFaults: return "LinuxFaults";
    case DosLimit::FullFirstWrite: return "FullFirstWrite";
    case DosLimit::SambaAttributes: return "SambaAttributes";
    case DosLimit::LargeFixture: return "LargeFixture";
    }
    return "?";
}

void ReportUnfaithful(DosLimit limit, const std::string& text) {
    ADD_FAILURE() << "the fixture holds what " << MachineName() << " cannot show as DOS would; the scenario must "
                  << "say so with SKIP_WHERE_DOS_CANNOT(" << DosLimitName(limit) << "): " << text;
}

const char* NotForDos(DosLimit limit) {
    switch (limit) {
    case DosLimit::HostNames:
        return "not for DOS: long host names, names differing only in case, links, hard links and devices "
               "are Linux's; these cases are the Linux layer's";
    case DosLimit::HostFaults:
        return "not for DOS: a file made immutable is a fault of the Linux file system";
    case DosLimit::OtherUser:
        return "not for DOS: the step runs the Linux program as another Linux user";
    case DosLimit::LinuxProgram:
        return "not for DOS: the step runs the built Linux program itself (the DOS suite's own runs "
               "are its DOS counterpart)";
    case DosLimit::LinuxFaults:
        return "not for DOS: the fault is made inside the Linux run (injected into the Linux layer, or "
               "struck in the middle of the run)";
    case DosLimit::SambaAttributes:
        return "not for DOS: Samba's attribute value is how the Linux layer stores attributes";
    default:
        return nullptr;
    }
}

const char kDosPathLimit[] =
    "DOS limit: DOS refuses a path longer than it holds (80 characters) where the Linux layer takes it";

std::vector<std::string> ProgramRunLines(const std::pair<char, std::string>& start, const std::string& command,
                                         const RunSpec& runSpec) {
    std::vector<std::string> lines;
    if (!runSpec.freeSpace.empty()) {
        std::string v;
        for (auto& fs : runSpec.freeSpace)
            v += (v.empty() ? "" : ";") + std::string(1, fs.first) + "=" + std::to_string(fs.second);
        lines.push_back("SET VARNEL_FREE=" + v);
    }
    if (!runSpec.searchFails.empty()) lines.push_back("SET VARNEL_FINDFAIL=" + runSpec.searchFails);
    lines.push_back(std::string(1, start.first) + ":");
    lines.push_back("CD " + start.second);
    lines.push_back("Y:\\" + command + " < Y:\\KEYS.TXT > Y:\\SCREEN.TXT");
    return lines;
}
