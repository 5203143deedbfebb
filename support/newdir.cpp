// NEWDIR and the not-found report: not built yet.
#include "varnhlp.h"

void NewDirectory() {}
void ReportNotFound() {}
