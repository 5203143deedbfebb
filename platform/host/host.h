// Linux side of the platform layer: set-up of a run, the ending signals,
// and the DOS rules the layer applies (exposed for tests).
#ifndef VARNEL_PLATFORM_HOST_H
#define VARNEL_PLATFORM_HOST_H

#include <stdint.h>
#include <string>
#include <vector>

#include "dos.h"

// Prepares a run: the drive table (the text of VARNEL_DRIVES, or null or
// empty for "drive C is hostCwd"), the current drive and directory from
// hostCwd, and the command tail from the words. Forgets every earlier run
// (open files, searches, verify flag, free-space overrides). False, with a
// one-line message in error, when the drive table is malformed or the
// words, joined with blanks, take more than the 126 characters of a DOS
// command tail.
bool HostInit(const char* drivesEnv, const std::string& hostCwd,
              const std::vector<std::string>& words, std::string& error);
// Closes whatever the run left open.
void HostShutdown();

// Tests (these three are in the test build of the layer only,
// platform/host/testbuild.cpp, which the test binaries link): make
// DosFreeSpace report a given figure for a drive (1 = A).
void HostOverrideFreeSpace(uint8_t drive, int32_t bytes);

// Tests: a disk that fails outright, from now until HostFault::None is
// asked for (runs started meanwhile included). Write: every
// write of file data that reaches past afterBytes of its file fails (a
// write fault); Read: every read that reaches past afterBytes (a read
// fault); Close: every close of a file open for writing fails; Search:
// every reading of a directory by a search after the first afterBytes
// fails (a read fault, EIO); Listing: after the first afterBytes
// directories listed whole, the listing of the next fails partway, after
// its first block of entries (EIO); SetTime: every setting of an open
// file's date and time fails (EIO); KillBetweenNames: the program is
// killed (SIGKILL) at the moment a held copy is to get its name, the copy
// before it named already.
enum class HostFault { None, Write, Read, Close, Search, Listing, SetTime, KillBetweenNames };
void HostInjectFault(HostFault fault, int64_t afterBytes = 0);
// Tests: every status look at an entry whose host path ends in suffix
// fails with the errno error, after the first `after` looks; an empty
// suffix ends it.
void HostFailLooksAt(const std::string& suffix, int error, int64_t after = 0);

// Tests: copies, and a hard-linked name's own file, are made as on a file
// system without unnamed files (O_TMPFILE), under their helper dot name,
// until told otherwise.
void HostNamedCopiesOnly(bool on);

// The console is about to wait for a key, a line or a pause: a disk may be
// changed meanwhile, so nothing of a drive stays open, and each drive's
// directory is looked for again by its path when it is used next (between
// waits the layer keeps it open).
void HostAfterWait();

// The host descriptor behind a DOS handle, or -1.
int HostDescriptorOf(FileHandle h);

// The ending signals (signals.cpp): Ctrl-C, the end of the session, a
// request to end, a fault. One handler takes them all: it runs the step
// each room has registered, in this order, then the signal does what it
// would have done. A step is async-signal-safe; sig is the signal, or 0
// where a step is run by itself.
enum class EndingStep {
    // The copy under way and a whole copy held for naming after it (see
    // DosCopyFile) where they have names, and a file of DosGuardCopy, are
    // removed (guard.cpp).
    DiscardCopies,
    // The screen output gathered so far goes out, then, for SIGINT, "^C"
    // on a line of its own as DOS shows it, unless the terminal has shown
    // it itself; the terminal is put back (console.cpp).
    Screen,
    Count
};
void OnEnding(EndingStep step, void (*run)(int sig));
// Hooks each of these signals for the handler, once, unless it is
// ignored.
void HookEndingSignals(const int* signals, size_t n);
// Runs every step, or one, as the handler does (for an end that is not a
// signal: a screen that is gone).
void RunEndingSteps(int sig);
void RunEndingStep(EndingStep step);

// The host directory a DOS path resolves to (for tests and diagnostics);
// empty when it does not resolve.
std::string HostPathOf(const char* dosPath);

namespace dosrules {
// Whether a host file name is a valid 8.3 name (case ignored).
bool IsValidName(const std::string& name);
// The same check on a C string, and for a valid name, when they are given,
// its upper-case form (13 bytes) and the length of its base name, in one
// pass.
bool CheckName(const char* name, char* upper, uint8_t* baseLength);
// A name component as DOS stores it: upper case, base cut to 8 and
// extension to 3 characters. Empty when it holds characters DOS refuses.
std::string NormaliseName(const std::string& name);
// The 11-character 8+3 form of a pattern or name ("*" fills its part with
// "?", longer parts are cut); ExpandInto writes it into out (no zero).
std::string Expand(const std::string& name);
void ExpandInto(const std::string& name, char (&out)[11]);
// A wildcard pattern in its 8+3 form, and whether a part of it matches
// anything.
struct Pattern {
    char form[11];
    bool anyBase, anyExtension;
};
void MakePattern(const std::string& text, Pattern& out);
// Whether a DOS name matches a pattern as DOS matches it: the name is in
// capitals, a base of baseLength (at most 8) and at most a dot and 3
// more, as CheckName gives it, or "." or "..". It is compared in its 8+3
// form without building it: the places it leaves empty are blanks.
bool Matches(const Pattern& pattern, const char* name, uint8_t baseLength);
// The same for a pattern and a name as typed (case ignored, parts longer
// than 8 and 3 cut).
bool Matches(const std::string& pattern, const std::string& name);
// Whether an entry with these attributes is found by a search mask.
bool MaskAdmits(uint8_t mask, uint8_t attr);
// Packed DOS date (high 16 bits) and time from host seconds, local time,
// clamped to 1980..2107; and back.
uint32_t PackTime(int64_t seconds);
int64_t UnpackTime(uint32_t dateTime);
}  // namespace dosrules

#endif
