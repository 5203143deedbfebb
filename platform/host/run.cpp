// The start and end of a run: the drive table read, the start directory
// found and the command tail set; and everything the layer holds let go
// again, at the end and while the program waits.
#include "layer.h"
#include "target.h"

#include <cstdlib>
#include <time.h>

using namespace hostfs;

namespace {

// One item of the drive table, LETTER=DIRECTORY, mapped; false, with the
// reason in error, when it is not of that form.
bool MapDrive(const std::string& item, std::vector<int>& order, std::string& error) {
    char letter = item[0];
    if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
    if (item.size() < 3 || letter < 'A' || letter > 'Z' || item[1] != '=') {
        std::string shown;
        for (char ch : item) shown += (unsigned char)ch < 32 ? '?' : ch;  // one line
        error = "VARNEL_DRIVES: \"" + shown + "\" is not of the form LETTER=DIRECTORY";
        return false;
    }
    int d = letter - 'A';
    if (g_drives[d].mapped) {
        error = std::string("VARNEL_DRIVES: drive ") + letter + " is given twice";
        return false;
    }
    std::string dir = item.substr(2);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir[0] != '/') {
        error = "VARNEL_DRIVES: the directory of drive " + std::string(1, letter) + " must be an absolute path";
        return false;
    }
    g_drives[d].mapped = true;
    g_drives[d].root = dir;
    order.push_back(d);
    return true;
}

// The drive table: VARNEL_DRIVES, items separated by semicolons, or drive
// C on the working directory when it is not set. order gets the drives
// in the order given.
bool MapDrives(const char* drivesEnv, const std::string& hostCwd, std::vector<int>& order, std::string& error) {
    std::string table = drivesEnv ? drivesEnv : "";
    if (table.empty()) {
        g_drives[2].mapped = true;
        g_drives[2].root = hostCwd;
        order.push_back(2);
        if (hostCwd.empty()) error = "the working directory cannot be read, and VARNEL_DRIVES is not set";
        return !hostCwd.empty();
    }
    size_t start = 0;
    while (start <= table.size()) {
        size_t end = table.find(';', start);
        if (end == std::string::npos) end = table.size();
        std::string item = table.substr(start, end - start);
        start = end + 1;
        if (item.empty()) {
            if (end == table.size()) break;
            continue;
        }
        if (!MapDrive(item, order, error)) return false;
    }
    if (order.empty()) error = "VARNEL_DRIVES: no drive is given";
    return !order.empty();
}

// The DOS names of a host path below a drive's root, upper-cased; false
// when one of them is not valid for DOS.
bool DosNamesOf(const std::string& rest, std::vector<std::string>& parts) {
    bool ok = true;
    for (size_t i = 0; ok && i < rest.size();) {
        while (i < rest.size() && rest[i] == '/') ++i;
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        if (j > i) {
            std::string name = rest.substr(i, j - i);
            ok = dosrules::IsValidName(name);
            parts.push_back(Upper(name));
        }
        i = j;
    }
    return ok;
}

// Current drive and directory: the drive whose directory holds the host
// working directory, and the DOS path below it when the names on the way
// are the visible ones (otherwise the drive's root). DosGetCurDir must
// never cut a current directory: a cut one names another directory,
// which a relative path would then lead into.
bool FindStart(const std::string& hostCwd, const std::vector<int>& order, std::string& error) {
    g_currentDrive = order.front();
    char* realCwd = realpath(hostCwd.c_str(), nullptr);
    std::string cwd = realCwd ? realCwd : hostCwd;
    free(realCwd);
    struct stat cwdStat;
    bool haveCwd = stat(cwd.c_str(), &cwdStat) == 0;
    size_t bestLen = 0;
    for (int d : order) {
        char* r = realpath(g_drives[d].root.c_str(), nullptr);
        if (!r) continue;
        std::string root = r;
        free(r);
        if (root == "/") root.clear();
        if ((cwd == root || cwd.compare(0, root.size() + 1, root + "/") == 0) &&
            (bestLen == 0 || root.size() + 1 > bestLen)) {
            bestLen = root.size() + 1;
            g_currentDrive = d;
            std::vector<std::string> parts;
            bool ok = DosNamesOf(cwd.substr(std::min(cwd.size(), root.size())), parts);
            Dir dir;
            ok = ok && haveCwd && ResolveDir({d, parts, parts.size()}, dir) == DOS_OK &&
                 dir.st.st_dev == cwdStat.st_dev && dir.st.st_ino == cwdStat.st_ino;
            g_drives[d].current = ok ? parts : std::vector<std::string>();
        }
    }
    size_t length = DosPathLength(g_drives[g_currentDrive].current);
    if (!FitsStr(length))
        error = "the working directory's DOS path has " + std::to_string(length) + " characters, more than the " +
                std::to_string((int)Str::Capacity) + " a path can hold";
    return FitsStr(length);
}

// The command tail: the words joined with blanks, as DOS would pass them
// (split again into words by DosArg). DOS hands a program at most 126
// characters, the blank after the program's name first, and the DOS build
// refuses a tail that fills them (it may have been cut); the programs
// build paths from the words in 255-character strings, which a longer
// tail could cut into the name of another file. So words of more than 124
// characters are refused here, as there.
bool SetTail(const std::vector<std::string>& words, std::string& error) {
    std::string tail;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) tail += ' ';
        tail += words[i];
    }
    if (tail.size() > kLongestWords) {
        error = "the command line has " + std::to_string(tail.size()) + " characters, more than the " +
                std::to_string(kLongestWords) + " that DOS is sure to pass to a program whole";
        return false;
    }
    TailSet(tail.data(), (uint16_t)tail.size());
    return true;
}

}  // namespace

bool HostInit(const char* drivesEnv, const std::string& hostCwd,
              const std::vector<std::string>& words, std::string& error) {
    static bool tzReady = false;
    if (!tzReady) {
        tzset();
        atexit(SettleOpenFiles);
        tzReady = true;
    }
    HostShutdown();
    for (auto& d : g_drives) d = Drive();
    ForgetFreeSpaceOverrides();
    g_verify = false;

    std::vector<int> order;
    if (!MapDrives(drivesEnv, hostCwd, order, error)) return false;
    if (!FindStart(hostCwd, order, error)) {
        HostShutdown();
        return false;
    }
    return SetTail(words, error);
}

void HostShutdown() {
    DropSearchedDir();
    ResetHandles();
    ForgetSearches();
    ForgetCaches();
    ForgetCopies();
    CloseDirectories();
    CloseRoots();
}

void HostAfterWait() {
    // Nothing of a drive is held open while the program waits (a medium
    // can be taken out), and the directory its path names afterwards,
    // which may be another one, is the one used.
    DropSearchedDir();
    LetGoOfFoundDirs();
    CloseDirectories();
    CloseRoots();
}

// Linux gives each failure its own error: nothing is hidden behind a
// generic one.
uint16_t TargetRealCause(uint16_t code) { return code; }
