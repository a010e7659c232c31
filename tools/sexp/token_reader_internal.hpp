// SPDX-License-Identifier: MIT
// The pieces of the token reader's sexp_get_token, which only the token
// reader and its unit tests call. Each is entered with the current
// character on the first byte of what it reads and leaves it on the byte
// after.
#ifndef TOOLS_TOKEN_READER_INTERNAL_HPP
#define TOOLS_TOKEN_READER_INTERNAL_HPP

#include "orvik/buffer.hpp"
#include "sexp/enums.hpp"
#include "sexp/input.hpp"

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
