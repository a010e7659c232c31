// SPDX-License-Identifier: MIT
// Fuzz targets run the tools' own code, whose fatal errors end in
// tool_exit. This version jumps back into the target instead of ending the
// process: the target calls fuzz_guard around the code under test.
#ifndef FUZZ_FUZZ_EXIT_HPP
#define FUZZ_FUZZ_EXIT_HPP

#include <csetjmp>

// Where tool_exit jumps to; set by fuzz_guard for the duration of one run.
extern std::jmp_buf *fuzz_exit_target;

// Runs body(); returns 0 when it returned normally, or 1 when it ended in a
// fatal diagnostic. Whatever body allocated must be owned by the caller so
// that it can be released afterwards on both paths.
template <typename Body>
int fuzz_guard(Body body) {
  std::jmp_buf env;
  if (setjmp(env)) {
    fuzz_exit_target = nullptr;
    return 1;
  }
  fuzz_exit_target = &env;
  body();
  fuzz_exit_target = nullptr;
  return 0;
}

#endif
