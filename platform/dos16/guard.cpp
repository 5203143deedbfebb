// The copy under way: written under a name of the programs' own until it
// is whole, then named, or deleted when the run is cut short; and a whole
// copy held under the other such name until the next one is named.
#include "dos.h"
#include "dos16.h"
#include "target.h"

namespace {
// One temporary file: whether it exists and is open, and the character
// that tells its name from the other's (VARNCOPY.$$$ and VARNCOP2.$$$).
struct Slot {
    bool made;
    bool open;
    FileHandle handle;
    char mark;
};
// The copy being written, and the held one.
Slot g_copy, g_held;
// The temporary names share the directory (a held copy's next one goes
// beside it), so one path serves both: Temp puts a slot's mark in it.
// Set by TargetCreateCopy before a slot counts as made, and read only
// for a made one.
UNCLEARED Str g_temp;
const uint8_t kMarkFromEnd = 5;   // the Y of VARNCOPY.$$$

const Str& Temp(const Slot& s) {
    g_temp.text[g_temp.length() - kMarkFromEnd] = s.mark;
    return g_temp;
}

// Closes a temporary file that is still open: DOS sets the date at the
// close, and a file is renamed closed.
uint16_t Close(Slot& s) {
    if (!s.open) return DOS_OK;
    s.open = false;
    return DosClose(s.handle);
}

// Names a closed temporary file dest.
uint16_t Publish(Slot& s, const Str& dest, Earlier earlier) {
    if (earlier == Earlier::Replaced) {
        uint16_t err = DosDelete(dest);
        if (err && err != DOS_FILE_NOT_FOUND) return err;
    }
    uint16_t err = RenameAsBuilt(Temp(s), dest);   // dest was checked at the create
    if (!err) s.made = false;
    return err;
}

uint16_t Discard(Slot& s, Str& left) {
    if (!s.made) return DOS_OK;
    (void)Close(s);
    uint16_t err = DosDelete(Temp(s));
    if (err && err != DOS_FILE_NOT_FOUND) {
        left.set(g_temp);
        return err;
    }
    s.made = false;
    return DOS_OK;
}
}  // namespace

uint16_t TargetCreateCopy(const Str& dest, FileHandle& h) {
    // The name the copy is to get is refused now, as a create of it would
    // be, not once the copy is written: it is checked here only.
    if (NewNameRefused(dest) || EndsInSeparator(dest)) return DOS_PATH_NOT_FOUND;
    // The temporary name in the destination's directory.
    DirectoryOf(g_temp, dest).add(kCopyTempName);
    g_copy.mark = g_held.made ? kNextCopyTempName[7] : kCopyTempName[7];
    // Counted as made before DOS is asked: a Ctrl-C that ends the program
    // in the create itself still has it deleted.
    g_copy.made = true;
    // A create over the file a cut copy left truncates it: it is taken
    // over. One made read-only or hidden since, or an empty directory of
    // that name, is cleared first.
    uint16_t err = CreateAsBuilt(Temp(g_copy), h);
    if (err) {
        // The directory first: its attributes are never touched.
        if (DosRmDir(g_temp) != DOS_OK) (void)DosSetAttr(g_temp, ATTR_ARCHIVE);
        err = CreateAsBuilt(g_temp, h);
    }
    g_copy.made = err == DOS_OK;
    g_copy.handle = h;
    g_copy.open = g_copy.made;
    return err;
}

uint16_t TargetPublishCopy(FileHandle, const Str& dest, Earlier earlier) {
    uint16_t err = Close(g_copy);
    return err ? err : Publish(g_copy, dest, earlier);
}

uint16_t TargetHoldCopy(FileHandle) {
    uint16_t err = Close(g_copy);
    if (err) return err;
    g_held = g_copy;
    g_copy.made = false;
    return DOS_OK;
}

uint16_t TargetPublishHeld(const Str& dest, Earlier earlier) { return Publish(g_held, dest, earlier); }

uint16_t TargetDiscardCopy(Str& left) { return Discard(g_copy, left); }
uint16_t TargetDiscardHeld(Str& left) { return Discard(g_held, left); }

// Ctrl-C acts only inside the program's DOS calls and console checks,
// which the shared guard never is in while it changes its state.
void TargetWatch(FileHandle, const Str&) {}
void TargetUnwatch() {}
