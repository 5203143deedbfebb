// The front end of VARNHLP: start-up, the command word, the request
// fields, the checks before a copy, move, duplicate or rename and the
// report of what they found missing, dispatch, and the closing; with the
// completion file and the drive check.
#include "common.h"
#include "varnhlp.h"

// The request's texts are emptied by ResetRequest, the first step of a
// run, before anything reads them: the start need not clear them too.
UNCLEARED Str CommandWord;
UNCLEARED Str SourceDir;
UNCLEARED Str DestDir;
UNCLEARED Str FileName;
UNCLEARED Str FileType;
UNCLEARED Str NewName;
int16_t SourceError;
int16_t DestDirError;
int16_t DestFileError;
char ReplaceAnswer;
uint8_t SameDirectories;

namespace {

const char kCompleted[] = " procedure completed successfully";
const char kReturning[] = "Returning to 1-2-3.....";

void ResetRequest() {
    CommandWord.clear();
    SourceDir.clear();
    DestDir.clear();
    FileName.clear();
    FileType.clear();
    NewName.clear();
    SourceError = 0;
    DestDirError = 0;
    DestFileError = 0;
    ReplaceAnswer = 0;
    SameDirectories = kDirectoriesNotAsked;
}

// ------------------------------------------------------ completion file

// The completion file's name made of argument 3 in name; false when it is
// empty (a bare ".OK" in the current directory would name nobody's result).
bool AsCompletionName(Str& name) {
    if (name.empty()) return false;
    name.add(".OK");
    return true;
}

bool CompletionName(Str& name) {
    DosArg(3, name);
    return AsCompletionName(name);
}

}  // namespace

void WriteCompletionFile() {
    Str name;
    if (!CompletionName(name)) return;
    TextFile f;
    TextCreate(f, name);
    // The macro reads only whether the file exists: one cut short by a
    // full disk would report success, so a failed write takes it away.
    DosGuardCopy(f.handle, name);
    // The line and its end built whole in place: one write. A command
    // word is short; the line is held to a string's capacity all the same.
    char line[Str::Capacity + sizeof kCompleted + 2];
    char* p = PutBytes(line, CommandWord.c_str(), CommandWord.length());
    p = PutBytes(PutBytes(p, kCompleted, sizeof kCompleted - 1), "\r\n", 2);
    uint16_t n = (uint16_t)(p - line);
    if (n > Str::Capacity) n = Str::Capacity;
    TextWriteBytes(f, line, n);
    TextClose(f);
    DosReleaseCopy();
}

