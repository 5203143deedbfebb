// NEWDIR: makes a directory that does not exist yet.
#include "common.h"
#include "varnhlp.h"

void NewDirectory() {
    Str target;
    DosArg(4, target);
    // An entry of any kind, a plain or hidden file too, is already there.
    // Any failed search counts as "not there": the making of the directory
    // that follows then fails itself and says so, and nothing is lost.
    FindState st;
    if (DosFindFirst(target, MASK_ANY_ENTRY, st) == DOS_OK) {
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
    if (DosMkDir(target) != DOS_OK || !DosExists(target, MASK_DIRECTORIES)) {
        ConLine("Can not create directory ", target);
        ConEndLine();
        EndAfterKey("Press enter to exit");
    }
    ConLine("Directory ", target, " created");
    WriteCompletionFile();
}
