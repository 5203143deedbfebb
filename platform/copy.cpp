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
const Str* g_path = 0;     // the caller's, live until DosReleaseCopy
// A whole copy held back for the next one (CopyPlan::goesWithNext), the
// name it is to get and whether it may replace an earlier file there (a
// file may be guarded meanwhile: DOS's probe of a directory, while the
// installer compares its format file's places).
bool g_held = false;
bool g_heldReplaces = false;
Str g_heldPath;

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
// error a create would give. A look that fails otherwise than by finding
// nothing is a fatal file error: the file may well be there.
uint16_t CheckReplaceable(const Str& dest, bool& exists) {
    uint8_t attr = 0;
    uint16_t err = DosGetAttr(dest, attr);
    if (err && !NoSuchEntry(err)) FatalFileError(err);
    exists = err == DOS_OK;
    const uint8_t refused = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_VOLUME;
    if (exists && (attr & refused)) return DOS_ACCESS_DENIED;
    return DOS_OK;
}

// The held copy gets its name, right after the one it waited for.
void PublishHeld() {
    bool exists = false;
    if (g_heldReplaces) MustDos(CheckReplaceable(g_heldPath, exists));
    MustDos(TargetPublishHeld(g_heldPath, g_heldReplaces && exists));
    g_held = false;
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
    if (plan.dateTime) MustDos(DosSetFileTime(out, *plan.dateTime));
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
    if (plan.goesWithNext) {
        MustDos(TargetHoldCopy(out));
        g_held = true;
        g_heldReplaces = plan.replaceWhenWhole;
        g_heldPath.set(dest);
    } else {
        // The held copy follows at once. An end in between leaves at
        // most this one without it (a format file without its worksheet,
        // which the next copy of that worksheet clears), never the held
        // one without this.
        MustDos(TargetPublishCopy(out, dest, plan.replaceWhenWhole && exists));
        g_kind = kNothing;
        if (g_held) PublishHeld();
    }
    g_kind = kNothing;
    whole = true;
    return DOS_OK;
}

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
