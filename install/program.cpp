// Entry of the VARNINST program.
#include "varninst.h"

void ProgramMain() { VarninstMain(); }
