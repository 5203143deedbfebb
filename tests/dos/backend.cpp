// The DOS suite's runner: the same scenarios as the in-process runner
// (tests/harness/test_console.cpp), carried out by the test build of the
// DOS programs under DOSBox. The run's drive table becomes DOSBox mounts,
// its working directory the current drive and directory, its keys a file
// that standard input is read from; the screen comes back from a file,
// line ends turned into "\n", and the test build's records (pauses, and
// the end of the run with the input taken and the verify flag) are taken
// out of it. The exit code is DOS's own, read in the batch file.

// Each run is also made by the Linux build and the two compared
// (tests/dos/compare.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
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
#include "dosbox.h"
#include "harness.h"
#include "image.h"

#ifndef DOS_TEST_PROGRAMS
#error "DOS_TEST_PROGRAMS must name the folder of the DOS test build"
#endif

namespace {

// What the suite did, said when the process ends.
struct Tally {
    unsigned runs = 0, compared = 0;
    unsigned long files = 0;
    ~Tally() {
        if (runs)
            printf("[ DOS SUITE  ] %u program runs under DOSBox; %u compared with the Linux build, "
                   "%lu files and directories byte for byte\n",
                   runs, compared, files);
    }
} g_tally;

// Far more than any scenario takes; a run that needs it has hung.
const int kRunTimeoutSeconds = 60;

struct Mount {
    char letter;
    std::string host;
    std::unique_ptr<DosImage> image;   // the drive is a FAT image
    bool mounted;
};

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("DOS suite: cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

DosboxServer& Server() {
    static DosboxServer* server = [] {
        auto* s = new DosboxServer();
        for (const char* name : {"VARNHLP.EXE", "VARNINST.EXE"}) {
            std::string from = std::string(DOS_TEST_PROGRAMS) + "/" + name;
            struct stat st;
            if (stat(from.c_str(), &st) != 0)
                throw std::runtime_error("DOS suite: no " + from + " (bash scripts/build-dos.sh builds it)");
            s->put(name, ReadHostFile(from));
        }
        // Ended with the process, so no DOSBox outlives the suite.
        atexit([] { delete server; });
        return s;
    }();
    return *server;
}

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

// A fixture that holds what DOSBox cannot show as DOS would (see
// DosLimit) makes a scenario that cannot pass there, or one that
// passes for the wrong reason. Such a scenario must say so with
// SKIP_WHERE_DOS_CANNOT; this finds the ones that do not.
void FindUnfaithful(const std::string& dir, const std::string& dosPath, std::vector<std::string>& found) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names, upper;
    while (struct dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    for (auto& n : names) {
        std::string path = dir + "/" + n, shown = dosPath + "\\" + n;
        std::string u = n;
        for (char& c : u) c = (char)toupper((unsigned char)c);
        for (auto& other : upper)
            if (other == u) found.push_back("HostNames: " + shown + " differs from another name only in case");
        upper.push_back(u);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (!ValidDosName(n)) found.push_back("HostNames: " + shown + " is no 8.3 name");
        if (S_ISLNK(st.st_mode)) {
            found.push_back("HostNames: " + shown + " is a link");
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) found.push_back("HostNames: " + shown + " is a device");
        if (S_ISREG(st.st_mode) && st.st_nlink > 1) found.push_back("HostNames: " + shown + " has hard links");
        if (!(st.st_mode & S_IWUSR)) found.push_back("HostAttributes: " + shown + " is read-only");
        char value[64];
        ssize_t n2 = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
        if (n2 > 0) {
            value[n2] = 0;
            if (strncmp(value, "0x", 2) != 0) found.push_back("HostAttributes: " + shown + " holds Samba's attribute value");
            else if (strtoul(value, nullptr, 16) & 6) found.push_back("HostAttributes: " + shown + " is hidden or system");
        }
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            int flags = 0;
            if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL))
                found.push_back("HostFaults: " + shown + " is immutable");
            close(fd);
        }
        if (S_ISDIR(st.st_mode)) FindUnfaithful(path, shown, found);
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
    DosboxServer& server = Server();
    auto table = DriveTable(runSpec);
    for (auto& d : table)
        if (d.first == 'Y') throw std::runtime_error("DOS suite: drive Y is the suite's own (its programs, keys and screen)");
    bool compare = LinuxTwin::Comparable(table);
    for (auto& d : table) compare = compare && !DosImage::IsSmallDisk(d.second);
    std::unique_ptr<LinuxTwin> twin(compare ? new LinuxTwin(table, runSpec.cwd) : nullptr);
    std::vector<Mount> mounts;
    std::vector<std::string> batch, shared;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& d = table[i];
        Mount m{d.first, d.second, nullptr, true};
        // One folder as two drives is one directory to DOS only when it is
        // mounted as a folder twice; two images of it are two disks.
        for (auto& earlier : mounts)
            if (earlier.host == d.second && earlier.image)
                shared.push_back(std::string("SharedFolder: drive ") + d.first + " is drive " + earlier.letter +
                                 "'s folder, which must be a FAT image");
        std::string letter(1, d.first);
        // An image holds one drive's folder; a folder that holds another
        // drive's stays a folder, so each drive's results land once.
        bool holdsAnother = false;
        for (size_t j = 0; j < table.size(); ++j)
            holdsAnother |= j != i && table[j].second.compare(0, d.second.size() + 1, d.second + "/") == 0;
        struct stat st;
        if (!holdsAnother && (DosImage::IsSmallDisk(d.second) || DosImage::NeedsAttributes(d.second) ||
                              DosImage::IsEmpty(d.second))) {
            m.image.reset(new DosImage(d.second));
            batch.push_back("imgmount " + letter + " " + m.image->path() + " -t floppy > NUL");
        } else if (stat(d.second.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            batch.push_back("mount " + letter + " " + d.second + (d.first <= 'B' ? " -t floppy" : "") + " > NUL");
        } else {
            m.mounted = false;  // a missing folder: DOS has no such drive
        }
        mounts.push_back(std::move(m));
    }
    if (!runSpec.freeSpace.empty()) {
        std::string v;
        for (auto& fs : runSpec.freeSpace) v += (v.empty() ? "" : ";") + std::string(1, fs.first) + "=" + std::to_string(fs.second);
        batch.push_back("SET VARNEL_FREE=" + v);
    }
    std::vector<std::string> unfaithful = shared;
    if (runSpec.afterChar)
        unfaithful.push_back("LinuxFaults: the scenario strikes in the middle of the run, which only an in-process "
                             "run allows");
    for (auto& m : mounts) {
        std::vector<std::string> found;
        FindUnfaithful(m.host, std::string(1, m.letter) + ":", found);
        for (auto& u : found)  // an image keeps attributes
            if (!m.image || u.compare(0, 15, "HostAttributes:") != 0) unfaithful.push_back(u);
    }
    for (auto& u : unfaithful)
        ADD_FAILURE() << "the fixture holds what DOSBox cannot show as DOS would; the scenario must say so "
                         "with SKIP_WHERE_DOS_CANNOT("
                      << u.substr(0, u.find(':')) << "): " << u.substr(u.find(':') + 2);
    auto start = StartDirectory(table, runSpec.cwd);
    batch.push_back(std::string(1, start.first) + ":");
    batch.push_back("CD " + start.second);
    batch.push_back(std::string("Y:\\") + program + CommandLine(runSpec.args) + " < Y:\\KEYS.TXT > Y:\\SCREEN.TXT");
    batch.push_back(DosboxExitCodeLines("Y:\\RC.TXT"));
    batch.push_back("SET VARNEL_FREE=");
    batch.push_back("Y:");
    // Only what was mounted: "mount -u" of a letter that is not mounted
    // can crash DOSBox once a floppy image is mounted on C.
    for (auto& m : mounts)
        if (m.mounted) batch.push_back("mount -u " + std::string(1, m.letter) + " > NUL");