namespace {

// Every argument from 3 (the result files) to the last that the command
// takes as a file or directory name reaches DOS as a name, where a
// wildcard would stand for files nobody named: one is refused before
// anything is touched. FINDFILES' and COPYDIR's file types (arguments 5
// and 6) are search patterns, and lie beyond the last.
void RefuseWildcard(const Str& arg) {
    if (!HasWildcards(arg)) return;
    ConLine(arg, " is not a valid name: * and ? are not allowed.");
    ConEndLine();
    EndAfterKey("Press enter to exit.");
}

// The arguments from first to last (3 is looked at before the others).
void RefuseWildcards(uint8_t first, uint8_t last) {
    Str arg;
    for (uint8_t n = first; n <= last; ++n) {
        DosArg(n, arg);
        RefuseWildcard(arg);
    }
}

// prefix is argument 3; it is the completion file's name while it is
// looked for, and is given back as it was.
void RemoveStaleCompletionFile(Str& prefix) {
    RefuseWildcard(prefix);  // a wildcard there would reach the deletion below
    if (!AsCompletionName(prefix)) return;
    if (DosExists(prefix, MASK_ANY_ENTRY)) MustDos(DeleteAnyFile(prefix));
    prefix.cut(prefix.length() - 3);
}

// --------------------------------------------------------- drive check

void CheckDrive(const Str& path) {
    for (;;) {
        // An empty path names no drive: the current drive is tested.
        uint8_t drive = path.empty() ? DosGetDrive() : DriveNumber(path.first());
        if (DosFreeSpace(drive) != -1) return;
        ConLine("Disk ", path, " could not be accessed.");
        ConLine("Press enter to chk disk again or type \"E\" to EXIT.");
        if (AskKey() == 'E') ProgramExit(0);
    }
}

// ------------------------------------------------------------- dispatch

void ApplyNoType(uint8_t arg) {
    DosArg(arg, FileType);
    if (FileType.equals("NOTYPE")) FileType.clear();
}

void SearchSourceAndDestDir() {
    Str path;
    FilePath(path, SourceDir, FileName, FileType);
    SourceError = (int16_t)FindError(path, MASK_PLAIN_FILES);
    DestDirError = DestDir.length() > 3 ? (int16_t)FindError(DestDir, MASK_DIRECTORIES) : 0;
}

void AskReplace() {
    ReplaceAnswer = AskYesNo([] {
        ConLine("A file by the same name (", FileName, '.', FileType, ") already exists in the");
        ConLine("destination directory (", DestDir, ").");
        ConLine("Do you wish to replace it (Y/N)?");
    });
}

// The end of one section of the not-found report, after its line: the
// command's own line if it has one, and a key.
void EndNotFoundSection(const char* commandLine) {
    ConEndLine();
    if (commandLine) ConLine(commandLine);
    ConEndLine();
    WaitKeyAfter("Press enter to continue.");
}

// The missing source file or destination directory of a COPY, MOVE, DUPL
// or RENAME, one section each, after a key each.
void ReportNotFound() {
    if (SourceError != DOS_OK) {
        const char* said = 0;
        if (CommandWord.equals("COPY")) said = "No file copied";
        else if (CommandWord.equals("MOVE")) said = "No file moved";
        else if (CommandWord.equals("RENAME")) said = "No file renamed";
        ConLine(FileName, '.', FileType, " not found in directory ", SourceDir);
        EndNotFoundSection(said);
    }
    if (DestDirError != DOS_OK) {
        const char* said = 0;
        if (CommandWord.equals("COPY")) said = "No file copied.";
        else if (CommandWord.equals("MOVE")) said = "No file moved.";
        ConLine("Directory ", DestDir, " not found.");
        EndNotFoundSection(said);
    }
}

void CopyOrMove() {
    DosArg(4, SourceDir);
    DosArg(5, DestDir);
    DosArg(6, FileName);
    ApplyNoType(7);
    CheckDrive(DestDir);
    SearchSourceAndDestDir();
    ReplaceAnswer = 'x';
    Str path;
    FilePath(path, DestDir, FileName, FileType);
    DestFileError = (int16_t)FindError(path, MASK_PLAIN_FILES);
    if (DestFileError == DOS_OK) AskReplace();
    if (ReplaceAnswer == 'x') ReplaceAnswer = 'Y';
    if (ReplaceAnswer == 'Y') {
        if (SourceError == DOS_OK && DestDirError == DOS_OK) TransferWorksheet(CommandWord);
        else ReportNotFound();
        return;
    }
    ConLine("No file copied or moved.");
    ConEndLine();
    EndAfterKey("Press enter to exit.");
}

void Duplicate() {
    DosArg(4, SourceDir);
    DosArg(4, DestDir);
    DosArg(5, FileName);
    ApplyNoType(7);
    CheckDrive(DestDir);
    SearchSourceAndDestDir();
    if (SourceError == DOS_OK && DestDirError == DOS_OK) TransferWorksheet(CommandWord);
    else ReportNotFound();
}

void Rename() {
    DosArg(4, SourceDir);
    DosArg(5, FileName);
    DosArg(6, NewName);
    DosArg(7, FileType);
    Str path;
    FilePath(path, SourceDir, FileName, FileType);
    SourceError = (int16_t)FindError(path, MASK_PLAIN_FILES);
    DestDirError = 0;
    if (SourceError == DOS_OK) RenameWorksheet();
    else ReportNotFound();
}

void SetCommandWord() {
    DosArg(2, CommandWord);
    if (CommandWord.equals("F")) CommandWord.set("FINDFILES");
    else if (CommandWord.equals("C")) CommandWord.set("COPY");
    else if (CommandWord.equals("M")) CommandWord.set("MOVE");
    else if (CommandWord.equals("D")) CommandWord.set("COPYDIR");
}

// The first argument after the result files' name (argument 3), which
// RemoveStaleCompletionFile has looked at already.
const uint8_t kAfterResultName = 4;
// The last argument each command takes as a name. FINDFILES, DELDIR and
// NEWDIR take just the directory, argument 4, which the caller has.
const uint8_t kTwoDirectories = 5;   // COPYDIR: the source and destination
const uint8_t kWorksheetNames = 7;   // COPY, MOVE, DUPL, RENAME: up to the type

void Dispatch(const Str& directory) {
    if (CommandWord.equals("FINDFILES")) {
        RefuseWildcard(directory);
        FindFiles();
    } else if (CommandWord.equals("COPY") || CommandWord.equals("MOVE")) {
        RefuseWildcards(kAfterResultName, kWorksheetNames);
        CopyOrMove();
    } else if (CommandWord.equals("DUPL")) {
        RefuseWildcards(kAfterResultName, kWorksheetNames);
        Duplicate();
    } else if (CommandWord.equals("RENAME")) {
        RefuseWildcards(kAfterResultName, kWorksheetNames);
        Rename();
    } else if (CommandWord.equals("DELDIR")) {
        RefuseWildcard(directory);
        DeleteDirectory();
    } else if (CommandWord.equals("COPYDIR")) {
        RefuseWildcards(kAfterResultName, kTwoDirectories);
        DosArg(4, SourceDir);
        DosArg(5, DestDir);
        CheckDrive(DestDir);
        CopyDirectory();
    } else if (CommandWord.equals("NEWDIR")) {
        RefuseWildcard(directory);
        NewDirectory();
    }
}

void Close(uint16_t pause) {
    ConEndLine();
    ConLine(kReturning);
    ConPause(pause);
    ProgramExit(0);
}

}  // namespace

void VarnhlpMain() {
    ResetRequest();
    ConClear();
    DosSetVerify(true);
    ConLine("Release 1.0 of VARNHLP.EXE");
    Str arg;
    DosArg(1, arg);
    if (arg.empty()) ProgramExit(0);
    ConEndLine();
    Str prefix;
    DosArg(3, prefix);
    RemoveStaleCompletionFile(prefix);
    DosArg(4, arg);
    if (arg.empty()) {
        ConEndLine();
        WriteCompletionFile();
        ConLine(kReturning);
        ConPause(3000);
        ProgramExit(0);
    }
    CheckDrive(prefix);
    // A directory on the prefix's drive is on a drive found ready just now.
    if (prefix.empty() || arg.first() != prefix.first()) CheckDrive(arg);
    SetCommandWord();
    Dispatch(arg);
    Close(2000);
}
