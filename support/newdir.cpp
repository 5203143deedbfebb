// NEWDIR: makes a directory that does not exist yet.
#include "common.h"
#include "varnhlp.h"

namespace {

// Whether argument 4 names an existing entry of any kind. Any failed
// search counts as false: the making of the directory that follows then
// fails itself and says so, and nothing is lost.
bool PathExists() {
    Str target;
    DosArg(4, target);
    FindState st;
    return DosFindFirst(target, MASK_ANY_ENTRY, st) == 0;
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
    // Made only once it is there: a DOS may report a directory made that
    // a full root had no room for.
    if (DosMkDir(target) != 0 || FindError(target, MASK_DIRECTORIES) != 0) {
        ConLine("Can not create directory ", target);
        ConEndLine();
        EndAfterKey("Press enter to exit");
    }
    ConLine("Directory ", target, " created");
    WriteCompletionFile();
}
