// SPDX-License-Identifier: MIT
// trevex: reads S-expressions in any mixture of the canonical, advanced and
// transport syntaxes and writes each top-level item in the syntax chosen on
// the command line, or only the digest of its canonical form.
//
// The program's main, in trevex_main.cpp, only calls trevex_main, which
// reads the command line and calls trevex_run on standard input and output.
// A test or fuzz driver links the same steps and runs the loop on streams
// of its own; since a fatal error may leave the loop early, everything a
// run allocates lives in a conv_run that the driver owns and releases with
// conv_run_clear.
#ifndef TOOLS_TREVEX_HPP
#define TOOLS_TREVEX_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sexp/enums.hpp"
#include "sexp/input.hpp"
#include "sexp/layout.hpp"
#include "orvik/hash.hpp"
#include "sexp/output.hpp"
#include "sexp/parse.hpp"

// The result of the command line.
struct conv_options {
  sexp_mode mode;  // the output syntax
  int prefer_hex;  // strings that need an encoded form in base16, not base64
  int once;        // stop after the first top-level item
  int lock;        // lock the output file before starting
  uint32_t width;  // line width for encoded text; 0: no limit
  const orvik_hash *hash;  // set: write digests instead of expressions
  int positions;  // precede each error in the input with its place in it
};

// The records of one run.
struct conv_run {
  sexp_input input;
  sexp_parser parser;
  sexp_compound_token token;
  sexp_output output;
  void *ctx;  // the hash context, when hashing
  sexp_layout_stack stack;
};

void conv_run_init(conv_run *run);
// Releases what the run allocated; safe after a run ended early.
void conv_run_clear(conv_run *run);

// Writes the whole item whose first token is in token, reading its remaining
// tokens from the parser, in the syntax mode_out with the list layout
// starting at column indent. On return the item has been consumed up to and
// including its last token. Nesting costs no machine stack.
void sexp_convert_item(sexp_parser *parser, sexp_compound_token *token, sexp_output *output,
                       sexp_mode mode_out, uint32_t indent);

// Converts every top-level item read from in to out (only the first with
// o->once), then flushes out; returns the exit status 0, or ends the run
// through die. Locks out's file first when o->lock is set.
int trevex_run(conv_run *run, const conv_options *o, FILE *in, FILE *out);

// The program: the options from the command line, then trevex_run on
// standard input and output; returns the exit status.
int trevex_main(int argc, char **argv);

#endif
