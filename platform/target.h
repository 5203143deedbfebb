// What each target supplies to the pieces that every target shares (the
// console wrappers and line editor in console.cpp, the command tail in
// tail.cpp, the name rule in names.cpp), and what those pieces give back
// to a target.
// Program code never includes this header: it sees only dos.h.
#ifndef VARNEL_PLATFORM_TARGET_H
#define VARNEL_PLATFORM_TARGET_H

#include <stdint.h>
#include "dos.h"
#include "str.h"

// ----------------------------------------------- supplied by each program
// The program itself (support/program.cpp, install/program.cpp), which
// the target's start calls once the run is set up.
void ProgramMain();

// ------------------------------------------------ supplied by each target
// Writes n bytes of text to the screen.
void ConPutBytes(const char* p, uint16_t n);
// The same on the way out of the program (a report of what a clean-up
// left): never acting on a Ctrl-C that waits, as the end is under way.
void ConPutReport(const char* p, uint16_t n);
// Whether the screen's last character written is not a line end (a line
// such as a row of progress dots is still open).
bool ConMidLine();
// Whether keys are typed at a keyboard (single keys, echoed as they are
// typed) rather than read from a file or pipe.
bool ConKeysTyped();
// Input from a file or pipe: the next byte, -1 at its end, or
// kInputFault when reading it fails.
const int16_t kInputFault = -2;
int16_t ConInputByte();
// A key typed at the keyboard, without echo; Enter gives 13. At the end of
// the input the target ends the program itself.
char ConTypedKey();

// One keystroke typed at a line prompt.
struct LineKey {
    enum Kind : uint8_t { Ignored, Character, Enter, Erase, Ended };
    Kind kind;
    uint8_t n;       // bytes of the character (kind Character), at most 4
    char bytes[4];
};
void ConTypedLineKey(LineKey& key);

// The input ended while a key ("a key") or a line ("a line") was awaited:
// the one-line report, exit code 1.
[[noreturn]] void ConInputEnded(const char* what);

// The copy being written (DosCopyFile), as each target makes and names it,
// and at most one whole copy held back for naming beside it. The target
// keeps what it needs of both itself.
// A new file for a copy that is to be named dest, open for writing: under a
// temporary name of the programs' own in dest's directory (kCopyTempName,
// or kNextCopyTempName while a copy is held; a file of that name that a cut
// copy left behind, read-only, hidden or an empty directory, is taken
// over), or under no name at all where the target can make one. The name
// dest itself is not touched.
uint16_t TargetCreateCopy(const Str& dest, FileHandle& h);
// Whether an earlier file of the name a finished copy gets goes in the
// same step (or just before it), or is kept and refuses the name.
enum class Earlier : uint8_t { Kept, Replaced };
// The copy is complete: closes it and gives it the name dest. With
// Earlier::Replaced, an earlier file of that name (which the caller has
// found to be replaceable) goes. A failure leaves the copy the one being
// written, for TargetDiscardCopy.
uint16_t TargetPublishCopy(FileHandle h, const Str& dest, Earlier earlier);
// The copy is complete but is to be named only after the next one, which
// goes into the same directory: it is closed and held under its temporary
// name (or none), and an ending signal deletes it. A failure leaves it the
// one being written.
uint16_t TargetHoldCopy(FileHandle h);
// The held copy gets the name dest, as TargetPublishCopy gives one. A
// failure leaves it held.
uint16_t TargetPublishHeld(const Str& dest, Earlier earlier);
// Closes the copy being written (if it is still open) and deletes it. 0
// (also when there is none), or the error of the deletion, with left the
// name the file stays under.
uint16_t TargetDiscardCopy(Str& left);
// The same for the held copy.
uint16_t TargetDiscardHeld(Str& left);
// A file of DosGuardCopy: until TargetUnwatch, an ending signal deletes
// it. Only the Linux target needs this; DOS has no signals.
void TargetWatch(FileHandle h, const Str& path);
void TargetUnwatch();

// The cause of a failed call as the fatal report names it: code itself,
// or the cause the target saw behind DOS's generic answer (a disk that
// is write-protected or not ready, met by the critical-error handler, for
// which DOS then gives 5). Asked before any other call is made.
uint16_t TargetRealCause(uint16_t code);

// ------------------------------------------------- given by the shared part
// DosDiscardGuardedCopy without a word on the screen, for an end because
// the screen itself is gone: true when a file stayed (left, alsoLeft name
// them).
bool DiscardGuardedFiles(Str& left, Str& alsoLeft);

// The next key from a file or pipe: a CR, a LF and a CR LF pair are each
// one Enter (13), so one key file serves every target; -1 at the end,
// kInputFault when reading fails.
int16_t ConPipedKey();
// Forgets a CR just read (a new run starts reading afresh).
void ConResetInput();

// A number piece of a line in decimal, its digits ending at end (room
// for kNumberText characters before it); where it begins.
const uint8_t kNumberText = 11;
char* NumberText(const ConNumber& n, char* end);
// The length of a name piece: up to its zero, at most most bytes.
uint16_t NameLength(const char* s, uint16_t most);

// The report of an input that ended while a key or line was awaited.
void InputEndedText(const char* what, Str& line);
// The report of a screen that can no longer be written (a fatal error 29,
// whose exit code is DOS_WRITE_FAULT); it goes to standard error.
void ScreenFaultText(Str& line);

// The characters DOS refuses in a file or directory name (a dot is
// refused too: where one belongs, between base and extension, the name
// rule below takes it).
bool NameCharRefused(uint8_t c);
// Whether DOS refuses a name of n characters as the last part of a path
// to create or rename to: no base name (empty, or starting with the dot),
// a refused character (wildcards among them) in the base or the extension,
// or a second dot. A base longer than 8 or an extension longer than 3 is
// not refused: DOS cuts it.
bool NameRefused(const char* name, uint16_t n);
// Whether the last part of a search pattern (the text after its last
// backslash or colon) holds a second dot, as "*.*.*" or "*.WK3.BAK" do
// (".." itself, the directory above, does not count):
// no name can match it, and DOS refuses such a search as a path not found
// (3) where a lenient reading would cut it to another pattern.
bool PatternHasSecondDot(const char* pattern, uint16_t n);
// Whether a path ends in a separator (a backslash or a slash) after a
// name, as C:\DATA\ does; a root (C:\, \) does not count. Such a path
// names no entry: DOS refuses it with 3 (path not found) in every service
// but the change of directory, which takes it as the directory before
// the separator (measured on FreeDOS; DOSBox finds nothing there, 18, but
// opens, creates and reads the attributes of the name before it), so
// both layers refuse it with 3 themselves.
bool PathEndsInSeparator(const char* path, uint16_t n);

// The most DOS passes to a program as its command tail.
const uint8_t kTailCapacity = 126;
// The longest tail a program can be sure it got whole. The command
// interpreter cuts a longer command line to what the tail holds, so a
// tail that fills all kTailCapacity characters may have been cut, and its
// last word may name another file or directory: it is refused before
// anything is touched. The tail starts with the blank after the program's
// name, so the words themselves may take one character less.
const uint8_t kLongestWholeTail = kTailCapacity - 1;
const uint8_t kLongestWords = kLongestWholeTail - 1;
// Keeps the command tail (at most kTailCapacity bytes are kept) for DosArg.
void TailSet(const char* text, uint16_t n);

#endif
