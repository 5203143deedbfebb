// The copy under way, on Linux: remembered so that an end of the program
// in the middle of it deletes the cut file.
#include "dos.h"

namespace {
bool g_guarded = false;
FileHandle g_handle = 0;
Str g_path;
}  // namespace

void DosGuardCopy(FileHandle h, const Str& path) {
    g_guarded = true;
    g_handle = h;
    g_path.set(path);
}

void DosReleaseCopy() { g_guarded = false; }

void DosDiscardGuardedCopy() {
    if (!g_guarded) return;
    g_guarded = false;
    (void)DosClose(g_handle);
    (void)DosDelete(g_path);
}
