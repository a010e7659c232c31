// SPDX-License-Identifier: MIT
// Advanced runs: a stretch of input written in the advanced syntax, with
// its layout, a run at a time.
//
// The commonest elements ("(", ")", "n:" and its bytes, "[n:hint]n:string",
// and where the advanced syntax is read white space, bare tokens, quoted
// strings without escapes and "#...#" and "|...|" strings) are found whole
// in the input's window (stdio_window.hpp) with one scan each
// (run_cursor.hpp), most of them in a loop of their own for each syntax
// (run_canonical_plain.hpp, run_plain.hpp). A run places them by the
// layout's rule (sexp_layout_held_place, with the innermost frame held in
// the run's locals), chooses each string's form by the writer's one rule
// (sexp_choose_advanced_form) and collects the text of those it writes as
// tokens, quoted without escapes, or encoded (up to sexp_encoded_max
// bytes, with the width's line breaks) in a stage of its own
// (run_text.hpp); any other string goes to the writer's string output
// after the text before it. So the converter reads, parses and writes none
// of them one token at a time.
#ifndef TOOLS_ADVANCED_RUN_HPP
#define TOOLS_ADVANCED_RUN_HPP

#include <cstdint>

#include "sexp/layout.hpp"
#include "sexp/output.hpp"
#include "sexp/parse.hpp"

// Inside an item written in the advanced syntax, with *depth (at least 1)
// lists open whose frames are on stack, and *indent the layout's current
// indentation: takes from the current character on the longest run of such
// elements that the window holds whole together with the byte after them,
// writes each after the separator the layout puts before it, and leaves
// that byte current; stops after the list end that closes the item, or
// with next_items goes on with the items after it, each after the line
// break that trevex_run writes after an item, and stops only between two
// of them or inside one. The parser's level, *depth, the stack, *indent
// and the writer's column follow, and the token's buffers are grown as
// reading each string would grow them, so that everything after the run
// happens as if sexp_parse and the converter had taken it element by
// element. Takes nothing where the first element is not such a one (a
// comment, an escaped quoted string, a region's start, the end of the
// window), while a soft line break is pending, or when an element needs a
// check that only the parser makes (the deepest nesting, the end of a
// transport region's expression, a buffer that cannot grow, coded text
// that is invalid or could decode to more than the token's buffer holds). Inside a transport region of the input the window is
// that of its decoded bytes, and only the canonical syntax is taken.
void sexp_copy_advanced_run(sexp_parser *parser, sexp_compound_token *token, sexp_output *output,
                            sexp_layout_stack *stack, uint64_t *depth, uint32_t *indent, bool next_items);

#endif
