// The DOS suite's machine on FreeDOS (tests/dos/machine.h): a boot of
// FreeDOS under QEMU for each run (tests/dos/freedos.h), every drive a
// disk image made from its folder: a hard disk for C: and the letters
// after it, a floppy for A: and B:, a drive that is another's folder (or a
// directory in it) that drive's SUBST. After the run each image is read
// back into its folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "freedos.h"
#include "image.h"
#include "hostfiles.h"
#include "machine.h"

#ifndef DOS_TEST_PROGRAMS
#error "DOS_TEST_PROGRAMS must name the folder of the DOS test build"
#endif

namespace {

// Far more than any scenario takes; a run that needs it has hung (at a
// prompt of DOS's own, say: the serial log shows where).
const int kRunTimeoutSeconds = 120;
const unsigned long long kSmallestHardDisk = 40ull << 20;
const unsigned long long kFloppyRoom = 1400ull << 10;


FreedosMachine& Machine() {
    static FreedosMachine* machine = [] {
        auto* m = new FreedosMachine();
        for (const char* name : {"VARNHLP.EXE", "VARNINST.EXE"}) {
            m->keep(name, DosProgramImage(DOS_TEST_PROGRAMS, name));
        }
        atexit([] { delete machine; });
        return m;
    }();
    return *machine;
}

// Bytes the files below a folder take in clusters of 8 KiB.
unsigned long long FolderBytes(const std::string& dir) {
    unsigned long long bytes = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            std::string p = dir + "/" + e->d_name;
            struct stat st;
            if (lstat(p.c_str(), &st) != 0) continue;
            bytes += 8192;
            if (S_ISDIR(st.st_mode)) bytes += FolderBytes(p);
            else if (S_ISREG(st.st_mode)) bytes += ((unsigned long long)st.st_size + 8191) / 8192 * 8192;
        }
        closedir(d);
    }
    return bytes;
}

bool MountPoint(const std::string& folder) {
    struct stat st, parent;
    return stat(folder.c_str(), &st) == 0 && stat((folder + "/..").c_str(), &parent) == 0 && st.st_dev != parent.st_dev;
}

bool Inside(const std::string& path, const std::string& folder) {
    return path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// The DOS path of a folder below a drive's folder ("C:\DATA\SUB").
std::string SubstPath(char letter, const std::string& root, const std::string& folder) {
    std::string dos(1, letter);
    dos += ":\\";
    std::string rest = folder.substr(root.size() + (folder.size() > root.size() ? 1 : 0));
    for (char c : rest) dos += c == '/' ? '\\' : (char)toupper((unsigned char)c);
    return dos;
}

// The run's drives laid out as disks, each image filled from its folder.
struct Layout {
    std::vector<std::unique_ptr<FatDisk>> disks;
    std::vector<std::pair<const FatDisk*, std::string>> back;  // each image and its folder
    std::vector<FreedosDrive> drives;
};

bool LayDisks(const DriveFolders& table, Layout& layout, std::string& error) {
    std::vector<std::unique_ptr<FatDisk>>& disks = layout.disks;
    std::vector<std::pair<const FatDisk*, std::string>>& back = layout.back;
    std::vector<FreedosDrive>& drives = layout.drives;
    for (size_t i = 0; i < table.size(); ++i) {
        const char letter = table[i].first;
        const std::string& folder = table[i].second;
        struct stat st;
        const bool floppy = letter == 'A' || letter == 'B';
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            // A floppy drive without a disk; a hard disk letter without a
            // folder is no drive.
            if (floppy) drives.push_back({letter, nullptr, ""});
            continue;
        }
        // A folder that is another drive's, or lies in one, is that drive's
        // SUBST; the outermost folder (the first of equals) has the disk. A
        // file system of its own (a small disk mounted there) is a disk.
        size_t owner = i;
        for (size_t j = 0; j < table.size() && !MountPoint(folder); ++j) {
            const std::string& other = table[j].second;
            if (Inside(folder, other) || (other == folder && j < i))
                if (owner == i || Inside(table[owner].second, other)) owner = j;
        }
        if (owner != i) {
            drives.push_back({letter, nullptr, SubstPath(table[owner].first, table[owner].second, folder)});
            continue;
        }
        const bool small = DosImage::IsSmallDisk(folder);
        unsigned long long capacity = 0;
        if (small) {
            struct statfs fs;
            statfs(folder.c_str(), &fs);
            capacity = (unsigned long long)fs.f_blocks * fs.f_bsize;
        }
        unsigned long long bytes = FolderBytes(folder);
        FatDisk* disk;
        if (floppy) {
            if (bytes > kFloppyRoom) {
                error = std::string("drive ") + letter + ": holds more than a floppy";
                return false;
            }
            disk = new FatDisk(FatDisk::Floppy, 0);
            if (small) disk->keepFree(capacity - 3584);  // what a FAT disk of that size has free
        } else {
            disk = new FatDisk(FatDisk::HardDisk,
                               small ? capacity : std::max(kSmallestHardDisk, 2 * bytes + (16ull << 20)));
        }
        disks.emplace_back(disk);
        disk->fill(folder);
        back.push_back({disk, folder});
        drives.push_back({letter, disk, ""});
    }
    return true;
}

}  // namespace

