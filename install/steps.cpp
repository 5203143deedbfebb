// The installer's file steps: the stop on an empty answer, upper-casing,
// the source path, the directory test, the copy of a shipped file with its
// free-space test, and the rename of an installed file to its backup name.
#include "steps.h"

namespace {

// Below this many free bytes on the destination drive no copy starts.
const int32_t kMinimumFreeSpace = 300;

// Waits for Enter: one line is read and whatever was typed is discarded.
void WaitForEnter() {
    Str discarded;
    ConReadLine(discarded, kAnswerLength);
}

}  // namespace

void ReadAnswer(Str& answer) { ConReadLine(answer, kAnswerLength); }

void WaitForEnterAfter(const char* line) {
    ConLine(line);
    WaitForEnter();
}

void EndAfterEnter(const char* line) {
    WaitForEnterAfter(line);
    // A worksheet copy still held back for its format file goes with the
    // run that stops before the format file is named.
    DosDiscardGuardedCopy();
    ProgramExit(0);
}

void ShowStopLineAndWait() { WaitForEnterAfter("Installation halted.  Press enter to exit."); }

void StopInstallation() { EndAfterEnter("Installation halted.  Press enter to exit."); }

void StopIfEmpty(const Str& answer) {
    if (!answer.empty()) return;
    ConLine("No information entered.  Installation halted.");
    EndAfterEnter("Press enter to exit.");
}

void NormaliseSource(const Str& answer, Str& sourcePath) {
    if (answer.length() < 4) {
        // A drive letter, with or without ":" and "\": only the letter counts.
        sourcePath.clear().add(answer.first()).add(":\\");
    } else {
        sourcePath.set(answer);
        if (sourcePath.last() != '\\') sourcePath.add('\\');
    }
    if (sourcePath.at(1) == ':' && sourcePath.at(2) == '\\') return;
    ConLine("Your response, ", answer, ", is either not a valid disk drive or ");
    ConLine("is not a valid path and directory.");
    StopInstallation();
}

void CheckDirectory(const Str& dir) {
    Str pattern;
    if (dir.length() > 2) {
        if (dir.at(1) != ':' || dir.at(2) != '\\') {
            ConLine("Your response, ", dir, ", is not a valid directory name.");
            StopInstallation();
        }
        pattern.set(dir);
    } else {
        // A drive such as C:, which counts when its root holds any entry.
        pattern.set(dir).add("\\*.*");
    }
    // The directory must exist under exactly the name given; a wildcard
    // would let the search find some other entry and the copies fail later.
    if (HasWildcards(dir) || !DosExists(pattern, MASK_ANY_ENTRY)) {
        ConLine("The directory specified, ", dir, " either does not exist,");
        ConLine("or can not be accessed.");
        StopInstallation();
    }
}

void CopyInstallFile(const Str& sourcePath, const char* name, const Str& destDir, CopyNaming naming) {
    Str source;
    source.set(sourcePath).add(name);
    FindState found;
    if (!DosExists(source, MASK_PLAIN_FILES, found)) {
        ConLine("The disk specified, ", sourcePath, " does not contain ", name);
        StopInstallation();
    }

    // The destination may be a second name of the source file itself (a
    // hard link): creating it would empty the shipped file before it is
    // read.
    Str dest;
    PathIn(dest, destDir).add(name);
    bool same = false;
    if (DosSameFile(source, dest, same) == DOS_OK && same) {
        ConLine("The source file ", source, " and the file ", dest);
        ConLine("should be different, however they are the same file.");
        StopInstallation();
    }

    // The drive is the destination's first character.
    int32_t freeBytes = DosFreeSpace(DriveNumber(destDir.first()));
    if (freeBytes < kMinimumFreeSpace) {
        ConLine("There is insufficient space to copy ", name);
        ConLine(ConUnsigned(found.size), " bytes required, ", ConNum(freeBytes), " available");
        EndAfterEnter("Installation halted.  Press enter to exit");
    }

    ConEndLine();
    ConLine("Copying ", sourcePath, name, " to ", destDir);

    // The copy replaces the earlier file only once it is whole: a cut
    // program on the DOS path would crash the machine when it is started.
    FileHandle in;
    MustDos(DosOpen(source, OPEN_READ, in));
    CopyPlan plan;
    plan.passMark = 0;
    plan.dateTime = 0;
    plan.replaceWhenWhole = true;
    plan.goesWithNext = naming == kNamedWithNext;
    plan.nameFree = false;
    bool complete = false;
    MustDos(DosCopyFile(in, dest, plan, complete));

    if (!complete) {
        ConLine(name, " was not successfully copied.");
        StopInstallation();
    }
    ConLine(name, " copied to ", destDir);
    ConEndLine();
}

void RenameToBackup(const Str& dir, const char* name, const char* backup) {
    Str current, old;
    PathIn(current, dir).add(name);
    PathIn(old, dir).add(backup);
    if (DosExists(old, MASK_ANY_ENTRY)) MustDos(DosDelete(old));
    if (DosRename(current, old) != DOS_OK) {
        ConLine(name, " could not be renamed to ", backup);
        ConLine("You will need to rename it manually before proceeding");
        StopInstallation();
    }
    ConLine(name, " renamed to ", backup);
}
