// SPDX-License-Identifier: MIT
// The check run of orvik-sum -c: each list read line by line (the grammar
// is in digest_list.hpp), every file it names hashed and compared with its
// line, one verdict per file on standard output, the reports and the
// warnings of each list on standard error.
//
// A list named "-" is standard input, as is the only list when none is
// named. A tagged or untagged line naming "-" (what --tag and --untagged
// write for standard input) names standard input too when the list comes
// from a file, and is improperly formatted in a list read from standard
// input; an own-layout line naming "-" names the file called "-", for
// which orvik-sum wrote it.
//
// With workers the files are hashed by them, up to that many at once, while
// the list is read on; what is written is the same, byte for byte and in
// the same order, as without them.
#ifndef TOOLS_SUM_CHECK_RUN_HPP
#define TOOLS_SUM_CHECK_RUN_HPP

#include "orvik/hash.hpp"

// The settings of a check.
struct check_options {
  const orvik_hash *alg;  // given with -a, or null
  bool quiet;             // no line for a file that matched
  bool status_only;       // no output, no reports but the lists' own
  bool ignore_missing;    // a listed file that doesn't exist is passed over
  unsigned workers;       // threads that hash the files; 0: the run's own
};

// Checks each named list, in order, or standard input when none is named.
// The exit status: 0 when every list was read and every line in them
// checked and matched. *output_errno tells why writing standard output
// failed, if it did.
int check_lists(const check_options *o, int nfiles, char *const *files, int *output_errno);

#endif
