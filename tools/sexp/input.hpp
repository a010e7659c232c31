// SPDX-License-Identifier: MIT
// The character layer of the S-expression reader: one current character,
// with base64 and base16 regions decoded in line up to their terminator.
// The token reader (token_reader.hpp) is built on it.
#ifndef TOOLS_INPUT_HPP
#define TOOLS_INPUT_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "orvik/armor.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "sexp/enums.hpp"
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

// What the reader has counted of the bytes it read: their number, the line
// feeds among them, and where the last line and the one before it begin
// (the offset after their line feed, 0 for the first line).
struct sexp_input_counts {
  uint64_t bytes;
  uint64_t lines;
  uint64_t line_start;
  uint64_t previous_line_start;
};

// A place in the stream: the bytes before it, its line and its column,
// both from 1, the column in bytes.
struct sexp_position {
  uint64_t offset;
  uint64_t line;
  uint64_t column;
};

struct sexp_input {
  FILE *f;
  sexp_char_type ctype;
  uint8_t c;
  const orvik_armor *coding;  // codec of the open region, or null
  sexp_decode_state state;
  uint8_t terminator;
  sexp_token token;  // kind of the token read last: the token reader's, which alone sets it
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
  // Where the reader is in the stream, counted only once it is asked to
  // (sexp_input_count_positions), which names the stream: the bytes read
  // before `counted_to`, a place in the stream's buffer, with their line
  // feeds. The bytes from there up to the read position are counted when
  // the buffer is used up and when a place is asked for.
  const char *stream_name;  // null: nothing is counted
  const uint8_t *counted_to;
  sexp_input_counts counted;
};

// Sets the stream and reads nothing: call sexp_get_char before the first token.
void sexp_input_init(sexp_input *input, FILE *f);
// Has the reader count where it is in the stream from here on, the bytes
// it has not read yet starting at offset 0, and every error about the
// input that sexp_input_fail reports preceded by that place in the
// stream, called `name` there ("NAME:LINE:COLUMN: byte OFFSET: "). Call
// it before the first sexp_get_char. Without it nothing is counted: the
// stream's buffer is then only looked at where it is used up.
void sexp_input_count_positions(sexp_input *input, const char *name);
// Where the reader is in the raw stream, once it counts
// (sexp_input_count_positions): the place of the current character, where
// reading one character at a time would have read it (inside a region the
// raw character that completed the decoded byte, or the terminator), and at
// the end of input the place after the last byte.
sexp_position sexp_input_position(const sexp_input *input);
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
// starts at the same byte. Where the reader counts positions, the message
// is preceded by the current character's place (sexp_input_position).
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

#endif
