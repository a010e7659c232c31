// SPDX-License-Identifier: MIT
// The programs' way out after a fatal diagnostic: the normal process exit,
// which flushes what standard output still holds.
#include <cstdlib>

#include "common/misc.hpp"

void tool_exit(int status) { std::exit(status); }
