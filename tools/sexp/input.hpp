// SPDX-License-Identifier: MIT
// Reading S-expressions: a character layer that keeps one current character
// and decodes base64 and base16 regions in line up to their terminator, and
// the token reader built on it.
#ifndef TOOLS_INPUT_HPP
#define TOOLS_INPUT_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sexp/byte_class.hpp"
#include "common/misc.hpp"
#include "orvik/armor.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "orvik/buffer.hpp"
#include "sexp/short_copy.hpp"
#include "sexp/stdio_window.hpp"

enum sexp_char_type {
  SEXP_NORMAL_CHAR = 0,  // c holds a raw byte, or a decoded one inside a region
  SEXP_EOF_CHAR = 1,     // the stream has ended; c has no meaning
  SEXP_END_CHAR = 2,     // c holds the open region's terminator, undecoded
};

// The state of a region's decoder, of either codec.
union sexp_decode_state {
  base64_decode_ctx base64;
  base16_decode_ctx hex;
};

struct sexp_input {
  FILE *f;
  sexp_char_type ctype;
  uint8_t c;
  const orvik_armor *coding;  // codec of the open region, or null
  sexp_decode_state state;
  uint8_t terminator;
  sexp_token token;  // kind of the token read last
  // Inside a region: bytes decoded ahead of the current character, handed
  // out before anything more is read, and whether the text after them is
  // invalid (reported once they are used up).
  uint32_t decoded_pos, decoded_end;
  int decoded_invalid;
  uint8_t decoded[4096];
  // The raw characters the decoded bytes came from, taken from the
  // stream's window since it last read from its file (0 once anything else
  // is read), and the codec's state before them.
  uint32_t decoded_chars;
  sexp_decode_state decoded_from;
};

// Sets the stream and reads nothing: call sexp_get_char before the first token.
void sexp_input_init(sexp_input *input, FILE *f);
// Advances to the next character, decoding inside an open region.
void sexp_get_char(sexp_input *input);
// Leaves the stream where reading one character at a time would have left
// it: the raw characters of an open region decoded ahead of the current
// character and not yet needed are given back. For the end of a run that
// stops inside the input (the program's --once); nothing is read after it.
void sexp_input_release(sexp_input *input);
// Ends the run with `message` for an error found at the current character:
// the stream is first left where reading one character at a time leaves it
// there, as by sexp_input_release, so that whoever reads the file next
// starts at the same byte.
[[noreturn]] void sexp_input_fail(sexp_input *input, const char *message);
// The bytes that the character layer hands out next without reading any:
// inside a region the bytes decoded ahead, else the stream's window
// (stdio_window.hpp). Taking n of them with sexp_input_take is exactly n
// sexp_get_char calls that each give a normal character.
inline stdio_read_window sexp_input_window(const sexp_input *input) {
  if (input->coding) return {input->decoded + input->decoded_pos, input->decoded + input->decoded_end};
  return stdio_readable(input->f);
}

inline void sexp_input_take(sexp_input *input, size_t n) {
  if (input->coding)
    input->decoded_pos += static_cast<uint32_t>(n);
  else
    stdio_read_take(input->f, n);
}

// Makes the byte at `next`, in the window sexp_input_window shows, the
// current character and takes the window's bytes up to and including it:
// exactly the sexp_get_char calls that reach it, for a reader that has
// taken everything before it from the window itself.
inline void sexp_input_take_through(sexp_input *input, const uint8_t *next) {
  const stdio_read_window w = sexp_input_window(input);
  assert(w.begin <= next && next < w.end);
  input->ctype = SEXP_NORMAL_CHAR;
  input->c = *next;
  sexp_input_take(input, static_cast<size_t>(next + 1 - w.begin));
}

// Whether the current character is a normal one and the window holds more:
// where a run of elements taken from the window (canonical_run.hpp,
// advanced_run.hpp) can begin.
inline bool sexp_input_windowed(const sexp_input *input) {
  if (input->ctype != SEXP_NORMAL_CHAR) return false;
  const stdio_read_window w = sexp_input_window(input);
  return w.begin < w.end;
}

// Makes room in `string` for a string of `size` bytes as the token reader
// does before it reads one: emptied, and grown by doubling when it is too
// small. False when it cannot grow (the token reader then reports it).
inline bool sexp_string_room(orvik_buffer *string, size_t size) {
  orvik_buffer_reset(string);
  return string->alloc >= size || orvik_buffer_grow(string, size);
}

// The verbatim string of the canonical syntax whose first length digit is
// `digit` and whose further digits start at p, when [p, end) holds the rest
// of its digits, its colon and its bytes: sets *length and returns where
// its bytes begin. Null when it is not such a string, is not whole there,
// or has a length of ten digits or a leading zero before more digits
// (which the token reader's checked path reports).
inline const uint8_t *sexp_scan_verbatim(uint8_t digit, const uint8_t *p, const uint8_t *end,
                                         uint32_t *length) {
  uint32_t n = digit - '0';
  // After "0" the colon must follow; nine digits cannot overflow.
  if (n != 0)
    for (const uint8_t *last = p + 8; p < end && sexp_is_digit(*p); p++) {
      if (p == last) return nullptr;
      n = n * 10 + (*p - '0');
    }
  if (p == end || *p != ':' || static_cast<size_t>(end - p - 1) < n) return nullptr;
  *length = n;
  return p + 1;
}

// sexp_get_token for the commonest string of the canonical syntax, "n:"
// and its bytes, when the current character is its first digit and the
// window holds the rest of the digits, the colon, the bytes and the byte
// after them: all are taken as the one-byte path would take them, into
// `string` (emptied first, and grown as reading it byte by byte would grow
// it), and the byte after becomes current. False, having taken nothing,
// in every other case (a string sexp_scan_verbatim does not find whole, a
// buffer that must grow and cannot).
inline bool sexp_get_verbatim_buffered(sexp_input *input, orvik_buffer *string) {
  const stdio_read_window w = sexp_input_window(input);
  uint32_t length;
  const uint8_t *p = sexp_scan_verbatim(input->c, w.begin, w.end, &length);
  // The byte after the string must be there too.
  if (!p || static_cast<size_t>(w.end - p) == length || !sexp_string_room(string, length)) return false;
  sexp_copy_short(string->contents, string->alloc, p, static_cast<size_t>(w.end - p), length);
  string->size = length;
  input->token = SEXP_STRING;
  sexp_input_take_through(input, p + length);
  return true;
}

// At a transport region's last decoded byte, a list's end that is the
// current character, where the region ends right after it (nothing but its
// terminator follows, and its text is complete) and the next region
// follows it after white space only, with a list's start as its first
// decoded byte: takes the list's end, the region's end, the white space and
// the next region's start as the one-byte path takes them, which leaves
// that list's start current and the region's decoded bytes after it in
// the window. False, having taken nothing, in every other case, or where
// the stream's window does not hold the characters up to the next
// region's first byte. The parser's call (sexp_parse_next_region).
bool sexp_input_next_region(sexp_input *input);

// Reads one token at the current character into input->token; a string's or
// comment's bytes go to `string`, which is emptied first. Leaves the current
// character on the first byte after the token.
void sexp_get_token(sexp_input *input, sexp_mode mode, orvik_buffer *string);

#endif
