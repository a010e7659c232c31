// SPDX-License-Identifier: MIT
// tool_exit for fuzz targets: back to the running target, see fuzz_exit.hpp.
#include "fuzz_exit.hpp"

#include <cstdlib>

#include "common/misc.hpp"

std::jmp_buf *fuzz_exit_target = nullptr;

void tool_exit(int status) {
  if (fuzz_exit_target) std::longjmp(*fuzz_exit_target, 1);
  std::exit(status);
}
