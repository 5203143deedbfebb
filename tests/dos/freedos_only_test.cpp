// What only the real DOS build can show, on FreeDOS.
#include <gtest/gtest.h>

#include "freedos.h"
#include "harness.h"
