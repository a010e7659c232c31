// SPDX-License-Identifier: MIT
// Canonical runs: a stretch of input written in the canonical form a run
// at a time.
//
// The canonical form of an element read in the canonical syntax is its own
// text: "(", ")", "n:" and its bytes, "[n:hint]n:string". So where the
// input's window (stdio_window.hpp) holds such elements whole, the
// converter can check them there and hand their text to the writer in one
// piece (to the stream, a transport region's encoder or the hash alike),
// rather than read, parse and write them one token at a time. Where the
// advanced syntax is read, white space, bare tokens, quoted strings
// without escapes and "#...#" and "|...|" strings are converted on the
// way (run_cursor.hpp).
#ifndef TOOLS_CANONICAL_RUN_HPP
#define TOOLS_CANONICAL_RUN_HPP

#include <cstdint>

#include "sexp/output.hpp"
#include "sexp/parse.hpp"

// What the writer puts between two items whose canonical forms a run
// writes (a digest and a line break, or the end of one transport region
// and the start of the next), called with the text before it handed over.
using sexp_item_break = void (*)(sexp_output *output);

// Inside an item with *depth (at least 1) lists open, takes from the
// current character on the longest run of such elements that the window
// holds whole together with the byte after them, writes its text with
// sexp_put_data, and leaves that byte current; stops after the list end
// that closes the item, or with next_items goes on with the items after it
// (whose canonical forms follow one another with nothing between them) and
// stops only between two of them or inside one. With an item break
// instead (next_items false), where the advanced syntax is read, it goes
// on into the next item when that begins with a list's start in the
// window, after calling item_break(output) for what comes between them;
// it stops where one does not, or inside one, and never between an item
// and its break. The parser's level and *depth follow the lists opened
// and closed, and the token's buffers are grown as reading each
// string would grow them, so that everything after the run happens as if
// sexp_parse and the writer had taken it element by element. Takes nothing
// where the first element is not such a one (a comment, an escaped quoted
// string, a region's start, the end of the window), or when an element
// would need a check that only the parser makes (the deepest nesting, the
// end of a transport region's expression, a buffer that cannot grow,
// coded text that is invalid or could decode to more than the token's
// buffer holds). Inside a transport region of the input the window is that
// of its decoded bytes, and only the canonical syntax is taken.
void sexp_copy_canonical_run(sexp_parser *parser, sexp_compound_token *token, sexp_output *output,
                             uint64_t *depth, bool next_items, sexp_item_break item_break = nullptr);

#endif
