// SPDX-License-Identifier: MIT
// Steps of the character layer that only the reader's own modules (the
// character layer and the token reader) and their unit tests call: the raw
// and the required advance, the append to a string buffer, opening and
// closing a decoded region, and the bytes decoded ahead handed out a run at
// a time. The advances and the append are inline here for the token
// reader's loops, with the reader's fatal errors they end in.
#ifndef TOOLS_INPUT_INTERNAL_HPP
#define TOOLS_INPUT_INTERNAL_HPP

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "orvik/armor.hpp"
#include "orvik/buffer.hpp"
#include "sexp/input.hpp"
#include "sexp/messages.hpp"
#include "sexp/stdio_window.hpp"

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

// The reader's fatal errors, each reported from one place. Every error
// found in what has been read goes through sexp_input_fail, which gives
// back first. A read error finds nothing decoded ahead: the stream is read
// only once those characters are used up.
[[noreturn]] void sexp_input_read_failed(int error);
// The misspelling is the tool's own text, which scripts match: keep it.
inline constexpr char sexp_msg_out_of_memory[] = "Virtual memory exhasuted.\n";
// Gives back as sexp_input_fail does; the message is about the machine,
// not the input, so it never has a place before it.
[[noreturn]] void sexp_input_out_of_memory(sexp_input *input);
[[noreturn]] inline void sexp_input_unexpected_eof(sexp_input *input) {
  sexp_input_fail(input, msg_unexpected_eof);
}

// After a byte read that found none: a read error ends the run, else the
// input has ended.
inline void sexp_input_read_end(sexp_input *input) {
  int error = errno;
  if (std::ferror(input->f)) sexp_input_read_failed(error);
  input->ctype = SEXP_EOF_CHAR;
}

// getc on the stream once its window is used up, which refills it: where
// positions are counted, the bytes of the window used up are counted first,
// and the byte read.
int sexp_input_refill(sexp_input *input);

// sexp_get_raw_char, inline: the read every advance ends in. What getc
// does, with its refill through sexp_input_refill, so that counting
// positions costs nothing per byte: only where the library shows no
// window (a portable build) does each byte take getc, and then, when
// positions are counted, sexp_input_refill.
inline void sexp_input_read_raw(sexp_input *input) {
  FILE *const f = input->f;
  const stdio_read_window w = stdio_readable(f);
  int c;
  if (w.begin < w.end) {
    c = *w.begin;
    stdio_read_take(f, 1);
  } else if (!STDIO_WINDOW_KNOWN && !input->stream_name) {
    c = stdio_getc(f);
  } else {
    c = sexp_input_refill(input);
  }
  if (c < 0) {
    sexp_input_read_end(input);
  } else {
    input->ctype = SEXP_NORMAL_CHAR;
    input->c = static_cast<uint8_t>(c);
  }
}

// stdio_read on the input's stream, for a run of bytes that may bypass its
// buffer: where positions are counted, the bytes it reads are counted.
size_t sexp_input_read_counted(sexp_input *input, uint8_t *data, size_t n);
inline size_t sexp_input_read(sexp_input *input, uint8_t *data, size_t n) {
  if (!input->stream_name) return stdio_read(data, n, input->f);
  return sexp_input_read_counted(input, data, n);
}

// A decoded character of the open region; the slow half of sexp_get_char.
void sexp_get_coded_char(sexp_input *input);

// sexp_get_char, with the common case (no region) inline.
inline void sexp_input_advance(sexp_input *input) {
  if (input->coding)
    sexp_get_coded_char(input);
  else
    sexp_input_read_raw(input);
}

// sexp_next_char, inline.
inline uint8_t sexp_input_advance_required(sexp_input *input) {
  sexp_input_advance(input);
  // The open region's terminator ends a string too early just as the end of
  // input does, and is reported with the same words.
  if (input->ctype != SEXP_NORMAL_CHAR) sexp_input_unexpected_eof(input);
  return input->c;
}

// sexp_push_char, with the common case (room left) inline.
inline void sexp_input_push(sexp_input *input, orvik_buffer *string) {
  assert(input->ctype == SEXP_NORMAL_CHAR);
  if (string->size >= string->alloc && !orvik_buffer_grow(string, 1))
    sexp_input_out_of_memory(input);
  string->contents[string->size++] = input->c;
}

// Makes c, a normal character, the current one: the last byte of a string
// that the token reader took in a run.
inline void sexp_input_set_char(sexp_input *input, uint8_t c) {
  input->ctype = SEXP_NORMAL_CHAR;
  input->c = c;
}

// Replaces the current character, a normal one, by c: the byte that an
// escape of a quoted string stands for.
inline void sexp_input_replace_char(sexp_input *input, uint8_t c) { input->c = c; }

// Appends the next n of the bytes decoded ahead and hands them out, with
// the growth of one push per byte: when the buffer cannot grow, the byte
// that did not fit has been handed out, as on that path.
void sexp_push_decoded(sexp_input *input, orvik_buffer *string, uint32_t n);

// Appends the next `length` characters of the open region to string and
// leaves the last one current, as that many sexp_next_char and
// sexp_push_char: the bytes decoded ahead are taken a run at a time, and
// the one-byte path decodes more, so that failures come in the order it
// meets them: the bytes decoded before a failing character are appended
// first, then an invalid character, then the terminator, then the end of
// input or a read error.
void sexp_push_decoded_chars(sexp_input *input, uint32_t length, orvik_buffer *string);

#endif
