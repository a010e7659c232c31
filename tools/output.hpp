// Writing S-expressions: the character writer with line breaks, soft line
// breaks, encoded regions wrapped at a width and optional hashing, and the
// string writer built on it.
#ifndef TOOLS_OUTPUT_HPP
#define TOOLS_OUTPUT_HPP

#include <cstdint>
#include <cstdio>

#include "misc.hpp"
#include "orvik/armor.hpp"
#include "orvik/base64.hpp"
#include "orvik/buffer.hpp"
#include "orvik/hash.hpp"

struct sexp_output {
  FILE *f;
  uint32_t line_width;  // 0: no limit
  const orvik_armor *coding;  // codec of the open region, or null
  uint32_t coding_indent;     // column at which the open region began
  int prefer_hex;
  const orvik_hash *hash;  // set when the output is hashed instead of written
  void *ctx;
  base64_encode_ctx base64;  // state of the open region's codec
  uint32_t pos;              // current column
  int soft_newline;
};

void sexp_output_init(sexp_output *output, FILE *f, uint32_t width, int prefer_hex);
void sexp_output_hash_init(sexp_output *output, const orvik_hash *hash, void *ctx);
void sexp_put_char(sexp_output *output, uint8_t c);
void sexp_put_data(sexp_output *output, uint32_t length, const uint8_t *data);
void sexp_put_newline(sexp_output *output, uint32_t indent);
void sexp_put_soft_newline(sexp_output *output, uint32_t indent);
void sexp_put_code_start(sexp_output *output, const orvik_armor *coding);
void sexp_put_code_end(sexp_output *output);
void sexp_put_digest(sexp_output *output);

// Writes one string in the canonical form, or in the advanced syntax as a
// bare token, a quoted string, or a base16 or base64 string.
void sexp_put_string(sexp_output *output, sexp_mode mode, const orvik_buffer *string);

#endif
