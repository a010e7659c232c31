// The byte classes of the reader and the writer; contract in byte_class.hpp.
#include "byte_class.hpp"

// Built from sexp_token_chars, which is constant-initialised, so the table
// is complete before any dynamic initialisation runs.
const std::array<uint8_t, 256> sexp_byte_class = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; c++) {
    if (!(c < 128 && sexp_token_chars[c])) t[c] |= BYTE_NOT_TOKEN;
    if (sexp_is_white(c)) t[c] |= BYTE_WHITE;
    if (c == '"' || c == '\\') t[c] |= BYTE_QUOTE_SPECIAL;
    if (c >= 0x7f || (c < 0x20 && !sexp_escape_names[c])) t[c] |= BYTE_NOT_QUOTABLE;
    if (c < 0x20 || c == '"' || c == '\\') t[c] |= BYTE_ESCAPED;
  }
  return t;
}();
