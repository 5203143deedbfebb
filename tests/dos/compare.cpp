/*
 * Runs a scenario a second time, with the Linux build on a private copy of its drive folders, and
 * reports each difference from the DOS run as a test failure. The caller first asks Comparable()
 * whether the folders are small enough, then makes the LinuxTwin before the DOS run, because its
 * Mirror must copy the fixture unchanged. After the DOS run, compare() runs the Linux build inside
 * the copy, checks the two results, and reads both trees into maps keyed by the original paths.
 */
#include "compare.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "dos.h"
#include "hostfiles.h"
#include "image.h"

// The Linux build's runner (tests/dos/linux_runner.cpp).
RunResult LinuxRunVarnhlp(const RunSpec& runSpec);
RunResult LinuxRunVarninst(const RunSpec& runSpec);

namespace {


// The "/" is part of the comparison, so /t/ab does not count as inside /t/a.
bool Inside(const std::string& path, const std::string& folder) {
    return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// Whether drive i's folder lies in another drive's folder (or is the
// folder of an earlier drive as well).
bool Covered(const DriveFolders& table, size_t i) {
    // Of drives that share one folder only the first stays uncovered. With C=/t/a, D=/t/a/x and
    // E=/t/a, both D and E are covered and C stands for all three.
    for (size_t j = 0; j < table.size(); ++j)
        if (j != i && Inside(table[i].second, table[j].second) && (table[i].second != table[j].second || j < i))
            return true;
    return false;
}

// Whether the fixture is small enough to be copied and compared whole
// for each run: not the sparse files of several GiB nor the trees of
// tens of thousands of files a few scenarios make.
bool FitsACopy(const std::string& dir, size_t& entries) {
    DIR* d = opendir(dir.c_str());
    if (!d) return true;
    bool ok = true;
    while (struct dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        std::string p = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        // The count runs on through subfolders, so the 5001st entry fails wherever it lies. Links
        // are counted but not followed, as lstat describes the link itself.
        if (++entries > 5000 || (S_ISREG(st.st_mode) && st.st_size > (16 << 20))) ok = false;
        else if (S_ISDIR(st.st_mode)) ok = FitsACopy(p, entries);
        if (!ok) break;
    }
    closedir(d);
    return ok;
}

}  // namespace

// A copy of every drive folder of a run under a root of its own, each at
// root + its path, so folders that lie inside one another stay so.
struct Mirror {
    std::string root;
    explicit Mirror(const DriveFolders& table, const std::string& cwd) {
        char tmpl[] = "/tmp/varnel-mirror-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        root = tmpl;
        for (size_t i = 0; i < table.size(); ++i) {
            const auto& d = table[i];
            struct stat st;
            if (Covered(table, i) || stat(d.second.c_str(), &st) != 0) continue;
            std::string to = root + d.second;
            // Only the parent is made beforehand: were the target already there, cp would put the
            // folder inside it, one level too deep. Skipping covered drives keeps that from
            // happening, since the outer folder's copy brings them along.
            std::string cmd = "mkdir -p " + ShellQuoted(to.substr(0, to.rfind('/'))) + " && cp -a " + ShellQuoted(d.second) +
                              " " + ShellQuoted(to);
            if (system(cmd.c_str()) != 0) throw std::runtime_error("DOS suite: " + cmd);
        }
        // The working directory may lie outside the drives, so it is made separately, and only
        // after the copying, because it could otherwise create a copy's target too early.
        std::string cmd = "mkdir -p " + ShellQuoted(root + cwd);
        if (system(cmd.c_str()) != 0) throw std::runtime_error("DOS suite: " + cmd);
    }
    ~Mirror() {
        // Read-only directories from the fixture would stop rm for an ordinary user, hence the
        // chmod. After the ";" only rm's result counts.
        std::string cmd = "chmod -R u+w " + ShellQuoted(root) + " 2>/dev/null; rm -rf " + ShellQuoted(root);
        if (system(cmd.c_str()) != 0) fprintf(stderr, "DOS suite: cannot remove %s\n", root.c_str());
    }
    RunSpec mirrored(const RunSpec& s, const DriveFolders& table) const {
        RunSpec m = s;
        m.cwd = root + s.cwd;
        // An empty drive table stays empty: it means drive C at the working directory, which has
        // already been moved under the root.
        if (!s.drives.empty()) {
            m.drives.clear();
            for (auto& d : table) m.drives += (m.drives.empty() ? "" : ";") + std::string(1, d.first) + "=" + root + d.second;
        }
        return m;
    }
};

namespace {

// Names (below the folder, "/" between) and contents of everything in a
// folder; a directory is "<dir>".
// What is compared of an entry beside its content: its DOS attributes and
// its date.
struct Meta {
    unsigned attributes;
    long long mtime;
};

// Keys start with rel, not dir, so the same file gets the same key in the drive folder and in its
// mirror. Links and devices get a meta entry but none in out.
void Contents(const std::string& dir, const std::string& rel, std::map<std::string, std::string>& out,
              std::map<std::string, Meta>& meta) {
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
        meta[r] = {HostDosAttributes(p), (long long)st.st_mtime};
        if (S_ISDIR(st.st_mode)) {
            out[r] = "<dir>";
            Contents(p, r, out, meta);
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

}  // namespace

bool LinuxTwin::Comparable(const DriveFolders& table) {
    // One count serves the whole table, so two drives of 3000 entries each are too many together.
    size_t entries = 0;
    for (auto& d : table)
        if (!FitsACopy(d.second, entries)) return false;
    return true;
}

LinuxTwin::LinuxTwin(const DriveFolders& table, const std::string& cwd)
    : table_(table), madeAt_((long long)time(nullptr)), mirror_(new Mirror(table, cwd)) {}

LinuxTwin::~LinuxTwin() = default;

unsigned long LinuxTwin::compare(const char* program, const RunSpec& runSpec, const RunResult& dos, bool dosVerify,
                                 bool attributesAndDates) const {
    const DriveFolders& table = table_;
    const Mirror& mirror = *mirror_;
    RunSpec linuxSpec = mirror.mirrored(runSpec, table);
    // This must come before the checks below: DosGetVerify() then tells the flag this run left.
    RunResult lx = std::string(program) == "VARNHLP.EXE" ? LinuxRunVarnhlp(linuxSpec) : LinuxRunVarninst(linuxSpec);
    std::string what = std::string(program) + ": the DOS build and the Linux build differ in ";
    EXPECT_EQ(dos.exitCode, lx.exitCode) << what << "the exit code";
    EXPECT_EQ(dos.screen, lx.screen) << what << "the screen";
    EXPECT_EQ(dos.pauses, lx.pauses) << what << "the pauses";
    EXPECT_EQ(dos.keysLeft, lx.keysLeft) << what << "the keys taken";
    EXPECT_EQ(dos.inputEnded, lx.inputEnded) << what << "the end of the input";
    EXPECT_EQ(dosVerify, DosGetVerify()) << what << "the verify flag";
    std::map<std::string, std::string> onDos, onLinux;
    std::map<std::string, Meta> metaDos, metaLinux;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& d = table[i];
        if (Covered(table, i)) continue;
        Contents(d.second, d.second, onDos, metaDos);
        Contents(mirror.root + d.second, d.second, onLinux, metaLinux);
    }
    // Dates are compared in steps of two seconds, as FAT stores them: 1001 and 1000 count as
    // equal. The Linux file's date decides which rule applies. With madeAt_ at 1000, a file dated
    // 997 came from the fixture and must match; one dated 998 or later may have been written by
    // the run, at a different moment in each build, so the DOS date need only be 998 or later.
    if (attributesAndDates)
        for (auto& m : metaDos) {
            auto l = metaLinux.find(m.first);
            if (l == metaLinux.end()) continue;
            EXPECT_EQ(m.second.attributes, l->second.attributes) << what << "the attributes of " << m.first;
            const bool directory = onDos[m.first] == "<dir>";
            if (directory) continue;  // a directory's date is the time it was made or last changed
            if (l->second.mtime < madeAt_ - 2)  // from the fixture
                EXPECT_EQ(m.second.mtime - m.second.mtime % 2, l->second.mtime - l->second.mtime % 2)
                    << what << "the date of " << m.first;
            else
                EXPECT_GE(m.second.mtime, madeAt_ - 2) << what << "the date of " << m.first << " (made by the run)";
        }
    // This pass finds differing contents and entries only DOS left; the next one is needed for
    // those only Linux left.
    for (auto& f : onDos) {
        auto l = onLinux.find(f.first);
        if (l == onLinux.end()) ADD_FAILURE() << what << "the files: only DOS left " << f.first;
        else if (l->second != f.second)
            ADD_FAILURE() << what << f.first << "\nDOS:\n" << Shown(f.second) << "\nLinux:\n" << Shown(l->second);
    }
    for (auto& l : onLinux)
        if (!onDos.count(l.first)) ADD_FAILURE() << what << "the files: only Linux left " << l.first;
    return onDos.size();
}