    if (getenv("VARNEL_DOS_TRACE"))  // the batch file of each run, for finding faults in the runner
        for (auto& l : batch) fprintf(stderr, "%s\n", l.substr(0, 100).c_str());
    server.put("KEYS.TXT", runSpec.keys);
    server.put("RC.TXT", "");
    server.put("SCREEN.TXT", "");
    std::string error;
    RunResult r;
    ++g_tally.runs;
    if (!server.run(batch, kRunTimeoutSeconds, error)) {
        ADD_FAILURE() << program << ": " << error;
        r.exitCode = -1;
        return r;
    }
    for (auto& m : mounts)
        if (m.image) m.image->copyBack();
    std::string rc = server.get("RC.TXT");
    r.exitCode = rc.empty() ? -1 : std::stoi(rc);
    bool ended = false, verify = false;
    size_t taken = 0;
    ReadScreen(server.get("SCREEN.TXT"), r, ended, taken, verify);
    if (!ended) {
        ADD_FAILURE() << program << " left no end record; screen:\n" << r.screen;
    } else {
        r.keysLeft = taken <= runSpec.keys.size() ? runSpec.keys.size() - taken : 0;
    }
    if (twin) {
        ++g_tally.compared;
        g_tally.files += twin->compare(program, runSpec, r, verify);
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

// DOSBox takes a current directory longer than DOS keeps, so the
// scenarios that need one run here.
const char* DosCannot(DosLimit limit) {
    return limit == DosLimit::CurrentDirLength ? nullptr : DosLimitText(limit);
}

// A case left out is said in the log, so the count of what did not run
// on DOS stays visible.
bool DosSkipsCase(DosLimit limit) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    printf("[ CASE SKIPPED ] %s.%s: %s\n", test ? test->test_suite_name() : "", test ? test->name() : "",
           DosLimitText(limit));
    return true;
}
