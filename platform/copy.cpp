// The one way both programs copy a file; shared by every target over the
// hooks of target.h, which make, name and delete the copy as the target
// can, and guarded meanwhile by guard.cpp.
//
// A copy is whole or absent under its real name: it is written under a
// temporary name and named only once complete, so neither a fatal error
// nor a power cut leaves a cut file that passes for the whole one.
#include "dos.h"
#include "guard.h"
#include "target.h"

namespace {

// Kept outside the stack: the DOS build has a small one. Only the bytes a
// read has just put there are written out.
UNCLEARED uint8_t g_buffer[DOS_BLOCK];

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

// What naming a copy does with an earlier file of its name: it goes only
// where the copy was to replace it and it is there.
Earlier EarlierFile(bool replaces, bool exists) { return replaces && exists ? Earlier::Replaced : Earlier::Kept; }

// The held copy, if any, gets its name, right after the one it waited
// for.
void PublishHeld() {
    bool replaces = false, exists = false;
    const Str* path = HeldCopy(replaces);
    if (!path) return;
    if (replaces) MustDos(CheckReplaceable(*path, exists));
    MustDos(TargetPublishHeld(*path, EarlierFile(replaces, exists)));
    ForgetHeldCopy();
}

}  // namespace

uint16_t DosCopyFile(FileHandle in, const Str& dest, const CopyPlan& plan, bool& whole) {
    whole = false;
    bool exists = false;
    uint16_t err = plan.nameFree ? DOS_OK : CheckReplaceable(dest, exists);
    // The earlier file goes where a create over it would have emptied it,
    // so a full disk has the same room for the copy.
    if (!err && exists && !plan.replaceWhenWhole) err = DosDelete(dest);
    FileHandle out = 0;
    if (!err) err = TargetCreateCopy(dest, out);
    if (err) {
        (void)DosClose(in);
        return err;
    }
    GuardCopyBeingWritten();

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
        ForgetCopyBeingWritten();
        return DOS_OK;
    }
    if (plan.replaceWhenWhole) {
        MustDos(CheckReplaceable(dest, exists));
    }
    if (plan.goesWithNext) {
        MustDos(TargetHoldCopy(out));
        GuardHeldCopy(dest, plan.replaceWhenWhole);
    } else {
        // The held copy follows at once. An end in between leaves at
        // most this one without it (a format file without its worksheet,
        // which the next copy of that worksheet clears), never the held
        // one without this.
        MustDos(TargetPublishCopy(out, dest, EarlierFile(plan.replaceWhenWhole, exists)));
        ForgetCopyBeingWritten();
        PublishHeld();
    }
    ForgetCopyBeingWritten();
    whole = true;
    return DOS_OK;
}
