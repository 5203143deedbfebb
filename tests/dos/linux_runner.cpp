// The Linux build's in-process runner, linked into the DOS suite under
// other names, so that each scenario run on DOS is run on Linux as well,
// on a copy of the same fixture, and the two builds' screens and files
// are compared byte for byte (tests/dos/backend.cpp).
#define RunVarnhlp LinuxRunVarnhlp
#define RunVarninst LinuxRunVarninst
#define DosCannot LinuxDosCannot
#define DosSkipsCase LinuxDosSkipsCase
#include "../harness/test_console.cpp"
