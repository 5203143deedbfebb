// VARNINST, the installer.
#ifndef VARNEL_INSTALL_VARNINST_H
#define VARNEL_INSTALL_VARNINST_H

#include "dos.h"

// The whole installer dialogue. Ends the program.
void VarninstMain();

#endif
