// SPDX-License-Identifier: MIT
// The character layer; contracts in input.hpp and input_internal.hpp.
#include "sexp/input.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/misc.hpp"
#include "sexp/byte_class.hpp"
#include "sexp/input_internal.hpp"
#include "sexp/stdio_window.hpp"

static_assert(SEXP_NORMAL_CHAR == 0 && SEXP_EOF_CHAR == 1 && SEXP_END_CHAR == 2);

namespace {

// Leaves the stream where reading one character at a time leaves it at
// the same point: gives back the raw characters of the open region decoded
// ahead of the current character and not yet needed, or with
// through_failure, those after the one the codec refuses.
void give_back(sexp_input *input, bool through_failure);

// Ends the run with a message about the input, once the stream has been
// given back: preceded by the current character's place where positions
// are counted.
[[noreturn]] void fail_here(const sexp_input *input, const char *message) {
  if (!input->stream_name) die("%s", message);
  const sexp_position at = sexp_input_position(input);
  die("%s:%" PRIu64 ":%" PRIu64 ": byte %" PRIu64 ": %s", input->stream_name, at.line, at.column, at.offset,
      message);
}

[[noreturn]] void unexpected_eof_in_coded_data(sexp_input *input) {
  sexp_input_fail(input, "Unexpected end of file in coded data.\n");
}
// The character the codec refused has been read, also where it was
// decoded ahead: it is the current character's place.
[[noreturn]] void invalid_coded_data(sexp_input *input) {
  give_back(input, true);
  fail_here(input, "Invalid coded data.\n");
}

// Adds the n bytes at p to the counts. Before the stream's first read, p
// is null, with nothing at it.
void count_bytes(sexp_input_counts *counts, const uint8_t *p, size_t n) {
  if (n == 0) return;
  const uint8_t *const start = p, *const end = p + n;
  for (const void *lf; (lf = std::memchr(p, '\n', static_cast<size_t>(end - p)));) {
    p = static_cast<const uint8_t *>(lf) + 1;
    counts->lines++;
    counts->previous_line_start = counts->line_start;
    counts->line_start = counts->bytes + static_cast<uint64_t>(p - start);
  }
  counts->bytes += n;
}

// Counts the bytes of the stream's buffer taken since the last count, up
// to the read position.
void count_taken(sexp_input *input) {
  const uint8_t *const read = stdio_readable(input->f).begin;
  count_bytes(&input->counted, input->counted_to, static_cast<size_t>(read - input->counted_to));
  input->counted_to = read;
}

// Both the codec's per-byte check and its final check report here.
inline void check_coded_data(sexp_input *input, int ok) {
  if (!ok) invalid_coded_data(input);
}

}  // namespace

void sexp_input_read_failed(int error) { die("Read error: %s\n", std::strerror(error)); }

void sexp_input_init(sexp_input *input, FILE *f) {
  input->f = f;
  // Nothing read yet: a place asked for now is the stream's start.
  input->ctype = SEXP_EOF_CHAR;
  input->c = 0;
  input->coding = nullptr;
  input->decoded_pos = input->decoded_end = 0;
  input->decoded_invalid = 0;
  input->decoded_chars = 0;
  input->stream_name = nullptr;
  input->counted_to = nullptr;
  input->counted = {};
}

void sexp_input_count_positions(sexp_input *input, const char *name) {
  input->stream_name = name;
  input->counted_to = stdio_readable(input->f).begin;
  input->counted = {};
}

int sexp_input_refill(sexp_input *input) {
  if (!input->stream_name) return stdio_getc(input->f);
  count_taken(input);
  const int c = stdio_getc(input->f);
  // The byte read is counted here, wherever the library keeps it; the
  // window now shows the bytes after it.
  if (c >= 0) {
    const uint8_t byte = static_cast<uint8_t>(c);
    count_bytes(&input->counted, &byte, 1);
  }
  input->counted_to = stdio_readable(input->f).begin;
  return c;
}

