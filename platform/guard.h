// The guard of the files a step is writing (guard.cpp): what an end of the
// program deletes first. The copy (copy.cpp) tells it what it has under
// way; the fatal report and the targets' ending paths discard it.
#ifndef VARNEL_PLATFORM_GUARD_H
#define VARNEL_PLATFORM_GUARD_H

#include "str.h"

// The copy being written is guarded; then it is named or deleted, and
// forgotten.
void GuardCopyBeingWritten();
void ForgetCopyBeingWritten();
// A whole copy is held back for the next one (CopyPlan::goesWithNext):
// the name it is to get, and whether it may replace an earlier file there.
void GuardHeldCopy(const Str& dest, bool replaces);
// The held copy's name, or null when none is held; replaces as given.
const Str* HeldCopy(bool& replaces);
// The held copy has its name.
void ForgetHeldCopy();

#endif
