// COPY, MOVE, DUPL and RENAME: a worksheet travels with its companion
// format file. The companion rule is the table below; the commands only
// read it.
#include "common.h"
#include "varnhlp.h"

namespace {

// ------------------------------------------------------ companion rule

// Extensions (without the dot) of a worksheet's companion files, in order.
struct CompanionList {
    uint8_t count;
    const char* ext[2];
};

struct CompanionRule {
    const char* type;           // worksheet extension; 0 = any other value
    const char* copyProbes[3];  // probed in this order, a later hit replacing an earlier one
    CompanionList cleared;      // deleted in the destination before a COPY or MOVE
    CompanionList renamed;      // renamed along with the worksheet
};

const CompanionRule kCompanionRules[] = {
    {"WK3", {"ALL", "FMT", "FM3"}, {1, {"FM3", 0}}, {1, {"FM3", 0}}},
    {"WK4", {"ALL", "FMT", "FM4"}, {1, {"FM4", 0}}, {1, {"FM4", 0}}},
    {"WKS", {"ALL", "FMT", 0}, {2, {"FMT", "ALL"}}, {2, {"FMT", "ALL"}}},
    {"WK1", {"ALL", "FMT", 0}, {2, {"FMT", "ALL"}}, {2, {"FMT", "ALL"}}},
    {0, {"ALL", "FMT", 0}, {0, {0, 0}}, {0, {0, 0}}},
};
const unsigned kRuleCount = sizeof kCompanionRules / sizeof kCompanionRules[0];

// Exact, case-sensitive: a lower-case wk3 is "any other value".
const CompanionRule& RuleFor(const Str& type) {
    for (unsigned i = 0; i + 1 < kRuleCount; ++i)
        if (type.equals(kCompanionRules[i].type)) return kCompanionRules[i];
    return kCompanionRules[kRuleCount - 1];
}

// The one companion file that a copy, move or duplicate of the worksheet
// dir\name.type carries along: the WYSIWYG file of the worksheet's own
// release, else an FMT file, else an ALL file. Only ordinary and read-only
// files count (a hidden companion is absent), and never the worksheet's
// own extension. False, with ext emptied, when there is none. A look that
// fails is fatal (DosExists): a companion must never be taken for absent
// because the disk failed to show it.
// sheetSource is that worksheet's path, dir\name.type, whose first stem
// characters are dir\name. : each probe puts its extension after them.
bool CompanionForCopy(const CompanionRule& rule, const Str& sheetSource, uint16_t stem, const Str& type, Str& ext) {
    ext.clear();
    // DOS ignores case in names, so a worksheet typed fmt is the file
    // NAME.FMT: the type is compared with the probes in capitals. A
    // worksheet of a type the table names is none of its probes.
    Str upperType;
    upperType.clear();
    if (!rule.type) upperType.set(type).upper();
    Str path;
    path.set(sheetSource);
    for (unsigned i = 0; i < 3 && rule.copyProbes[i]; ++i) {
        const char* probe = rule.copyProbes[i];
        uint16_t n = StrLen(probe);   // measured once for its three uses
        // The worksheet itself is not its own companion: it would be
        // copied twice, and a move would delete it twice.
        if (upperType.length() == n && upperType.sameBytes(probe, n)) continue;
        path.cut(stem).addBytes(probe, n);
        if (DosExists(path, MASK_PLAIN_FILES)) ext.clear().addBytes(probe, n);
    }
    return !ext.empty();
}

// Companions renamed along with a worksheet of this type; a later one is
// renamed only when every earlier one was absent or renamed.
CompanionList CompanionsToRename(const Str& type) { return RuleFor(type).renamed; }

// ----------------------------------------------------- single-file copy

// Whether a worksheet copy, held back for its companion, is deleted before
// the end of a copy that cannot start.
enum TakeBack : uint8_t { kNothingToTakeBack, kTakeBackSheet };

// Whether a worksheet's companion is copied after it.
enum AfterCopy : uint8_t { kNothingFollows, kCompanionFollows };

// The operation of a transfer, from its word, told once per transfer.
TransferOperation OperationOf(const Str& word) {
    if (word.equals("COPY")) return kTransferCopy;
    if (word.equals("MOVE")) return kTransferMove;
    if (word.equals("DUPL")) return kTransferDupl;
    return kTransferOther;
}

// A source of a copy, opened before anything in the destination changes,
// with its date and time as it was opened.
struct Source {
    FileHandle handle;
    uint32_t stamp;
    bool stamped;
};

// One file of a transfer, SourceDir\FileName.ext to DestDir\base.ext: its
// two paths, built once for every step of that copy (dest is built, or
// the caller's), its source, and whether nothing is known to bear the
// destination's name (CopyPlan::nameFree).
struct CopyJob {
    const Str* ext;
    Str source;
    Str built;
    const Str* dest;
    Source src;
    bool nameFree;
};

// The transfer of one worksheet: the operation, the companion rule of its
// type, the base name its copies take (FileName, or for DUPL the
// duplicate name, command-line argument 6), the companion that goes with
// it, and the job of each file.
struct Transfer {
    TransferOperation op;
    const CompanionRule* rule;
    Str duplicate;
    const Str* base;
    Str companion;
    bool hasCompanion;
    CopyJob sheet;
    CopyJob other;   // the companion's, when there is one
};

// The destination of a job: the caller's path when it has one, else
// DestDir\base.ext.
void SetDestination(const Transfer& t, CopyJob& job, const KnownDestination& known) {
    job.nameFree = known.path && known.absent;
    job.dest = known.path;
    if (job.dest) return;
    FilePath(job.built, DestDir, *t.base, *job.ext);
    job.dest = &job.built;
}

// Opens the job's source for reading; false when it cannot be opened.
bool OpenSource(CopyJob& job) {
    Source& src = job.src;
    src.handle = 0;
    src.stamp = 0;
    if (DosOpen(job.source, OPEN_READ, src.handle) != DOS_OK) return false;
    src.stamped = DosGetFileTime(src.handle, src.stamp) == DOS_OK;
    return true;
}

// Deletes the worksheet copy whose companion cannot follow (it was never
// named), so that no worksheet is left without its format file, and ends
// its guard.
void TakeBackSheet() {
    DosDiscardGuardedCopy();
    DosReleaseCopy();
}

// The handled end of a copy that cannot start: the source cannot be read
// or the destination directory cannot take the file. With kTakeBackSheet
// the worksheet copy whose companion cannot follow is deleted first.
[[noreturn]] void CannotWriteDestination(TakeBack takeBack) {
    if (takeBack == kTakeBackSheet) TakeBackSheet();
    ConClear();
    ConEndLine();
    ConLine(DestDir, " could not be written to.  Press enter to exit.");
    EndAfterKey();
}

// Copies the job's open source (SourceDir\FileName.ext, closed here) to DestDir
// under the same name (under the duplicate name, command-line argument 6,
// when CommandWord is DUPL), in 2048-byte blocks with one console dot per
// block, and keeps the source's date and time. kCopied when complete;
// kNotCopied when the destination ran out of room (the partial copy is
// then deleted, and with kTakeBackSheet the worksheet copy too). Ends the
// program when the destination cannot be created, after the same. The
// copy gets its name only when complete, and an end of the program before
// then deletes it. A worksheet copy whose companion follows is held back
// unnamed when it is complete, and named only once the companion has got
// its name: a worksheet under its real name always has its format file.
CopyOutcome CopyOneFile(CopyJob& job, TakeBack takeBack, AfterCopy after) {
    const Str& dest = *job.dest;
    Source& src = job.src;
    bool companionFollows = after == kCompanionFollows;
    CopyPlan plan;
    plan.passMark = '.';
    plan.dateTime = src.stamped ? &src.stamp : 0;
    plan.replaceWhenWhole = false;
    plan.goesWithNext = companionFollows;
    plan.nameFree = job.nameFree;
    bool whole = false;
    if (DosCopyFile(src.handle, dest, plan, whole) != DOS_OK) CannotWriteDestination(takeBack);
    ConEndLine();
    if (whole) {
        // The transfer is whole only with both copies: until then an end
        // of the program takes the held worksheet copy too.
        if (!companionFollows) DosReleaseCopy();
        return kCopied;
    }
    ConLine("FILE ", FileName, '.', *job.ext, " NOT COPIED - There may be insufficient room");
    // The worksheet copy goes now, before the caller awaits a key: an end
    // of the program during that wait must not leave it behind.
    if (takeBack == kTakeBackSheet) TakeBackSheet();
    DosReleaseCopy();
    return kNotCopied;
}

// ------------------------------------------------- copy, move, duplicate

// Old copies of the worksheet and its companions go before a COPY or
// MOVE. A file deleted here leaves its name to the copy that follows: no
// entry bears it any more.
void ClearDestination(Transfer& t) {
    const Str& sheetDest = *t.sheet.dest;
    if (DosExists(sheetDest, MASK_PLAIN_FILES)) {
        if (DeleteAnyFile(sheetDest) != DOS_OK) CannotWriteDestination(kNothingToTakeBack);
        t.sheet.nameFree = true;
    }
    Str path;
    CompanionList clear = t.rule->cleared;
    for (uint8_t i = 0; i < clear.count; ++i) {
        FilePath(path, DestDir, FileName, clear.ext[i]);
        if (!DosExists(path, MASK_PLAIN_FILES)) continue;
        MustDos(DeleteAnyFile(path));
        if (t.hasCompanion && t.other.dest->equals(path)) t.other.nameFree = true;
    }
}

// "copied", "moved" or "duplicated" for the operation.
const char* DoneWord(TransferOperation op) {
    if (op == kTransferMove) return "moved";
    if (op == kTransferDupl) return "duplicated";
    return "copied";
}

// The name a search shows for an existing entry (case and cut 8.3 form as
// DOS keeps them); empty when nothing is found.
void ShownName(const Str& path, Str& name) {
    FindState st;
    name.clear();
    if (DosFindFirst(path, MASK_ANY_ENTRY, st) == DOS_OK) name.set(st.name);
}

// A copy of SourceDir\FileName.ext whose destination is that very file
// (the same directory however spelled, a duplicate under the worksheet's
// own name, or a second name of the file: a hard link) would be deleted
// or truncated before it is read. Ends the program, before anything is
// cleared or created, with a line that says which of these it is.
// What holds for the whole run, whether the two directories are one, is
// asked once (COPYDIR copies many files between the same two); per file
// only what can differ: in one directory the two names, in two a second
// name of the file.
void RefuseCopyOntoItself(TransferOperation op, const Str& base, const CopyJob& job) {
    const Str& source = job.source;
    const Str& dest = *job.dest;
    if (SameDirectories == kDirectoriesNotAsked) {
        bool one = false;
        if (DosSameFile(SourceDir, DestDir, one) == DOS_OK) SameDirectories = one ? kDirectoriesOne : kDirectoriesTwo;
    }
    bool same = false;
    uint16_t err = SameDirectories == kDirectoriesTwo ? DosLinkedFiles(source, dest, same) : DosSameFile(source, dest, same);
    if (err != DOS_OK || !same) return;

    bool sameDirectory = SameDirectories == kDirectoriesOne;
    Str shownSource, shownDest;
    ShownName(source, shownSource);
    ShownName(dest, shownDest);

    const char* done = DoneWord(op);
    ConEndLine();
    if (sameDirectory && !CommandWord.equals("DUPL"))
        ConLine(FileName, '.', FileType, " not ", done, ": ", SourceDir, " and ", DestDir, " are the same directory.");
    else if (sameDirectory && shownSource.equals(shownDest))
        ConLine(FileName, '.', FileType, " not ", done, ": ", base, '.', *job.ext, " is the worksheet's own name.");
    else
        ConLine(FileName, '.', FileType, " not ", done, ": ", source, " and ", dest, " are the same file.");
    ConEndLine();
    EndAfterKey("Press enter to exit.");
}

// The companion is chosen before anything is touched, so that both
// copies can be checked first (CheckTransfer); only a copy into the
// source directory could change what the probes find, and that copy is
// refused there. Each file's paths are built here, once; the probes'
// from the worksheet's own source path. Not inlined: the probes' strings
// stay off the stack of the copies that follow (the DOS build runs
// COPYDIR's copies on one of its deepest stacks).
__attribute__((noinline)) void ChooseCompanion(Transfer& t, const KnownDestination& known) {
    t.rule = &RuleFor(FileType);
    t.base = &FileName;
    if (t.op == kTransferDupl) {
        DosArg(6, t.duplicate);
        t.base = &t.duplicate;
    }
    CopyJob& sheet = t.sheet;
    sheet.ext = &FileType;
    PathIn(sheet.source, SourceDir).add(FileName).add('.');
    uint16_t stem = sheet.source.length();
    sheet.source.add(FileType);
    SetDestination(t, sheet, known);
    t.hasCompanion = CompanionForCopy(*t.rule, sheet.source, stem, FileType, t.companion);
    if (!t.hasCompanion) return;
    CopyJob& other = t.other;
    other.ext = &t.companion;
    other.source.set(sheet.source).cut(stem).add(t.companion);
    SetDestination(t, other, KnownDestination{0, false});
}

// No copy of the transfer may land on its own source.
void CheckTransfer(const Transfer& t) {
    RefuseCopyOntoItself(t.op, *t.base, t.sheet);
    if (t.hasCompanion) RefuseCopyOntoItself(t.op, *t.base, t.other);
}

// Both sources are opened before anything in the destination is
// cleared: a source that cannot be read must not cost the earlier copy.
void OpenSources(Transfer& t) {
    if (!OpenSource(t.sheet)) CannotWriteDestination(kNothingToTakeBack);
    if (t.hasCompanion && !OpenSource(t.other)) {
        (void)DosClose(t.sheet.src.handle);
        CannotWriteDestination(kNothingToTakeBack);
    }
}

// The worksheet, then its companion: whether both stand complete. A
// companion that cannot follow takes the worksheet copy with it.
bool CopyFiles(Transfer& t) {
    bool copied = CopyOneFile(t.sheet, kNothingToTakeBack, t.hasCompanion ? kCompanionFollows : kNothingFollows) == kCopied;
    if (!copied && t.hasCompanion) (void)DosClose(t.other.src.handle);

    if (copied && t.hasCompanion) {
        if (CopyOneFile(t.other, kTakeBackSheet, kNothingFollows) != kCopied) {
            // Both copies have already gone.
            ConEndLine();
            ConLine("File not copied - The format file could not be copied");
            ConEndLine();
            WaitKeyAfter("Press enter to continue.");
            copied = false;
        }
    }
    return copied;
}

// The sources of a move go, the completion file and the closing line.
// Both copies are complete and closed before a source is deleted.
void FinishTransfer(const Transfer& t) {
    bool move = t.op == kTransferMove, dupl = t.op == kTransferDupl;
    if (t.op == kTransferOther) return;
    if (move) {
        MustDos(DosDelete(t.sheet.source));
        if (t.hasCompanion) MustDos(DosDelete(t.other.source));
    }
    WriteCompletionFile();
    const char* done = DoneWord(t.op);
    if (dupl) {
        ConLine(FileName, '.', FileType, ' ', done, " as ", *t.base, '.', FileType);
    } else {
        ConLine(FileName, '.', FileType, ' ', done, " from ", SourceDir, " to ", DestDir);
    }
}

}  // namespace

