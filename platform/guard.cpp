// The guard of the files a step is writing, shared by every target: the
// copy being written, a whole copy held back for the next one, and a file
// a step guards itself (DosGuardCopy). An end of the program other than
// the step's own completion deletes them, through the hooks of target.h
// for the copies, which each target makes as it can.
#include "dos.h"
#include "guard.h"
#include "target.h"

namespace {

// What an end of the program deletes first.
enum GuardKind : uint8_t { kNothing, kCopyBeingWritten, kGuardedFile };
GuardKind g_kind = kNothing;
FileHandle g_handle = 0;   // kGuardedFile: the open file and its path
const Str* g_path = 0;     // the caller's, live until DosReleaseCopy
// A whole copy held back for the next one, the name it is to get and
// whether it may replace an earlier file there (a file may be guarded
// meanwhile: DOS's probe of a directory, while the installer compares its
// format file's places).
bool g_held = false;
bool g_heldReplaces = false;
UNCLEARED Str g_heldPath;   // set before g_held, read only while it is

// A clean-up that itself failed: the user is told which file stayed.
void SayLeft(const Str& name) {
    const char kLeft[] = " was left incomplete.\n";
    if (ConMidLine()) ConPutReport("\n", 1);  // on a line of its own
    ConPutReport(name.c_str(), name.length());
    ConPutReport(kLeft, sizeof kLeft - 1);
}

// A deletion on the way out: gone already counts as done.
bool Gone(uint16_t err) { return err == DOS_OK || err == DOS_FILE_NOT_FOUND || err == DOS_PATH_NOT_FOUND; }

}  // namespace

void GuardCopyBeingWritten() { g_kind = kCopyBeingWritten; }

void ForgetCopyBeingWritten() { g_kind = kNothing; }

void GuardHeldCopy(const Str& dest, bool replaces) {
    g_held = true;
    g_heldReplaces = replaces;
    g_heldPath.set(dest);
}

const Str* HeldCopy(bool& replaces) {
    replaces = g_heldReplaces;
    return g_held ? &g_heldPath : 0;
}

void ForgetHeldCopy() { g_held = false; }

void DosGuardCopy(FileHandle h, const Str& path) {
    g_handle = h;
    g_path = &path;
    g_kind = kGuardedFile;
    TargetWatch(h, path);
}

void DosReleaseCopy() {
    g_kind = kNothing;
    TargetUnwatch();
}

bool DiscardGuardedFiles(Str& left, Str& alsoLeft) {
    // Each file is forgotten once it is gone or known to stay, never
    // before: an end that comes in the middle of this (a second Ctrl-C
    // inside one of its DOS calls) discards again what is still there.
    // The report of what stayed comes after, and may end the program (a
    // screen that is gone), which then finds nothing left to do.
    left.clear();
    alsoLeft.clear();
    if (g_kind == kCopyBeingWritten) {
        if (TargetDiscardCopy(left) == DOS_OK) left.clear();
    } else if (g_kind == kGuardedFile) {
        (void)DosClose(g_handle);
        if (!Gone(DosDelete(*g_path))) left.set(*g_path);
    }
    g_kind = kNothing;
    if (g_held && TargetDiscardHeld(alsoLeft) == DOS_OK) alsoLeft.clear();
    g_held = false;
    TargetUnwatch();
    return !left.empty() || !alsoLeft.empty();
}

void DosDiscardGuardedCopy() {
    Str left, alsoLeft;
    if (!DiscardGuardedFiles(left, alsoLeft)) return;
    if (!left.empty()) SayLeft(left);
    if (!alsoLeft.empty()) SayLeft(alsoLeft);
}
