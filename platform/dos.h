// The services both programs use: DOS file and directory services, the
// command tail, the text console and the end of the program.
//
// One implementation per target is chosen at link time (platform/host for
// Linux). Program code calls nothing else. Every service that can fail
// returns a DOS error code: 0 for success, otherwise the number DOS gives.
#ifndef VARNEL_PLATFORM_DOS_H
#define VARNEL_PLATFORM_DOS_H

#include <stdint.h>
#include "str.h"

// ---------------------------------------------------------------- errors
const uint16_t DOS_OK = 0;
const uint16_t DOS_FILE_NOT_FOUND = 2;
const uint16_t DOS_PATH_NOT_FOUND = 3;
const uint16_t DOS_TOO_MANY_OPEN = 4;
const uint16_t DOS_ACCESS_DENIED = 5;
const uint16_t DOS_INVALID_HANDLE = 6;
const uint16_t DOS_INVALID_ACCESS = 12;
const uint16_t DOS_INVALID_DRIVE = 15;
const uint16_t DOS_CURRENT_DIRECTORY = 16;
const uint16_t DOS_NOT_SAME_DEVICE = 17;
const uint16_t DOS_NO_MORE_FILES = 18;
const uint16_t DOS_WRITE_PROTECTED = 19;
const uint16_t DOS_NOT_READY = 21;
const uint16_t DOS_WRITE_FAULT = 29;
const uint16_t DOS_READ_FAULT = 30;
const uint16_t DOS_FILE_EXISTS = 80;
// A file that cannot be created because its directory has no room for
// another entry (a full root directory): DOS's "cannot make directory
// entry".
const uint16_t DOS_DIRECTORY_FULL = 82;
// The programs' own number for a text-file write that stopped short
// because the disk is full.
const uint16_t DOS_DISK_FULL = 101;

// Whether a search or status call's error says only that the entry is not
// there: the file (2), a directory of the path (3), or any match (18). Any
// other failure (a read fault, a drive gone, access refused) says nothing
// of whether it is there, so it must never be taken for an absence.
inline bool NoSuchEntry(uint16_t err) {
    return err == DOS_FILE_NOT_FOUND || err == DOS_PATH_NOT_FOUND || err == DOS_NO_MORE_FILES;
}

// ------------------------------------------------------------ attributes
const uint8_t ATTR_READONLY = 1;
const uint8_t ATTR_HIDDEN = 2;
const uint8_t ATTR_SYSTEM = 4;
const uint8_t ATTR_VOLUME = 8;
const uint8_t ATTR_DIRECTORY = 16;
const uint8_t ATTR_ARCHIVE = 32;

// Masks of a directory search: an entry is found when each of its hidden,
// system, volume and directory bits is also in the mask.
const uint8_t MASK_ANY_ENTRY = 63;        // every entry
const uint8_t MASK_ALL_BUT_VOLUMES = 55;  // every file and directory, no volume label
const uint8_t MASK_FILES_AND_HIDDEN = 35; // ordinary, read-only and hidden files
const uint8_t MASK_PLAIN_FILES = 32;      // ordinary and read-only files only
const uint8_t MASK_DIRECTORIES = 16;      // directories (and ordinary files)

// ------------------------------------------------------ paths and drives
// The longest path DOS takes, a search pattern included; a longer one is
// cut or refused, so the programs never build one.
const uint8_t DOS_MAX_PATH = 79;

// Sets path to dir and the one backslash a name in it is joined with,
// and returns it for the name: PathIn(path, dir).add(name). A dir that
// ends in a separator already (a root typed as A:\) gets no second one:
// MS-DOS refuses a path whose root is followed by another separator
// (A:\\NAME), where other DOSes read it as A:\NAME. A bare drive (A:)
// gets its backslash and so names its root. Every path to an entry of a
// directory the user named is built here.
Str& PathIn(Str& path, const Str& dir);
// Sets dir to the directory of a path as the path gives it: what comes
// before its last name, the last backslash, slash or colon included
// (empty for a bare name), so that dir.add(name) names a file beside it.
Str& DirectoryOf(Str& dir, const Str& path);
// Whether a text holds a wildcard, * or ?: in a name or a directory, one
// would let a DOS that matches it there (DOSBox's FAT driver opens,
// deletes and changes into the first match) work on files nobody named.
bool HasWildcards(const Str& text);

