// Small services shared by the VARNHLP commands.
#ifndef VARNEL_SUPPORT_COMMON_H
#define VARNEL_SUPPORT_COMMON_H

#include "dos.h"

// ---------------------------------------------------------- searches
// The DOS error code of a find-first on one path, for the request fields
// that keep it (SourceError and the like): DOS_OK when an entry was
// found, else one that says it is not there (NoSuchEntry). Any other
// failure is a fatal file error, as in DosExists, the presence test.
uint16_t FindError(const Str& path, uint8_t mask);

// Whether a find-first or find-next loop goes on after a search that gave
// err: true for an entry. "No more files" and "not found" end it; any
// other failure (a read fault, a drive gone, a directory that cannot be
// read) is a fatal file error: the rest of the listing would go missing
// unseen, and a list, a deletion or a copy would pass for complete.
// The test of an entry found stays in the loop, once per entry; the rest
// is SearchEnded's: false for the end of the entries, else the fatal end.
bool SearchEnded(uint16_t err);
inline __attribute__((always_inline)) bool SearchGoesOn(uint16_t err) { return err == DOS_OK || SearchEnded(err); }

// Deletes a file whatever its attributes: they are set to 32 first
// (archive only, which clears read-only, hidden and system), and put back
// when the deletion then fails, so a file that stays keeps its
// protection. The DOS error of the deletion.
uint16_t DeleteAnyFile(const Str& path);
// The same for a file whose attributes a search has just given: they are
// not read again, and a file that neither read-only, hidden nor system
// protects is deleted in one call.
uint16_t DeleteFoundFile(const Str& path, uint8_t attr);

// ------------------------------------------------------ names and drives
// dir, "\" (PathIn: none after a root typed as A:\), name, "." and ext: a
// file's path as the commands build it. An empty extension still gets
// its dot.
void FilePath(Str& path, const Str& dir, const Str& name, const Str& ext);
void FilePath(Str& path, const Str& dir, const Str& name, const char* ext);

// Makes a directory current (a leading drive letter and colon also makes
// that drive current). A dir that does not begin with its drive and root
// (C:DATA, DATA, ..\DATA) is replaced by the full path it names, so that
// every later path built from it means the same directory whatever is
// current by then; a bare drive stays as it is, for its root. A current
// directory that DOS cannot tell in full is refused like a missing one.
// False, with dir as it was, when the directory cannot be made current.
bool EnterDirectory(Str& dir);

// a-z become A-Z; every other character stays.
char UpperChar(char c);

// ------------------------------------------------------------ text files
// A text file written line by line; every failure is a fatal file error,
// and a write that stops short (a full disk) is fatal with code 101.
struct TextFile {
    FileHandle handle;
};
void TextCreate(TextFile& f, const Str& path);
void TextWriteBytes(TextFile& f, const char* data, uint16_t n);  // raw bytes
void TextWriteLine(TextFile& f, const Str& line);  // the line, then CR LF
void TextClose(TextFile& f);

// ------------------------------------------------------------------ keys
// Waits for any key, read without echo.
void WaitKey();
// Writes the line (a request to press enter) and waits for any key.
void WaitKeyAfter(const char* line);
// The handled end of a run that could not do its work: the line (a
// request to press enter), a wait for any key, and the end of the program
// with exit code 0, without the completion file and the closing lines.
// EndAfterKey() is the same once that line is written.
[[noreturn]] void EndAfterKey(const char* line);
[[noreturn]] void EndAfterKey();

// Reads one key without echo, upper-cases it and writes it back on a line
// of its own.
char AskKey();

// A Y/N question: writeQuestion() writes all of its lines, then one key is
// asked for; any key but Y or N asks the whole question again. Y or N.
template <typename WriteQuestion>
char AskYesNo(WriteQuestion writeQuestion) {
    char answer;
    do {
        writeQuestion();
        answer = AskKey();
    } while (answer != 'Y' && answer != 'N');
    return answer;
}

#endif
