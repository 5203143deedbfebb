// NEWDIR, and the report of a COPY, MOVE, DUPL or RENAME that could not
// start because its source file or destination directory is missing.
#include "common.h"
#include "varnhlp.h"

namespace {

// Whether argument 4 names an existing entry of any kind.
bool PathExists() {
    Str target;
    DosArg(4, target);
    return FindError(target, MASK_ANY_ENTRY) == 0;
}

}  // namespace

void NewDirectory() {
    Str target;
    DosArg(4, target);
    if (PathExists()) {
        ConLine("Directory ", target, " already exists.");
        ConEndLine();
        ConLine("Check the directories listed in the section for this directory");
        ConLine("If you do not find it, Change the options in the section heading");
        ConLine("to search for subdirectories, and to display empty subdirectories.");
        ConLine("Then, run the UPDATE option on menu two.");
        ConEndLine();
        EndAfterKey("Press enter to exit.");
    }
    if (DosMkDir(target) != 0) {
        ConLine("Can not create directory ", target);
        ConEndLine();
        EndAfterKey("Press enter to exit");
    }
    ConLine("Directory ", target, " created");
    WriteCompletionFile();
}

namespace {

// One section of the report: the line, the command's own line if it has
// one, and a key.
void NotFoundSection(const Str& line, const char* commandLine) {
    ConLine(line);
    ConEndLine();
    if (commandLine) ConLine(commandLine);
    ConEndLine();
    WaitKeyAfter("Press enter to continue.");
}

}  // namespace

void ReportNotFound() {
    Str line;
    if (SourceError != 0) {
        const char* said = 0;
        if (CommandWord.equals("COPY")) said = "No file copied";
        else if (CommandWord.equals("MOVE")) said = "No file moved";
        else if (CommandWord.equals("RENAME")) said = "No file renamed";
        line.set(FileName).add('.').add(FileType).add(" not found in directory ").add(SourceDir);
        NotFoundSection(line, said);
    }
    if (DestDirError != 0) {
        const char* said = 0;
        if (CommandWord.equals("COPY")) said = "No file copied.";
        else if (CommandWord.equals("MOVE")) said = "No file moved.";
        line.set("Directory ").add(DestDir).add(" not found.");
        NotFoundSection(line, said);
    }
}