// The drive number of the services that take one: 0 is the current
// drive, 1 is A.
const uint8_t DRIVE_CURRENT = 0;
// The drive number of a drive letter, A to Z. Any other character gives
// a number no drive has, never DRIVE_CURRENT.
inline uint8_t DriveNumber(char letter) {
    const uint8_t kNoDrive = 0xFF;
    return (letter >= 'A' && letter <= 'Z') ? (uint8_t)(letter - 'A' + 1) : kNoDrive;
}

// The block in which the programs read and write a file: a copy goes
// through one buffer of this size, and a list file goes out in blocks of
// it.
const uint16_t DOS_BLOCK = 2048;

// A static buffer that the DOS programs' start does not clear, unlike
// every other static, which starts as zero: the clearing is paid for at
// every start. Only for a buffer that is always written before it is
// read (each one says how); elsewhere it is cleared as any static is.
#define UNCLEARED __attribute__((section(".bss.uncleared")))

// ------------------------------------------------------- directory search
// The state of one find-first/find-next search and its current entry.
// Laid out as the DOS disk transfer area; each search has its own, so
// nested searches do not disturb one another. DOS has no "end search": a
// search that is no longer wanted is simply not used again.
#pragma pack(push, 1)
struct FindState {
    uint8_t reserved[21];  // owned by the platform layer
    uint8_t attr;          // attribute byte of the entry
    uint16_t time;         // packed DOS time: hour<<11 | minute<<5 | seconds/2
    uint16_t date;         // packed DOS date: (year-1980)<<9 | month<<5 | day
    uint32_t size;         // size in bytes
    char name[13];         // 8.3 name, upper case, zero-terminated

    // Date in the high 16 bits, time in the low 16 bits.
    uint32_t dateTime() const { return ((uint32_t)date << 16) | time; }
};
#pragma pack(pop)

// Finds the first entry matching a path whose last part may hold the
// wildcards * and ?, with an attribute mask (see ATTR_*: an entry is found
// when each of its hidden, system, volume and directory bits is also in
// the mask). 0 and the entry in st, or DOS_NO_MORE_FILES (18) when nothing
// matches, DOS_PATH_NOT_FOUND (3) when the directory does not exist.
uint16_t DosFindFirst(const Str& pattern, uint8_t mask, FindState& st);
// The next entry of the search in st; 18 when there is none left.
uint16_t DosFindNext(FindState& st);
// The bytes of every entry that DosFindFirst and DosFindNext would find,
// added up in one call: the sum stops at the largest signed 32-bit
// figure (2,147,483,647) instead of wrapping. The error that ended the
// search, as the last of those calls gives it: 18 after the last entry
// (2 or 3 when nothing or no such directory was there), or the failure
// that cut it short.
const uint32_t DOS_MOST_BYTES = 2147483647;
uint16_t DosFindSizes(const Str& pattern, uint8_t mask, uint32_t& sum);

// Whether a find-first of path with mask finds an entry (the entry then in
// st; the form without st keeps it in a look-up state of its own). Only an
// answer that says the entry is not there (NoSuchEntry) is an absence.
// Any other failure (a read fault, a drive gone, access refused) is a
// fatal file error: it says nothing of whether the entry is there, and
// taking it for an absence would copy a worksheet without its format
// file, or a user's file over the user's own.
bool DosExists(const Str& path, uint8_t mask, FindState& st);
bool DosExists(const Str& path, uint8_t mask);
// The search state of those look-ups, whose entry nobody reads.
extern FindState LookUpState;

// ------------------------------------------------------------------ files
typedef int16_t FileHandle;

const uint8_t OPEN_READ = 0;
const uint8_t OPEN_WRITE = 1;
const uint8_t OPEN_READWRITE = 2;