void TransferWorksheet(const Str& operation) { TransferWorksheet(OperationOf(operation), KnownDestination{0, false}); }

void TransferWorksheet(TransferOperation op, const KnownDestination& known) {
    Transfer t;
    t.op = op;
    ChooseCompanion(t, known);
    CheckTransfer(t);

    ConEndLine();
    ConWrite("working");

    OpenSources(t);
    if (!CommandWord.equals("DUPL")) ClearDestination(t);
    if (CopyFiles(t)) FinishTransfer(t);
}

// ---------------------------------------------------------------- rename

namespace {

// How the rename of a companion ended: there was no such file, it was
// renamed, or DOS refused the rename.
enum RenameOutcome : uint8_t { kRenameAbsent, kRenamed, kRenameFailed };

// Renames SourceDir\oldName.ext to newName.ext, after deleting a file that
// already bears the new name.
RenameOutcome RenameCompanion(const Str& oldName, const Str& newName, const char* ext) {
    Str from, to;
    FilePath(to, SourceDir, newName, ext);
    if (DosExists(to, MASK_PLAIN_FILES)) MustDos(DosDelete(to));
    FilePath(from, SourceDir, oldName, ext);
    if (!DosExists(from, MASK_PLAIN_FILES)) return kRenameAbsent;
    return DosRename(from, to) == DOS_OK ? kRenamed : kRenameFailed;
}

// The handled end of a rename that did not fully succeed.
[[noreturn]] void EndRename() {
    ConEndLine();
    EndAfterKey("Press enter to exit.");
}

// The worksheet went to its new name but a format file could not follow:
// the worksheet is given its old name again. Ends the program.
[[noreturn]] void RollBackRename(const char* companionLine, const char* keptLine) {
    Str from, to;
    FilePath(from, SourceDir, NewName, FileType);
    FilePath(to, SourceDir, FileName, FileType);
    if (DosRename(from, to) != DOS_OK) {
        ConLine("The worksheet ", FileName, " was renamed to ", NewName, '.');
        ConLine(companionLine);
        ConLine("And, the worksheet could not be renamed back to the original name.");
        ConLine("Use a utility such as Norton Desktop to determine what the problem is, and");
        ConLine("to rename either the worksheet or the format file before loading.");
        WriteCompletionFile();  // the worksheet now bears the new name
    } else {
        ConLine("The worksheet could not be renamed due to a problem renaming the");
        ConLine(keptLine);
    }
    EndRename();
}

}  // namespace

