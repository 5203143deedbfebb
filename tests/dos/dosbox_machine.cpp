// The DOS suite's machine under DOSBox (tests/dos/machine.h): one
// long-lived DOSBox per test process (tests/dos/dosbox.h) whose drive Y
// holds the programs, the keys and the screen; each run mounts its drives
// anew, as host folders, or as FAT images where a folder cannot show the
// fixture as DOS would (tests/dos/image.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

#include "dosbox.h"
#include "image.h"
#include "hostfiles.h"
#include "machine.h"

#ifndef DOS_TEST_PROGRAMS
#error "DOS_TEST_PROGRAMS must name the folder of the DOS test build"
#endif

namespace {

// Far more than any scenario takes; a run that needs it has hung.
const int kRunTimeoutSeconds = 60;

struct Mount {
    char letter;
    std::string host;
    std::unique_ptr<DosImage> image;   // the drive is a FAT image
    bool mounted;
};


DosboxServer& Server() {
    static DosboxServer* server = [] {
        auto* s = new DosboxServer();
        for (const char* name : {"VARNHLP.EXE", "VARNINST.EXE"}) {
            s->put(name, DosProgramImage(DOS_TEST_PROGRAMS, name));
        }
        // Ended with the process, so no DOSBox outlives the suite.
        atexit([] { delete server; });
        return s;
    }();
    return *server;
}

}  // namespace

const char* MachineName() { return "DOSBox"; }

const char* MachineCannot(DosLimit limit) {
    if (const char* why = NotForDos(limit)) return why;
    switch (limit) {
    case DosLimit::HostAttributes:
        return "DOSBox limit: on a mounted host folder it neither shows nor keeps hidden, system and "
               "read-only attributes (a FAT image keeps them, but there DOSBox shows a file without "
               "extension with a final dot and cannot look inside a hidden directory)";
    case DosLimit::ReadOnlyRefusal:
        return "DOSBox limit: it shows a read-only file as read-only on a FAT image but lets a program "
               "write it, create over it and delete it (and run as root on a host folder, so does Linux)";
    case DosLimit::SetDates:
        return "DOSBox limit: it does not keep the date and time a program sets on a file";
    case DosLimit::PathLength:
        return kDosPathLimit;  // DOSBox refuses such paths as DOS does
    case DosLimit::CurrentDirLength:
        return nullptr;  // DOSBox takes a current directory of up to 78 characters below the root
    case DosLimit::SharedFolder:
        return "DOSBox limit: a folder it can show only as a FAT image (hidden, system or read-only "
               "entries, a small disk, an empty drive) cannot be two drives: two mounts of one image are "
               "two disks that write over each other (one plain folder mounted twice is one directory "
               "to DOS, and runs)";
    case DosLimit::LargeFixture:
        return nullptr;  // a host folder holds them as they are
    case DosLimit::FullFirstWrite:
        return "DOSBox limit: on a FAT image with no cluster free it reports the first write of an "
               "empty file as done and keeps nothing, where DOS writes nothing and says so";
    default:
        return nullptr;
    }
}


bool MachineKeepsAttributesAndDates() { return false; }

bool MachineComparable(const DriveFolders& table) {
    for (auto& d : table)
        if (DosImage::IsSmallDisk(d.second)) return false;
    return true;
}

bool RunOnMachine(const DriveFolders& table, const std::pair<char, std::string>& start, const std::string& command,
                  const RunSpec& runSpec, const std::vector<FixtureFact>& facts, MachineRun& out, std::string& error) {
    DosboxServer& server = Server();
    std::vector<Mount> mounts;
    std::vector<std::string> batch, unfaithful;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& d = table[i];
        Mount m{d.first, d.second, nullptr, true};
        // One folder as two drives is one directory to DOS only when it is
        // mounted as a folder twice; two images of it are two disks.
        for (auto& earlier : mounts)
            if (earlier.host == d.second && earlier.image)
                unfaithful.push_back(std::string("SharedFolder: drive ") + d.first + " is drive " + earlier.letter +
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
    for (auto& f : facts) {
        const Mount* m = nullptr;
        for (auto& candidate : mounts)
            if (candidate.letter == f.drive) m = &candidate;
        // An image keeps attributes; a folder holds files of any size.
        if ((f.limit == DosLimit::HostAttributes && m && m->image) || f.limit == DosLimit::LargeFixture) continue;
        ReportUnfaithful(f.limit, f.text);
    }
    for (auto& u : unfaithful) ReportUnfaithful(DosLimit::SharedFolder, u.substr(u.find(':') + 2));
    for (auto& l : ProgramRunLines(start, command, runSpec)) batch.push_back(l);
    batch.push_back(DosboxExitCodeLines("Y:\\RC.TXT"));
    batch.push_back("SET VARNEL_FREE=");
    batch.push_back("SET VARNEL_FINDFAIL=");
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
    if (!server.run(batch, kRunTimeoutSeconds, error)) return false;
    for (auto& m : mounts)
        if (m.image) m.image->copyBack();
    out.rc = server.get("RC.TXT");
    out.screen = server.get("SCREEN.TXT");
    return true;
}