// Creates (or truncates) a file with ordinary attributes, open for writing.
uint16_t DosCreate(const Str& path, FileHandle& h);
uint16_t DosOpen(const Str& path, uint8_t mode, FileHandle& h);
// Reads up to n bytes; got < n only at the end of the file.
uint16_t DosRead(FileHandle h, void* buf, uint16_t n, uint16_t& got);
// Writes n bytes. A disk that runs out of room gives 0 and put < n, exactly
// as DOS does; only other failures are errors. n = 0 cuts the file at the
// current position.
uint16_t DosWrite(FileHandle h, const void* buf, uint16_t n, uint16_t& put);
uint16_t DosClose(FileHandle h);
// The packed date and time of an open file (date in the high 16 bits).
uint16_t DosGetFileTime(FileHandle h, uint32_t& dateTime);
// Set after the last write; the value stands when the file is closed.
uint16_t DosSetFileTime(FileHandle h, uint32_t dateTime);

uint16_t DosGetAttr(const Str& path, uint8_t& attr);
uint16_t DosSetAttr(const Str& path, uint8_t attr);
uint16_t DosDelete(const Str& path);
// Never replaces: a target that exists gives DOS_ACCESS_DENIED (5).
uint16_t DosRename(const Str& from, const Str& to);

// Whether two paths name one and the same existing file or directory,
// however they are spelled. An error when either does not exist.
uint16_t DosSameFile(const Str& a, const Str& b, bool& same);
// Whether two files in directories known to be two different directories
// (DosSameFile of the directories said so) are one file under two names:
// a hard link, where the target has them. DOS has none: never, without a
// call. An error or false both mean two files.
uint16_t DosLinkedFiles(const Str& a, const Str& b, bool& same);

// ------------------------------------------------------ a copy of a file
// How DosCopyFile makes one copy.
struct CopyPlan {
    // Written to the screen after every pass of the copy loop, the last
    // one (which reads nothing) included: a progress dot. 0 for none.
    char passMark;
    // The packed date and time the copy gets after its last block; 0
    // leaves it the time of its making.
    const uint32_t* dateTime;
    // When the earlier file of the destination's name goes. False: before
    // the copy is begun, as a create over it would take it (a read-only
    // file or a directory refuses with DOS_ACCESS_DENIED), so the copy has
    // the room it would have had on a full disk. True: only once the copy
    // is whole; a copy that is not whole leaves it as it was.
    bool replaceWhenWhole;
    // A whole copy that goes with the next one (a worksheet while its
    // format file is copied): it is not named yet. It waits, closed, under
    // its temporary name and gets the name dest right after the next copy,
    // which goes into the same directory, has got its own, so that it
    // never stands under its name without the next one beside it. Every
    // end of the program before then deletes it.
    bool goesWithNext;
    // The caller knows that no entry of any kind (a file whatever its
    // attributes, a directory, a volume label) bears dest's name now: a
    // look with every attribute found none, or the file of that name has
    // just been deleted, and nothing made one since. There is then
    // nothing to make way, and it is not looked for. False when in doubt.
    bool nameFree;
};

// The names of the programs' own helper files: a copy is written under
// the first until it is whole (a second copy, written while a first one
// waits for it, under the second). Each is one fixed name per directory,
// so that whatever a cut run left there, the next copy into that
// directory takes it over; DELDIR and COPYDIR remove them unlisted.
extern const char kCopyTempName[13];      // VARNCOPY.$$$
extern const char kNextCopyTempName[13];  // VARNCOP2.$$$
// Whether a directory entry's name is one of them.
bool IsHelperName(const char* name);