size_t sexp_input_read_counted(sexp_input *input, uint8_t *data, size_t n) {
  count_taken(input);
  const size_t got = stdio_read(data, n, input->f);
  // The bytes read, wherever they came from, are those at data; the
  // window now shows the bytes after them.
  count_bytes(&input->counted, data, got);
  input->counted_to = stdio_readable(input->f).begin;
  return got;
}

void sexp_get_raw_char(sexp_input *input) { sexp_input_read_raw(input); }

void sexp_get_char(sexp_input *input) { sexp_input_advance(input); }

void sexp_input_release(sexp_input *input) { give_back(input, false); }

void sexp_input_fail(sexp_input *input, const char *message) {
  give_back(input, false);
  fail_here(input, message);
}

void sexp_input_out_of_memory(sexp_input *input) {
  give_back(input, false);
  die("%s", sexp_msg_out_of_memory);
}

namespace {

// The raw characters of the open region taken from the stream's window
// that the one-byte path has not read: those after the one that completed
// the last byte handed out, or with through_failure, after the one that
// failed.
uint32_t chars_ahead(const sexp_input *input, bool through_failure) {
  if (!input->coding || input->decoded_chars == 0) return 0;
  // Decode them again one at a time to find it.
  const uint8_t *raw = stdio_readable(input->f).begin - input->decoded_chars;
  sexp_decode_state state = input->decoded_from;
  uint32_t used = 0;
  for (uint32_t bytes = 0; (through_failure || bytes < input->decoded_pos) && used < input->decoded_chars;) {
    uint8_t byte;
    uint32_t done = 1;
    const int ok = input->coding->decode_update(&state, &done, &byte, 1, raw + used++);
    if (!ok) break;
    bytes += done;
  }
  return input->decoded_chars - used;
}

void give_back(sexp_input *input, bool through_failure) {
  if (!input->coding || input->decoded_chars == 0) return;
  stdio_read_untake(input->f, chars_ahead(input, through_failure));
  input->decoded_chars = 0;
  input->decoded_pos = input->decoded_end = 0;
}

// Decodes the region's text that the stream's window holds, up to the
// terminator, a block at a time into the decoded bytes: exactly the bytes
// and the failure that decoding it a character at a time gives, as the
// codec takes its text in pieces of any size. False when the window holds
// no character of the region (it is empty, or the terminator comes next),
// which the one-byte path then reads.
bool fill_decoded(sexp_input *input) {
  for (stdio_read_window w = stdio_readable(input->f); w.begin < w.end; w = stdio_readable(input->f)) {
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(w.begin, input->terminator, w.size()));
    if (end == w.begin) return false;
    // No more characters than can decode to a buffer-full.
    const uint32_t chars = static_cast<uint32_t>(std::min<size_t>((end ? end : w.end) - w.begin, sizeof input->decoded));
    uint32_t done = sizeof input->decoded;
    std::memcpy(&input->decoded_from, &input->state, sizeof input->state);
    const int ok = input->coding->decode_update(&input->state, &done, input->decoded, chars, w.begin);
    stdio_read_take(input->f, chars);
    input->decoded_chars = chars;
    input->decoded_pos = 0;
    input->decoded_end = done;
    input->decoded_invalid = !ok;
    // Only white space or padding: read on.
    if (done || !ok) return true;
  }
  return false;
}

}  // namespace

void sexp_get_coded_char(sexp_input *input) {
  for (;;) {
    if (input->decoded_pos < input->decoded_end) {
      input->ctype = SEXP_NORMAL_CHAR;
      input->c = input->decoded[input->decoded_pos++];
      return;
    }
    if (input->decoded_invalid) invalid_coded_data(input);
    if (fill_decoded(input)) continue;
    input->decoded_chars = 0;
    sexp_input_read_raw(input);
    if (input->ctype == SEXP_EOF_CHAR) unexpected_eof_in_coded_data(input);
    // The terminator is matched raw, so it never reaches the codec.
    if (input->c == input->terminator) {
      input->ctype = SEXP_END_CHAR;
      return;
    }
    uint32_t done = 1;
    check_coded_data(input, input->coding->decode_update(&input->state, &done, &input->c, 1, &input->c));
    // Zero output: half a hex pair, part of a base64 group, or skipped
    // white space. Read on.
    if (done) return;
  }
}

