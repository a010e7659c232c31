// SPDX-License-Identifier: MIT
// orvik-sum: prints the message digest of each named file, or of standard
// input, or checks digest lists (check_run.hpp). The program's main, in
// orvik-sum_main.cpp, only calls orvik_sum_main, which the tests may link
// without it.
#ifndef TOOLS_ORVIK_SUM_HPP
#define TOOLS_ORVIK_SUM_HPP

// The program: the options from the command line, then the digests or the
// check; returns the exit status, or ends the process through die.
int orvik_sum_main(int argc, char **argv);

#endif