// Copies the open file in to the file dest, block by block through one
// 2048-byte buffer, and closes in. The copy is written under a temporary
// name in dest's directory (a name of the programs' own, which the next
// copy into that directory takes over, or no name at all where the target
// can make such a file) and gets the name dest only after its last block,
// its date and its close: whatever stops the program, even a power cut,
// no cut copy ever stands under a real name. While the copy is written,
// every end of the program other than its own completion (a fatal file
// error, Ctrl-C or Ctrl-Break, an ending signal) deletes it. The source is
// never touched.
// 0 when a copy was made: whole is then true when it stands complete under
// dest (or, with goesWithNext, waits whole for the next copy), false when
// the disk ran out of room (it is deleted again; dest is as it was before
// the copy began). Otherwise the DOS error of beginning the copy: nothing
// was made (the earlier file may have gone), in is closed. A read, write,
// close or date-set that fails, a look at dest that fails otherwise than
// by finding nothing, and a copy that cannot be named or deleted, are
// fatal file errors.
uint16_t DosCopyFile(FileHandle in, const Str& dest, const CopyPlan& plan, bool& whole);

// A file being written that must not outlive an unfinished step (DOS's
// own probe file, say): until DosReleaseCopy, every end of the program
// other than the step's own completion closes and deletes it. Guarding
// another file replaces it. path is kept by reference: it must stay as it
// is until DosReleaseCopy.
void DosGuardCopy(FileHandle h, const Str& path);
// The guarded files are complete and closed, or their writer deleted
// them: forget them.
void DosReleaseCopy();
// Deletes every guarded file (the copy being written, a whole copy
// waiting for the next one, the file of DosGuardCopy) and forgets them. A
// file that cannot be deleted is named on the screen, on a line of its
// own, as left incomplete. Called on the way out by the fatal report and by each
// target's interrupt handling.
void DosDiscardGuardedCopy();

// ------------------------------------------------------------ directories
uint16_t DosMkDir(const Str& path);
uint16_t DosRmDir(const Str& path);
// Changes the directory; a leading drive letter and colon also makes that
// drive the current one.
uint16_t DosChDir(const Str& path);
// Current drive, 1 = A.
uint8_t DosGetDrive();
// The current directory of a drive (DRIVE_CURRENT, or 1 = A) as a full
// path such as C:\DATA, or C:\ for a root.
uint16_t DosGetCurDir(uint8_t drive, Str& path);

// ------------------------------------------------------------ the drives
// Free bytes on a drive (1 = A), capped at 2,147,483,647; -1 for a drive
// that does not exist, holds no disk or is not ready. Never prompts.
int32_t DosFreeSpace(uint8_t drive);
void DosSetVerify(bool on);
bool DosGetVerify();

// ------------------------------------------------------- the command tail
// Word n (1-based) of the command tail, split at every character of code
// 32 or below; empty when there is no such word.
void DosArg(uint8_t n, Str& word);

// ----------------------------------------------------------- the console
void ConClear();
void ConWrite(const char* s);
void ConWrite(const Str& s);
void ConWriteChar(char c);
void ConEndLine();
// What was written is on the screen now, before a step that may take long
// or fail on its own (a deletion): a target may gather the screen's text
// and write it only where it must be seen (before a key is read, a pause,
// a line left open, the end).
void ConShowNow();
// Text, then the end of the line (below, with ConLine's pieces).
inline void ConLine(const char* s);
inline void ConLine(const Str& s);

// A line made of a few pieces, written as one line:
//     ConLine("Directory ", path, " not found.");
// A piece is a text, a string, one character, or a number as ConNum(v)
// (signed) or ConUnsigned(v) give it, in decimal without blanks. Nothing
// is cut: a line longer than a string holds goes out whole. Inline: the
// pieces are handed to the target in one call, as a list the caller
// fills in, and each text's length comes from the compiler where it can
// tell it.
template <typename A, typename B, typename... Rest>
inline __attribute__((always_inline)) void ConLine(const A& a, const B& b, const Rest&... rest);

struct ConNumber {
    int32_t value;
    bool isSigned;   // false: value holds the bits of a uint32_t
};
inline ConNumber ConNum(int32_t v) { return ConNumber{v, true}; }
inline ConNumber ConUnsigned(uint32_t v) { return ConNumber{(int32_t)v, false}; }