const char* MachineName() { return "FreeDOS"; }

bool MachineKeepsAttributesAndDates() { return true; }

bool MachineComparable(const DriveFolders& table) {
    for (auto& d : table)
        if (DosImage::IsSmallDisk(d.second)) return false;
    return true;
}

const char* MachineCannot(DosLimit limit) {
    if (const char* why = NotForDos(limit)) return why;
    switch (limit) {
    case DosLimit::PathLength:
        return kDosPathLimit;
    case DosLimit::CurrentDirLength:
        return "DOS limit: DOS keeps a current directory of at most 63 characters below the root";
    case DosLimit::LargeFixture:
        return "FreeDOS runner: files of many MiB (sparse on Linux) or thousands of files would be written "
               "whole into a disk image for every run";
    default:
        return nullptr;
    }
}

bool RunOnMachine(const DriveFolders& table, const std::pair<char, std::string>& start, const std::string& command,
                  const RunSpec& runSpec, const std::vector<FixtureFact>& facts, MachineRun& out, std::string& error) {
    FreedosMachine& machine = Machine();
    bool faithful = true;
    for (auto& f : facts)
        if (f.limit != DosLimit::HostAttributes) {
            ReportUnfaithful(f.limit, f.text);
            faithful = false;
        }
    if (!faithful) {
        error = "not run";
        return false;
    }
    std::vector<std::string> batch = ProgramRunLines(start, command, runSpec);
    batch.push_back("ECHO %ERRORLEVEL% > Y:\\RC.TXT");
    // A run that has not ended in time may have hung, or only starved on a
    // busy machine: it is booted once more on fresh disks (its folders are
    // as they were), with the screen copied to the log, which shows where a
    // hang stopped.
    std::unique_ptr<Layout> layout;
    FreedosBoot b;
    for (int attempt = 0; attempt < 2 && !b.finished; ++attempt) {
        layout.reset(new Layout);
        if (!LayDisks(table, *layout, error)) return false;
        machine.put("KEYS.TXT", runSpec.keys);
        machine.showScreen(attempt > 0);
        b = machine.boot(layout->drives, batch, kRunTimeoutSeconds);
        machine.showScreen(false);
        if (!b.finished && attempt == 0)
            printf("[ FREEDOS    ] a run did not end in %d s; booting it again\n", kRunTimeoutSeconds);
    }
    if (!b.finished) {
        error = "FreeDOS did not end the run in time, twice; its screen:\n" + FreedosScreenText(b.log) + b.qemuOutput;
        return false;
    }
    for (auto& d : layout->back) d.first->copyBack(d.second);
    out.rc = machine.get("RC.TXT");
    out.screen = machine.get("SCREEN.TXT");
    return true;
}
