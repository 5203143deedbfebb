// FINDFILES: not built yet; the command closes like an unrecognised one.
#include "varnhlp.h"

void FindFiles() {}