// One piece of a line: n bytes at p (fewer than 16,384), and what is
// still to be done with them, in the top two bits of nKind.
struct ConSpan {
    const void* p;
    uint16_t nKind;
};
const uint16_t kSpanText = 0;         // text known to hold no line end
const uint16_t kSpanBytes = 0x4000;   // text that may hold one
const uint16_t kSpanName = 0x8000;    // text ending at its zero, within n bytes
const uint16_t kSpanNumber = 0xC000;  // p is a ConNumber
const uint16_t kSpanKind = 0xC000;
// The pieces, in their order, and the end of the line; the target puts
// them together where it writes the screen from.
void ConPieces(const ConSpan* spans, uint8_t count);
// The end of a line of no pieces.
void ConPiecesEnd();

// A text whose length the compiler knows is measured once, when the
// program is built, and so is whether it holds a line end; one in an
// array the compiler sees the size of (an entry's name) is measured
// within it.
inline __attribute__((always_inline)) ConSpan ConSpanOf(const char* s) {
    const uint16_t kSmallArray = 32;
    if (__builtin_constant_p(__builtin_strlen(s))) {
        uint16_t n = (uint16_t)__builtin_strlen(s);
        if (__builtin_constant_p(__builtin_memchr(s, '\n', n) == 0) && __builtin_memchr(s, '\n', n) == 0)
            return ConSpan{s, (uint16_t)(n | kSpanText)};
        return ConSpan{s, (uint16_t)(n | kSpanBytes)};
    }
    if (__builtin_object_size(s, 1) <= kSmallArray) return ConSpan{s, (uint16_t)(__builtin_object_size(s, 1) | kSpanName)};
    return ConSpan{s, (uint16_t)(StrLen(s) | kSpanBytes)};
}
inline __attribute__((always_inline)) ConSpan ConSpanOf(const Str& s) { return ConSpan{s.text, (uint16_t)(s.len | kSpanBytes)}; }
// A character lives, as the line's other arguments do, until the line
// has been put together.
inline __attribute__((always_inline)) ConSpan ConSpanOf(const char& c) {
    return ConSpan{&c, (uint16_t)(c == '\n' ? 1 | kSpanBytes : 1 | kSpanText)};
}
inline __attribute__((always_inline)) ConSpan ConSpanOf(const ConNumber& v) { return ConSpan{&v, kSpanNumber}; }
// A number is no character: it goes through ConNum or ConUnsigned.
ConSpan ConSpanOf(int) = delete;
ConSpan ConSpanOf(unsigned) = delete;
ConSpan ConSpanOf(long) = delete;
ConSpan ConSpanOf(unsigned long) = delete;

template <typename A, typename B, typename... Rest>
inline __attribute__((always_inline)) void ConLine(const A& a, const B& b, const Rest&... rest) {
    const ConSpan spans[] = {ConSpanOf(a), ConSpanOf(b), ConSpanOf(rest)...};
    ConPieces(spans, (uint8_t)(sizeof spans / sizeof spans[0]));
}
inline __attribute__((always_inline)) void ConLine(const char* s) {
    const ConSpan span = ConSpanOf(s);
    ConPieces(&span, 1);
}
inline __attribute__((always_inline)) void ConLine(const Str& s) {
    const ConSpan span = ConSpanOf(s);
    ConPieces(&span, 1);
}
// One key, without echo and without waiting for Enter. Enter gives 13.
char ConReadKey();
// One line with echo, Backspace erasing and Enter ending it (the line end
// is written); at most maxLen characters are taken.
void ConReadLine(Str& line, uint8_t maxLen);
void ConPause(uint16_t milliseconds);

// ---------------------------------------------------------------- the end
// Ends the program with an exit code. Does not return.
[[noreturn]] void ProgramExit(uint8_t code);
// A file operation failed that the program does not handle itself: writes
// a one-line report naming the error number and ends the program with
// that number as its exit code. Does not return.
[[noreturn]] void FatalFileError(uint16_t code);
// A service that the program cannot do without: returns when err is 0,
// and is FatalFileError(err) otherwise.
void MustDos(uint16_t err);

#endif
