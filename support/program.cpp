// Entry of the VARNHLP program.
#include "varnhlp.h"

void ProgramMain() { VarnhlpMain(); }
