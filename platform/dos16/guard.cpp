// The copy under way: written under a name of the programs' own until it
// is whole, then named, or deleted when the run is cut short.
#include "dos.h"
#include "dos16.h"
#include "target.h"

// The name a copy is written under until it is whole: one of the programs'
// own, which no user file has, so that a copy cut by a power cut is known
// by it and the next copy into that directory takes it over.
const char kCopyName[] = "VARNCOPY.$$$";

namespace {

bool g_copyMade = false;   // the temporary file exists
bool g_copyOpen = false;   // and is open through g_copyHandle
FileHandle g_copyHandle = 0;
Str g_copyTemp;
}  // namespace

uint16_t TargetCreateCopy(const Str& dest, FileHandle& h) {
    // The name the copy is to get is refused now, as a create of it would
    // be, not once the copy is written.
    if (NewNameRefused(dest)) return DOS_PATH_NOT_FOUND;
    // The temporary name in the destination's directory: what comes
    // before its last name.
    uint8_t end = dest.length();
    while (end > 0 && dest.at((uint8_t)(end - 1)) != '\\' && dest.at((uint8_t)(end - 1)) != '/' &&
           dest.at((uint8_t)(end - 1)) != ':')
        --end;
    g_copyTemp.set(dest).cut(end).add(kCopyName);
    // A create over the file a cut copy left truncates it: it is taken over.
    uint16_t err = DosCreate(g_copyTemp, h);
    if (err) return err;
    g_copyHandle = h;
    g_copyMade = g_copyOpen = true;
    return DOS_OK;
}

uint16_t TargetPublishCopy(FileHandle h, const Str& dest, bool replace, bool) {
    // DOS sets the date at the close, and a file is renamed closed.
    if (g_copyOpen) {
        g_copyOpen = false;
        uint16_t err = DosClose(h);
        if (err) return err;
    }
    if (replace) {
        uint16_t err = DosDelete(dest);
        if (err && err != DOS_FILE_NOT_FOUND) return err;
    }
    uint16_t err = DosRename(g_copyTemp, dest);
    if (err) return err;
    g_copyMade = false;
    return DOS_OK;
}

uint16_t TargetDiscardCopy(Str& left) {
    if (!g_copyMade) return DOS_OK;
    if (g_copyOpen) {
        g_copyOpen = false;
        (void)DosClose(g_copyHandle);
    }
    uint16_t err = DosDelete(g_copyTemp);
    if (err && err != DOS_FILE_NOT_FOUND) {
        left.set(g_copyTemp);
        return err;
    }
    g_copyMade = false;
    return DOS_OK;
}

// Ctrl-C acts only inside the program's DOS calls and console checks,
// which the shared guard never is in while it changes its state.
void TargetWatch(FileHandle, const Str&) {}
void TargetUnwatch() {}
