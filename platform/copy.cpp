// The one way both programs copy a file, and the guard of the files a
// step is writing; shared by every target over the hooks of target.h,
// which make, name and delete the copy as the target can.
//
// A copy is whole or absent under its real name: it is written under a
// temporary name and named only once complete, so neither a fatal error
// nor a power cut leaves a cut file that passes for the whole one.
#include "dos.h"
#include "target.h"

namespace {

// Kept outside the stack: the DOS build has a small one.
uint8_t g_buffer[DOS_BLOCK];

// What an end of the program deletes first.
enum GuardKind : uint8_t { kNothing, kCopyBeingWritten, kGuardedFile };
GuardKind g_kind = kNothing;
FileHandle g_handle = 0;   // kGuardedFile: the open file and its path
Str g_path;
// A whole copy that goes with the next one (CopyPlan::goesWithNext).
bool g_kept = false;
Str g_keptPath;

// A clean-up that itself failed: the user is told which file stayed.
void SayLeft(const Str& name) {
    const char kLeft[] = " was left incomplete.\n";
    if (ConMidLine()) ConPutReport("\n", 1);  // on a line of its own
    ConPutReport(name.c_str(), name.length());
    ConPutReport(kLeft, sizeof kLeft - 1);
}

// A deletion on the way out: gone already counts as done.
bool Gone(uint16_t err) { return err == DOS_OK || err == DOS_FILE_NOT_FOUND || err == DOS_PATH_NOT_FOUND; }

// Whether the earlier file of a name may make way for a copy, as a
// create over it would: DOS creates over an ordinary file only, and
// refuses a read-only, hidden or system file and a directory. 0, or the
// error a create would give.
uint16_t CheckReplaceable(const Str& dest, bool& exists) {
    uint8_t attr = 0;
    exists = DosGetAttr(dest, attr) == DOS_OK;
    const uint8_t refused = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_VOLUME;
    if (exists && (attr & refused)) return DOS_ACCESS_DENIED;
    return DOS_OK;
}

}  // namespace

uint16_t DosCopyFile(FileHandle in, const Str& dest, const CopyPlan& plan, bool& whole) {
    whole = false;
    bool exists = false;
    uint16_t err = CheckReplaceable(dest, exists);
    // The earlier file goes where a create over it would have emptied it,
    // so a full disk has the same room for the copy.
    if (!err && exists && !plan.replaceWhenWhole) err = DosDelete(dest);
    FileHandle out = 0;
    if (!err) err = TargetCreateCopy(dest, out);
    if (err) {
        (void)DosClose(in);
        return err;
    }
    g_kind = kCopyBeingWritten;

    bool complete = false;
    for (;;) {
        uint16_t got = 0, put = 0;
        MustDos(DosRead(in, g_buffer, DOS_BLOCK, got));
        if (got) MustDos(DosWrite(out, g_buffer, got, put));
        if (plan.passMark) ConWriteChar(plan.passMark);
        if (got == 0) {
            complete = true;
            break;
        }
        if (put < got) break;  // the disk is full
    }
    if (plan.dateTime) (void)DosSetFileTime(out, *plan.dateTime);
    MustDos(DosClose(in));

    if (!complete) {
        Str left;
        MustDos(TargetDiscardCopy(left));  // which tells the user what stayed
        g_kind = kNothing;
        return DOS_OK;
    }
    if (plan.replaceWhenWhole) {
        MustDos(CheckReplaceable(dest, exists));
    }
    // Kept before it is named: no moment in which the named copy is
    // unguarded (the name is free, its earlier file gone before the copy).
    if (plan.goesWithNext) {
        g_kept = true;
        g_keptPath.set(dest);
    }
    MustDos(TargetPublishCopy(out, dest, plan.replaceWhenWhole && exists, plan.goesWithNext));
    g_kind = kNothing;
    whole = true;
    return DOS_OK;
}

void DosGuardCopy(FileHandle h, const Str& path) {
    g_handle = h;
    g_path.set(path);
    g_kind = kGuardedFile;
    TargetWatch(h, path);
}

void DosReleaseCopy() {
    g_kind = kNothing;
    g_kept = false;
    TargetUnwatch();
}

bool DiscardGuardedFiles(Str& left, Str& alsoLeft) {
    // Forgotten first: nothing here comes back, but the report of what
    // stayed may end the program (a screen that is gone), which discards
    // again.
    GuardKind kind = g_kind;
    g_kind = kNothing;
    bool kept = g_kept;
    g_kept = false;
    left.clear();
    alsoLeft.clear();
    if (kind == kCopyBeingWritten) {
        if (TargetDiscardCopy(left) == DOS_OK) left.clear();
    } else if (kind == kGuardedFile) {
        (void)DosClose(g_handle);
        if (!Gone(DosDelete(g_path))) left.set(g_path);
    }
    if (kept && !Gone(DosDelete(g_keptPath))) alsoLeft.set(g_keptPath);
    TargetUnwatch();
    return !left.empty() || !alsoLeft.empty();
}

void DosDiscardGuardedCopy() {
    Str left, alsoLeft;
    if (!DiscardGuardedFiles(left, alsoLeft)) return;
    if (!left.empty()) SayLeft(left);
    if (!alsoLeft.empty()) SayLeft(alsoLeft);
}
