// The one-line report of a fatal file error, and the services that end
// in one when they fail; shared by every target.
#include "dos.h"
#include "target.h"

static const char* ErrorText(uint16_t code) {
    switch (code) {
    case DOS_FILE_NOT_FOUND: return "file not found";
    case DOS_PATH_NOT_FOUND: return "path not found";
    case DOS_TOO_MANY_OPEN: return "too many open files";
    case DOS_ACCESS_DENIED: return "access denied";
    case DOS_INVALID_HANDLE: return "invalid handle";
    case DOS_INVALID_ACCESS: return "invalid access code";
    case DOS_INVALID_DRIVE: return "invalid drive";
    case DOS_CURRENT_DIRECTORY: return "attempt to remove the current directory";
    case DOS_NOT_SAME_DEVICE: return "not the same device";
    case DOS_NO_MORE_FILES: return "no more files";
    case DOS_WRITE_PROTECTED: return "disk is write-protected";
    case DOS_NOT_READY: return "drive not ready";
    case DOS_WRITE_FAULT: return "write fault";
    case DOS_READ_FAULT: return "read fault";
    case DOS_FILE_EXISTS: return "file exists";
    case DOS_DIRECTORY_FULL: return "directory full";
    case DOS_DISK_FULL: return "disk full";
    default: return "DOS error";
    }
}

namespace {
void ReportText(uint16_t code, const char* text, Str& line) {
    line.set("File error ").addUnsigned(code).add(": ").add(text).add(" - program ended.");
}
}  // namespace

void ScreenFaultText(Str& line) { ReportText(DOS_WRITE_FAULT, "write fault on the screen", line); }

void FatalFileError(uint16_t code) {
    code = TargetRealCause(code);
    // A cut copy must not stay behind under its real name.
    DosDiscardGuardedCopy();
    Str line;
    ReportText(code, ErrorText(code), line);
    if (ConMidLine()) ConPutBytes("\n", 1);  // the report stands on a line of its own
    ConLine(line);
    ProgramExit((uint8_t)code);
}

void MustDos(uint16_t err) {
    if (err) FatalFileError(err);
}

// The search state of every look-up that keeps no entry: in one place,
// DOS's transfer area needs setting again only after another search.
UNCLEARED FindState LookUpState;   // written by DOS, never read

bool DosExists(const Str& path, uint8_t mask, FindState& st) {
    uint16_t err = DosFindFirst(path, mask, st);
    if (err != DOS_OK && !NoSuchEntry(err)) FatalFileError(err);
    return err == DOS_OK;
}

bool DosExists(const Str& path, uint8_t mask) { return DosExists(path, mask, LookUpState); }
