// The programs' Linux layer: no fault is injected, the free space is
// what the file system says, and copies are made unnamed where they can
// be. The test binaries link testbuild.cpp instead.
#include "layer.h"

namespace hostfs {

bool WriteFaultStrikes(off_t, size_t) { return false; }
bool ReadFaultStrikes(int, size_t) { return false; }
bool CloseFaultStrikes() { return false; }
bool SearchFaultStrikes() { return false; }
bool StatFaultStrikes(int, const char*) { return false; }
bool ListingFaultStrikes() { return false; }
bool SetTimeFaultStrikes() { return false; }
void BetweenNames() {}
bool FreeSpaceOverride(int, int32_t&) { return false; }
void ForgetFreeSpaceOverrides() {}
bool NamedCopiesOnly() { return false; }

}  // namespace hostfs
