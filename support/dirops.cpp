// DELDIR and COPYDIR: not built yet; the commands close like an
// unrecognised one.
#include "varnhlp.h"

void DeleteDirectory() {}
void CopyDirectory() {}