void RenameWorksheet() {
    Str from, to;
    // The companions are looked at once before anything is renamed: a
    // look that fails ends the run (DosExists) while the worksheet still
    // bears its old name beside them.
    CompanionList list = CompanionsToRename(FileType);
    for (uint8_t i = 0; i < list.count; ++i) {
        FilePath(from, SourceDir, FileName, list.ext[i]);
        FilePath(to, SourceDir, NewName, list.ext[i]);
        (void)DosExists(from, MASK_PLAIN_FILES);
        (void)DosExists(to, MASK_PLAIN_FILES);
    }
    FilePath(from, SourceDir, FileName, FileType);
    FilePath(to, SourceDir, NewName, FileType);
    bool sheetRenamed = DosRename(from, to) == DOS_OK;

    // outcome[0]: the format file; outcome[1]: the Allways file.
    RenameOutcome outcome[2] = {kRenameAbsent, kRenameAbsent};
    if (sheetRenamed) {
        for (uint8_t i = 0; i < list.count; ++i) {
            if (i > 0 && outcome[i - 1] == kRenameFailed) break;
            outcome[i] = RenameCompanion(FileName, NewName, list.ext[i]);
        }
    }

    if (!sheetRenamed) {
        ConLine(FileName, " not renamed.  Some possible reasons are:");
        ConLine("     - a file by the same name may already exists,");
        ConLine("     - the new file name may be invalid,");
        ConLine("     - there may be a problem with the file or disk.");
        EndRename();
    }
    if (outcome[0] == kRenameFailed)
        RollBackRename("However, the WYSIWYG format file could not be renamed.", "WYSIWYG format file.  No files renamed.");
    if (outcome[1] == kRenameFailed && outcome[0] == kRenameAbsent)
        RollBackRename("However, the ALLWAYS format file could not be renamed.", "format file.  No files renamed.");
    if (outcome[1] == kRenameFailed) {
        ConLine("The worksheet file and WYSIWYG format file were successfully renamed.");
        ConLine("However, the Allways format file that was present could not be renamed.");
        ConLine("Use either DOS commands or a utility like Norton Desktop to rename the");
        ConLine("Allways format file if you still need it.");
        ConEndLine();
        WaitKeyAfter("Press enter to continue.");
        WriteCompletionFile();
        return;
    }
    ConLine(FileName, '.', FileType, " renamed to ", NewName, '.', FileType);
    WriteCompletionFile();
}
