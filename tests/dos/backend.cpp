// The DOS suite's runner: the same scenarios as the in-process runner
// (tests/harness/test_console.cpp), carried out by the test build of the
// DOS programs under DOSBox. The run's drive table becomes DOSBox mounts,
// its working directory the current drive and directory, its keys a file
// that standard input is read from; the screen comes back from a file,
// line ends turned into "\n", and the test build's records (pauses, and
// the end of the run with the input taken and the verify flag) are taken
// out of it. The exit code is DOS's own, read in the batch file.
//
// Each run is also carried out by the Linux build, in-process, on a copy
// of the fixture (made before the DOS run), and the two builds' exit
// codes, screens, pauses, keys taken, verify flags and the names and
// contents of every file on the drives afterwards must be the same byte
// for byte: a difference is a fault in one of the two platform layers.
// Dates and attributes are not compared (DOSBox does not keep them on a
// host folder). A run with a small disk is not compared (the copy would
// not be a small disk), nor one whose fixture is too large to copy for
// every run (see Comparable).
#include "dos.h"
#include "image.h"
#include "dosbox.h"
#include "harness.h"

#include <map>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#ifndef DOS_TEST_PROGRAMS
#error "DOS_TEST_PROGRAMS must name the folder of the DOS test build"
#endif

// The Linux build's runner (tests/dos/linux_runner.cpp).
RunResult LinuxRunVarnhlp(const RunSpec& runSpec);
RunResult LinuxRunVarninst(const RunSpec& runSpec);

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
    std::unique_ptr<DosImage> image;   // a small disk: the drive is a FAT image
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
std::vector<std::pair<char, std::string>> DriveTable(const RunSpec& spec) {
    std::vector<std::pair<char, std::string>> drives;
    if (spec.drives.empty()) {
        drives.push_back({'C', spec.cwd});
        return drives;
    }
    std::stringstream ss(spec.drives);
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
std::pair<char, std::string> StartDirectory(const std::vector<std::pair<char, std::string>>& drives,
                                            const std::string& cwd) {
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
// DosboxLimit) makes a scenario that cannot pass there, or one that
// passes for the wrong reason. Such a scenario must say so with
// SKIP_WHERE_DOSBOX_CANNOT; this finds the ones that do not.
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

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool Inside(const std::string& path, const std::string& folder) {
    return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// Whether drive i's folder lies in another drive's folder (or is the
// folder of an earlier drive as well).
bool Covered(const std::vector<std::pair<char, std::string>>& table, size_t i) {
    for (size_t j = 0; j < table.size(); ++j)
        if (j != i && Inside(table[i].second, table[j].second) && (table[i].second != table[j].second || j < i))
            return true;
    return false;
}

// Whether the fixture is small enough to be copied and compared whole
// for each run: not the sparse files of several GiB nor the trees of
// tens of thousands of files a few scenarios make.
bool Comparable(const std::string& dir, size_t& entries) {
    DIR* d = opendir(dir.c_str());
    if (!d) return true;
    bool ok = true;
    while (struct dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        std::string p = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        if (++entries > 5000 || (S_ISREG(st.st_mode) && st.st_size > (16 << 20))) ok = false;
        else if (S_ISDIR(st.st_mode)) ok = Comparable(p, entries);
        if (!ok) break;
    }
    closedir(d);
    return ok;
}

// A copy of every drive folder of a run under a root of its own, each at
// root + its path, so folders that lie inside one another stay so.
struct Mirror {
    std::string root;
    explicit Mirror(const std::vector<std::pair<char, std::string>>& table, const std::string& cwd) {
        char tmpl[] = "/tmp/varnel-mirror-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        root = tmpl;
        for (size_t i = 0; i < table.size(); ++i) {
            const auto& d = table[i];
            struct stat st;
            if (Covered(table, i) || stat(d.second.c_str(), &st) != 0) continue;
            std::string to = root + d.second;
            std::string cmd = "mkdir -p " + Quoted(to.substr(0, to.rfind('/'))) + " && cp -a " + Quoted(d.second) +
                              " " + Quoted(to);
            if (system(cmd.c_str()) != 0) throw std::runtime_error("DOS suite: " + cmd);
        }
        std::string cmd = "mkdir -p " + Quoted(root + cwd);
        if (system(cmd.c_str()) != 0) throw std::runtime_error("DOS suite: " + cmd);
    }
    ~Mirror() {
        std::string cmd = "chmod -R u+w " + Quoted(root) + " 2>/dev/null; rm -rf " + Quoted(root);
        if (system(cmd.c_str()) != 0) fprintf(stderr, "DOS suite: cannot remove %s\n", root.c_str());
    }
    RunSpec spec(const RunSpec& s, const std::vector<std::pair<char, std::string>>& table) const {
        RunSpec m = s;
        m.cwd = root + s.cwd;
        if (!s.drives.empty()) {
            m.drives.clear();
            for (auto& d : table) m.drives += (m.drives.empty() ? "" : ";") + std::string(1, d.first) + "=" + root + d.second;
        }
        return m;
    }
};

// Names (below the folder, "/" between) and contents of everything in a
// folder; a directory is "<dir>".
void Contents(const std::string& dir, const std::string& rel, std::map<std::string, std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    for (auto& n : names) {
        std::string p = dir + "/" + n, r = rel + "/" + n;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            out[r] = "<dir>";
            Contents(p, r, out);
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(p, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            out[r] = ss.str();
        }
    }
}

std::string Shown(const std::string& s) {
    std::string out;
    for (char c : s.substr(0, 400)) {
        if (c == '\n') out += "\\n\n";
        else if ((unsigned char)c < 32) out += "\\x" + std::to_string((unsigned char)c);
        else out += c;
    }
    return s.size() > 400 ? out + "..." : out;
}

// The Linux build's run of the same scenario against the DOS build's.
void CompareWithLinux(const char* program, const RunSpec& spec, const std::vector<std::pair<char, std::string>>& table,
                      const Mirror& mirror, const RunResult& dos, bool dosVerify) {
    RunSpec linuxSpec = mirror.spec(spec, table);
    RunResult lx = std::string(program) == "VARNHLP.EXE" ? LinuxRunVarnhlp(linuxSpec) : LinuxRunVarninst(linuxSpec);
    std::string what = std::string(program) + ": the DOS build and the Linux build differ in ";
    EXPECT_EQ(dos.exitCode, lx.exitCode) << what << "the exit code";
    EXPECT_EQ(dos.screen, lx.screen) << what << "the screen";
    EXPECT_EQ(dos.pauses, lx.pauses) << what << "the pauses";
    EXPECT_EQ(dos.keysLeft, lx.keysLeft) << what << "the keys taken";
    EXPECT_EQ(dos.inputEnded, lx.inputEnded) << what << "the end of the input";
    EXPECT_EQ(dosVerify, DosGetVerify()) << what << "the verify flag";
    std::map<std::string, std::string> onDos, onLinux;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& d = table[i];
        if (Covered(table, i)) continue;
        Contents(d.second, d.second, onDos);
        Contents(mirror.root + d.second, d.second, onLinux);
    }
    for (auto& f : onDos) {
        auto l = onLinux.find(f.first);
        if (l == onLinux.end()) ADD_FAILURE() << what << "the files: only DOS left " << f.first;
        else if (l->second != f.second)
            ADD_FAILURE() << what << f.first << "\nDOS:\n" << Shown(f.second) << "\nLinux:\n" << Shown(l->second);
    }
    for (auto& l : onLinux)
        if (!onDos.count(l.first)) ADD_FAILURE() << what << "the files: only Linux left " << l.first;
    ++g_tally.compared;
    g_tally.files += onDos.size();
}

RunResult Run(const char* program, const RunSpec& spec) {
    DosboxServer& server = Server();
    auto table = DriveTable(spec);
    bool compare = true;
    size_t entries = 0;
    for (auto& d : table) compare = compare && !DosImage::IsSmallDisk(d.second) && Comparable(d.second, entries);
    std::unique_ptr<Mirror> mirror(compare ? new Mirror(table, spec.cwd) : nullptr);
    std::vector<Mount> mounts;
    std::vector<std::string> batch, shared;
    for (auto& d : table) {
        Mount m{d.first, d.second, nullptr};
        // One folder as two drives is one directory to DOS only when both
        // are the mounted folder; two images of it are two disks.
        for (auto& earlier : mounts)
            if (earlier.host == d.second &&
                (earlier.image || DosImage::IsSmallDisk(d.second) || DosImage::NeedsAttributes(d.second) ||
                 DosImage::IsEmpty(d.second)))
                shared.push_back(std::string("SharedFolder: drive ") + d.first + " is drive " + earlier.letter +
                                 "'s folder, which must be a FAT image");
        // Each run unmounts what it mounted (below): "mount -u" of a letter
        // that is not mounted can crash DOSBox once an image is mounted.
        std::string letter(1, d.first);
        if (DosImage::IsSmallDisk(d.second) || DosImage::NeedsAttributes(d.second) || DosImage::IsEmpty(d.second)) {
            m.image.reset(new DosImage(d.second));
            batch.push_back("imgmount " + letter + " " + m.image->path() + " -t floppy > NUL");
        } else {
            struct stat st;
            // A folder that is missing stays unmounted: DOS then has no
            // such drive.
            if (stat(d.second.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                batch.push_back("mount " + letter + " " + d.second + (d.first <= 'B' ? " -t floppy" : "") + " > NUL");
        }
        mounts.push_back(std::move(m));
    }
    if (!spec.freeSpace.empty()) {
        std::string v;
        for (auto& fs : spec.freeSpace) v += (v.empty() ? "" : ";") + std::string(1, fs.first) + "=" + std::to_string(fs.second);
        batch.push_back("SET VARNEL_FREE=" + v);
    }
    std::vector<std::string> unfaithful = shared;
    if (spec.afterChar)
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
                         "with SKIP_WHERE_DOSBOX_CANNOT("
                      << u.substr(0, u.find(':')) << "): " << u.substr(u.find(':') + 2);
    auto start = StartDirectory(table, spec.cwd);
    batch.push_back(std::string(1, start.first) + ":");
    batch.push_back("CD " + start.second);
    batch.push_back(std::string("Y:\\") + program + CommandLine(spec.args) + " < Y:\\KEYS.TXT > Y:\\SCREEN.TXT");
    batch.push_back(DosboxExitCodeLines("Y:\\RC.TXT"));
    batch.push_back("SET VARNEL_FREE=");
    batch.push_back("Y:");
    for (auto& m : mounts) batch.push_back("mount -u " + std::string(1, m.letter) + " > NUL");

    if (getenv("VARNEL_DOS_TRACE"))  // the batch file of each run, for finding faults in the runner
        for (auto& l : batch) fprintf(stderr, "%s\n", l.substr(0, 100).c_str());
    server.put("KEYS.TXT", spec.keys);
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
        r.keysLeft = taken <= spec.keys.size() ? spec.keys.size() - taken : 0;
    }
    if (mirror) CompareWithLinux(program, spec, table, *mirror, r, verify);
    else DosSetVerify(verify);  // so DosGetVerify() tells the DOS run's flag
    return r;
}

}  // namespace

RunResult RunVarnhlp(const RunSpec& runSpec) { return Run("VARNHLP.EXE", runSpec); }
RunResult RunVarninst(const RunSpec& runSpec) { return Run("VARNINST.EXE", runSpec); }

// DosGetVerify() is the Linux layer's: after a run it tells what the
// Linux build's run of the scenario left, which the comparison has
// found equal to the DOS build's.

const char* DosboxCannot(DosboxLimit limit) { return DosboxLimitText(limit); }

// A case left out is said in the log, so the count of what did not run
// on DOS stays visible.
bool DosboxSkipsCase(DosboxLimit limit) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    printf("[ CASE SKIPPED ] %s.%s: %s\n", test ? test->test_suite_name() : "", test ? test->name() : "",
           DosboxLimitText(limit));
    return true;
}
