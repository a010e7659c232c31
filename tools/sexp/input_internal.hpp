// SPDX-License-Identifier: MIT
// Steps of the reader that only the reader's own module and its unit tests
// call: the raw and the required advance, the append to a string buffer,
// opening and closing a decoded region, and the pieces of the token reader.
#ifndef TOOLS_INPUT_INTERNAL_HPP
#define TOOLS_INPUT_INTERNAL_HPP

#include <cstdint>

#include "sexp/input.hpp"
#include "common/misc.hpp"
#include "orvik/armor.hpp"
#include "orvik/buffer.hpp"

// Reads one byte from the stream, never decoding, whether or not a region
// is open. At end of input ctype becomes SEXP_EOF_CHAR and c is kept.
void sexp_get_raw_char(sexp_input *input);
// Advances like sexp_get_char and returns the new c; the end of input and
// the open region's terminator both end the run with "Unexpected end of
// file.\n".
uint8_t sexp_next_char(sexp_input *input);
// Appends the current character, which must be a normal one, to string.
void sexp_push_char(sexp_input *input, orvik_buffer *string);
// Opens a region decoded with `coding` up to the raw byte `terminator`.
// Reads nothing; no region may be open.
void sexp_input_start_coding(sexp_input *input, const orvik_armor *coding, uint8_t terminator);
// Closes the open region after its terminator was read, checking that the
// decoded data is complete. Reads nothing: the terminator stays current.
void sexp_input_end_coding(sexp_input *input);

// The pieces of sexp_get_token. Each is entered with the current character
// on the first byte of what it reads and leaves it on the byte after.
// A string with a length prefix; the current character is its first digit.
void sexp_get_string_length(sexp_input *input, sexp_mode mode, orvik_buffer *string);
// A quoted, hexadecimal, base64 or bare string without a length prefix.
void sexp_get_string(sexp_input *input, orvik_buffer *string);
// A bare token; the current character must be normal and no region open.
void sexp_get_token_string(sexp_input *input, orvik_buffer *string);
// A comment from its ";" up to, not including, the line feed or the end of
// input.
void sexp_get_comment(sexp_input *input, orvik_buffer *string);
// Reads the next character of a quoted string, entered on the opening quote
// or on the character read last: 1 when a string character (escapes
// applied) stands in c, 0 when c is the closing quote.
int sexp_get_quoted_char(sexp_input *input);

#endif
