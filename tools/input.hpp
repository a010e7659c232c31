// Reading S-expressions: a character layer that keeps one current character
// and decodes base64 and base16 regions in line up to their terminator, and
// the token reader built on it.
#ifndef TOOLS_INPUT_HPP
#define TOOLS_INPUT_HPP

#include <cstdint>
#include <cstdio>

#include "misc.hpp"
#include "orvik/armor.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "orvik/buffer.hpp"

enum sexp_char_type {
  SEXP_NORMAL_CHAR = 0,  // c holds a raw byte, or a decoded one inside a region
  SEXP_EOF_CHAR = 1,     // the stream has ended; c has no meaning
  SEXP_END_CHAR = 2,     // c holds the open region's terminator, undecoded
};

struct sexp_input {
  FILE *f;
  sexp_char_type ctype;
  uint8_t c;
  const orvik_armor *coding;  // codec of the open region, or null
  union {
    base64_decode_ctx base64;
    base16_decode_ctx hex;
  } state;
  uint8_t terminator;
  sexp_token token;  // kind of the token read last
};

// Sets the stream and reads nothing: call sexp_get_char before the first token.
void sexp_input_init(sexp_input *input, FILE *f);
// Advances to the next character, decoding inside an open region.
void sexp_get_char(sexp_input *input);
// Reads one token at the current character into input->token; a string's or
// comment's bytes go to `string`, which is emptied first. Leaves the current
// character on the first byte after the token.
void sexp_get_token(sexp_input *input, sexp_mode mode, orvik_buffer *string);

#endif