sexp_position sexp_input_position(const sexp_input *input) {
  assert(input->stream_name);
  // Everything read up to where the one-byte path would be.
  sexp_input_counts read = input->counted;
  const uint8_t *const end = stdio_readable(input->f).begin - chars_ahead(input, false);
  count_bytes(&read, input->counted_to, static_cast<size_t>(end - input->counted_to));
  // The current character is the last byte read, unless the input has
  // ended; where it is a line feed, it ends the line before.
  uint64_t offset = read.bytes, lines = read.lines, line_start = read.line_start;
  if (input->ctype != SEXP_EOF_CHAR && offset > 0) {
    offset--;
    if (line_start > offset) {
      lines--;
      line_start = read.previous_line_start;
    }
  }
  return {offset, lines + 1, offset - line_start + 1};
}

uint8_t sexp_next_char(sexp_input *input) { return sexp_input_advance_required(input); }

void sexp_push_char(sexp_input *input, orvik_buffer *string) { sexp_input_push(input, string); }

void sexp_input_start_coding(sexp_input *input, const orvik_armor *coding, uint8_t terminator) {
  assert(!input->coding);
  input->coding = coding;
  coding->decode_init(&input->state);
  input->terminator = terminator;
  input->decoded_pos = input->decoded_end = 0;
  input->decoded_invalid = 0;
  input->decoded_chars = 0;
}

void sexp_input_end_coding(sexp_input *input) {
  assert(input->coding && input->decoded_pos == input->decoded_end);
  check_coded_data(input, input->coding->decode_final(&input->state));
  input->coding = nullptr;
}

bool sexp_input_next_region(sexp_input *input) {
  const orvik_armor *const coding = input->coding;
  if (coding != &orvik_base64 || input->ctype != SEXP_NORMAL_CHAR || input->c != ')' ||
      input->decoded_pos != input->decoded_end || input->decoded_invalid)
    return false;
  // The terminator, white space, the next region's start and the two
  // base64 digits that begin a list's start, whole in the window: "(" is
  // 0x28, whose top six bits are 10, the digit "K", and whose last two
  // bits, 0, begin the next digit, one of the sixteen from "A" to "P".
  const stdio_read_window w = stdio_readable(input->f);
  if (w.begin == w.end || *w.begin != input->terminator) return false;
  const uint8_t *const start = sexp_scan_white(w.begin + 1, w.end);
  if (w.end - start < 3 || start[0] != '{' || start[1] != 'K' || start[2] < 'A' || start[2] > 'P') return false;
  sexp_decode_state end = input->state;
  if (!coding->decode_final(&end)) return false;
  // What sexp_input_end_coding and the token reader do from the list's end
  // to the first byte of the next region, with nothing left to check.
  stdio_read_take(input->f, static_cast<size_t>(start + 1 - w.begin));
  input->coding = nullptr;
  sexp_input_start_coding(input, coding, '}');
  sexp_get_coded_char(input);
  return true;
}

void sexp_push_decoded(sexp_input *input, orvik_buffer *string, uint32_t n) {
  while (n > 0) {
    if (string->size >= string->alloc && !orvik_buffer_grow(string, 1)) {
      input->decoded_pos++;
      sexp_input_out_of_memory(input);
    }
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(string->alloc - string->size, n));
    std::memcpy(string->contents + string->size, input->decoded + input->decoded_pos, take);
    string->size += take;
    input->decoded_pos += take;
    n -= take;
  }
}

void sexp_push_decoded_chars(sexp_input *input, uint32_t length, orvik_buffer *string) {
  while (length > 0) {
    const uint32_t ahead = input->decoded_end - input->decoded_pos;
    if (ahead == 0) {
      sexp_input_advance_required(input);
      sexp_input_push(input, string);
      length--;
      continue;
    }
    const uint32_t take = std::min(ahead, length);
    sexp_push_decoded(input, string, take);
    input->c = input->decoded[input->decoded_pos - 1];
    length -= take;
  }
  input->ctype = SEXP_NORMAL_CHAR;
}
