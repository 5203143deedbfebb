#include "common.h"

// A look-up that keeps no entry: it shares the platform's search state.
uint16_t FindError(const Str& path, uint8_t mask) {
    uint16_t err = DosFindFirst(path, mask, LookUpState);
    (void)SearchGoesOn(err);
    return err;
}

bool SearchEnded(uint16_t err) {
    if (NoSuchEntry(err)) return false;
    FatalFileError(err);
}

uint16_t DeleteAnyFile(const Str& path) {
    uint8_t attr = ATTR_ARCHIVE;
    if (DosGetAttr(path, attr) == DOS_OK) return DeleteFoundFile(path, attr);
    (void)DosSetAttr(path, ATTR_ARCHIVE);  // a failure shows in the deletion
    return DosDelete(path);
}

uint16_t DeleteFoundFile(const Str& path, uint8_t attr) {
    const uint8_t kProtecting = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM;
    const uint8_t kKept = kProtecting | ATTR_ARCHIVE;
    // Nothing to clear: the archive bit alone never stands in the way.
    if (!(attr & kProtecting)) return DosDelete(path);
    (void)DosSetAttr(path, ATTR_ARCHIVE);  // a failure shows in the deletion
    uint16_t err = DosDelete(path);
    if (err != DOS_OK) (void)DosSetAttr(path, (uint8_t)(attr & kKept));
    return err;
}

void FilePath(Str& path, const Str& dir, const Str& name, const char* ext) {
    PathIn(path, dir).add(name).add('.').add(ext);
}

// The extension's length is known: it is not measured again.
void FilePath(Str& path, const Str& dir, const Str& name, const Str& ext) { PathIn(path, dir).add(name).add('.').add(ext); }

bool EnterDirectory(Str& dir) {
    if (DosChDir(dir) != DOS_OK) return false;
    // A bare drive names its root in every path built from it.
    bool full = dir.at(1) == ':' && (dir.length() == 2 || dir.at(2) == '\\');
    if (full) return true;
    Str resolved;
    if (DosGetCurDir(DRIVE_CURRENT, resolved) != DOS_OK) return false;
    dir.set(resolved);
    return true;
}

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

void TextCreate(TextFile& f, const Str& path) {
    MustDos(DosCreate(path, f.handle));
}

void TextWriteBytes(TextFile& f, const char* data, uint16_t n) {
    uint16_t put = 0;
    MustDos(DosWrite(f.handle, data, n, put));
    // DOS reports a full disk as a short count without an error, so MustDos alone would miss it.
    if (put != n) FatalFileError(DOS_DISK_FULL);
}

namespace {

// The text, without a line end.
void TextWrite(TextFile& f, const Str& text) { TextWriteBytes(f, text.c_str(), text.length()); }

}  // namespace

void TextWriteLine(TextFile& f, const Str& line) {
    Str end;
    // Up to 253 characters leave room for CR LF; in a longer line the append would cut the line
    // end, so it is written separately.
    if (line.length() <= Str::Capacity - 2) {
        end.set(line).add("\r\n");  // one write per line
    } else {
        TextWrite(f, line);
        end.set("\r\n");
    }
    TextWrite(f, end);
}

void TextClose(TextFile& f) {
    MustDos(DosClose(f.handle));
}

void WaitKey() { (void)ConReadKey(); }

void WaitKeyAfter(const char* line) {
    ConLine(line);
    WaitKey();
}

void EndAfterKey(const char* line) {
    ConLine(line);
    EndAfterKey();
}

void EndAfterKey() {
    WaitKey();
    ProgramExit(0);
}

// AskYesNo compares with capitals only and relies on the upper-casing here.
char AskKey() {
    char c = UpperChar(ConReadKey());
    ConWriteChar(c);
    ConEndLine();
    return c;
}
