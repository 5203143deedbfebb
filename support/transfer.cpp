// COPY, MOVE, DUPL and RENAME: not built yet; the commands close like an
// unrecognised one.
#include "varnhlp.h"

void TransferWorksheet(const Str&) {}
void RenameWorksheet() {}
