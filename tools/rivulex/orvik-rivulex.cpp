// SPDX-License-Identifier: MIT
// orvik-rivulex: writes an endless stream of pseudo-random bytes from the
// lagged Fibonacci generator, seeded from the command line or the clock.
// It runs until a write to standard output fails and then exits with
// status 1; it never exits with 0.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "orvik/knuth_lfib.hpp"

static void usage() { std::fputs("Usage: rivulex [SEED]\n", stderr); }

int main(int argc, char **argv) {
  // A reader that goes away must end the run through the failed write and
  // its exit status, not through the signal.
  std::signal(SIGPIPE, SIG_IGN);

  uint32_t seed;
  if (argc == 1) {
    seed = static_cast<uint32_t>(std::time(nullptr));
  } else if (argc == 2) {
    // Read like atoi (white space and a sign allowed, trailing text
    // ignored, 0 without digits) but without atoi's overflow; the low 32
    // bits are the seed, so "-1" is 4294967295.
    seed = static_cast<uint32_t>(std::strtoll(argv[1], nullptr, 10));
    if (seed == 0) {
      usage();
      return 1;
    }
  } else {
    usage();
    return 1;
  }

  knuth_lfib_ctx ctx;
  orvik_knuth_lfib_init(&ctx, seed);
  uint8_t buffer[500];
  for (;;) {
    orvik_knuth_lfib_random(&ctx, sizeof buffer, buffer);
    if (std::fwrite(buffer, 1, sizeof buffer, stdout) < sizeof buffer) return 1;
    if (std::fflush(stdout) != 0) return 1;
  }
}
