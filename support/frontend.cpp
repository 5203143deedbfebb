// The front end of VARNHLP: start-up, the command word, the request
// fields, the checks before a copy, move, duplicate or rename, dispatch,
// and the closing; with the completion file and the drive check.
#include "common.h"
#include "varnhlp.h"

Str CommandWord;
Str SourceDir;
Str DestDir;
Str FileName;
Str FileType;
Str NewName;
int16_t SourceError;
int16_t DestDirError;
int16_t DestFileError;
char ReplaceAnswer;

static const char kCompleted[] = " procedure completed successfully";

static void ResetRequest() {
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
}

// ------------------------------------------------------ completion file

// The completion file's name; false when argument 3 is empty (a bare
// ".OK" in the current directory would name nobody's result).
static bool CompletionName(Str& name) {
    DosArg(3, name);
    if (name.empty()) return false;
    name.add(".OK");
    return true;
}

void WriteCompletionFile() {
    Str name;
    if (!CompletionName(name)) return;
    TextFile f;
    TextCreate(f, name);
    Str line;
    line.set(CommandWord).add(kCompleted);
    TextWriteLine(f, line);
    TextClose(f);
}

static void RemoveStaleCompletionFile() {
    Str name;
    if (!CompletionName(name)) return;
    if (FindError(name, 63) != 0) return;
    (void)DosSetAttr(name, 32);
    uint16_t err = DosDelete(name);
    if (err) FatalFileError(err);
}

// --------------------------------------------------------- drive check

void CheckDrive(const Str& path) {
    for (;;) {
        // An empty path names no drive: the current drive is tested.
        uint8_t drive = path.empty() ? DosGetDrive() : (uint8_t)((uint8_t)path.first() - 64);
        if (DosFreeSpace(drive) != -1) return;
        Str line;
        line.set("Disk ").add(path).add(" could not be accessed.");
        ConLine(line);
        ConLine("Press enter to chk disk again or type \"E\" to EXIT.");
        if (AskKey() == 'E') ProgramExit(0);
    }
}

bool PathExists() {
    Str target;
    DosArg(4, target);
    return FindError(target, 63) == 0;
}

// ------------------------------------------------------------- dispatch

static void FilePath(Str& path, const Str& dir) {
    path.set(dir).add('\\').add(FileName).add('.').add(FileType);
}

static void ApplyNoType(uint8_t arg) {
    DosArg(arg, FileType);
    if (FileType.equals("NOTYPE")) FileType.clear();
}

static void SearchSourceAndDestDir() {
    Str path;
    FilePath(path, SourceDir);
    SourceError = (int16_t)FindError(path, 32);
    DestDirError = DestDir.length() > 3 ? (int16_t)FindError(DestDir, 16) : 0;
}

static void AskReplace() {
    Str first, second;
    first.set("A file by the same name (").add(FileName).add('.').add(FileType).add(") already exists in the");
    second.set("destination directory (").add(DestDir).add(").");
    do {
        ConLine(first);
        ConLine(second);
        ConLine("Do you wish to replace it (Y/N)?");
        ReplaceAnswer = AskKey();
    } while (ReplaceAnswer != 'Y' && ReplaceAnswer != 'N');
}

static void CopyOrMove() {
    DosArg(4, SourceDir);
    DosArg(5, DestDir);
    DosArg(6, FileName);
    ApplyNoType(7);
    CheckDrive(DestDir);
    SearchSourceAndDestDir();
    ReplaceAnswer = 'x';
    Str path;
    FilePath(path, DestDir);
    DestFileError = (int16_t)FindError(path, 32);
    if (DestFileError == 0) AskReplace();
    if (ReplaceAnswer == 'x') ReplaceAnswer = 'Y';
    if (ReplaceAnswer == 'Y') {
        if (SourceError == 0 && DestDirError == 0) TransferWorksheet(CommandWord);
        else ReportNotFound();
        return;
    }
    ConLine("No file copied or moved.");
    ConEndLine();
    ConLine("Press enter to exit.");
    WaitKey();
    ProgramExit(0);
}

static void Duplicate() {
    DosArg(4, SourceDir);
    DosArg(4, DestDir);
    DosArg(5, FileName);
    ApplyNoType(7);
    CheckDrive(DestDir);
    SearchSourceAndDestDir();
    if (SourceError == 0 && DestDirError == 0) TransferWorksheet(CommandWord);
    else ReportNotFound();
}

static void Rename() {
    DosArg(4, SourceDir);
    DosArg(5, FileName);
    DosArg(6, NewName);
    DosArg(7, FileType);
    Str path;
    FilePath(path, SourceDir);
    SourceError = (int16_t)FindError(path, 32);
    DestDirError = 0;
    if (SourceError == 0) RenameWorksheet();
    else ReportNotFound();
}

static void SetCommandWord() {
    DosArg(2, CommandWord);
    if (CommandWord.equals("F")) CommandWord.set("FINDFILES");
    else if (CommandWord.equals("C")) CommandWord.set("COPY");
    else if (CommandWord.equals("M")) CommandWord.set("MOVE");
    else if (CommandWord.equals("D")) CommandWord.set("COPYDIR");
}

static void Dispatch() {
    if (CommandWord.equals("FINDFILES")) {
        FindFiles();
    } else if (CommandWord.equals("COPY") || CommandWord.equals("MOVE")) {
        CopyOrMove();
    } else if (CommandWord.equals("DUPL")) {
        Duplicate();
    } else if (CommandWord.equals("RENAME")) {
        Rename();
    } else if (CommandWord.equals("DELDIR")) {
        DeleteDirectory();
    } else if (CommandWord.equals("COPYDIR")) {
        DosArg(4, SourceDir);
        DosArg(5, DestDir);
        CheckDrive(DestDir);
        CopyDirectory();
    } else if (CommandWord.equals("NEWDIR")) {
        NewDirectory();
    }
}

static void Close(uint16_t pause) {
    ConEndLine();
    ConLine("Returning to 1-2-3.....");
    ConPause(pause);
    ProgramExit(0);
}

void VarnhlpMain() {
    ResetRequest();
    ConClear();
    DosSetVerify(true);
    ConLine("Release 1.0 of VARNHLP.EXE");
    Str arg;
    DosArg(1, arg);
    if (arg.empty()) ProgramExit(0);
    ConEndLine();
    RemoveStaleCompletionFile();
    DosArg(4, arg);
    if (arg.empty()) {
        ConEndLine();
        WriteCompletionFile();
        ConLine("Returning to 1-2-3.....");
        ConPause(3000);
        ProgramExit(0);
    }
    Str prefix;
    DosArg(3, prefix);
    CheckDrive(prefix);
    CheckDrive(arg);
    SetCommandWord();
    Dispatch();
    Close(2000);
}
