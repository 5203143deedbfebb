// The installer: not built yet.
#include "varninst.h"

void VarninstMain() { ProgramExit(0); }
