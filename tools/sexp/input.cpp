// SPDX-License-Identifier: MIT
// The character layer and the token reader; contracts in input.hpp and
// input_internal.hpp.
#include "sexp/input.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "sexp/input_internal.hpp"
#include "sexp/stdio_window.hpp"
#include "sexp/byte_class.hpp"

static_assert(SEXP_NORMAL_CHAR == 0 && SEXP_EOF_CHAR == 1 && SEXP_END_CHAR == 2);

namespace {

// Leaves the stream where reading one character at a time leaves it at
// the same point: gives back the raw characters of the open region decoded
// ahead of the current character and not yet needed, or with
// through_failure, those after the one the codec refuses.
void give_back(sexp_input *input, bool through_failure);

// The reader's fatal errors, each reported from one place. Every error
// found in what has been read goes through sexp_input_fail, which gives
// back first. A read error finds nothing decoded ahead: the stream is read
// only once those characters are used up.
[[noreturn]] void read_failed(int error) { die("Read error: %s\n", std::strerror(error)); }
// The misspelling is the tool's own text, which scripts match: keep it.
constexpr char msg_out_of_memory[] = "Virtual memory exhasuted.\n";
[[noreturn]] void out_of_memory(sexp_input *input) { sexp_input_fail(input, msg_out_of_memory); }
[[noreturn]] void unexpected_eof(sexp_input *input) { sexp_input_fail(input, msg_unexpected_eof); }
[[noreturn]] void unexpected_eof_in_coded_data(sexp_input *input) {
  sexp_input_fail(input, "Unexpected end of file in coded data.\n");
}
// The character the codec refused has been read, also where it was
// decoded ahead.
[[noreturn]] void invalid_coded_data(sexp_input *input) {
  give_back(input, true);
  die("Invalid coded data.\n");
}

// After a byte read that found none: a read error ends the run, else the
// input has ended.
void read_raw_end(sexp_input *input) {
  int error = errno;
  if (std::ferror(input->f)) read_failed(error);
  input->ctype = SEXP_EOF_CHAR;
}

// The read every advance ends in.
inline void read_raw(sexp_input *input) {
  int c = stdio_getc(input->f);
  if (c < 0) {
    read_raw_end(input);
  } else {
    input->ctype = SEXP_NORMAL_CHAR;
    input->c = static_cast<uint8_t>(c);
  }
}

// The runs below scan the bytes the stream holds (stdio_readable) in place
// and take them out with stdio_read_take, as that many getc calls; where
// the stream shows none, every byte takes read_raw.

// The token grammar by first byte: a digit starts a length prefix, white
// space is skipped, the brackets, braces, parentheses and the semicolon
// each start their own kind, and every other byte starts an advanced
// string.
enum token_start : uint8_t {
  START_STRING,
  START_LENGTH,
  START_LIST,
  START_LIST_END,
  START_DISPLAY,
  START_DISPLAY_END,
  START_TRANSPORT,
  START_WHITE,
  START_COMMENT,
};
constexpr std::array<token_start, 256> token_starts = [] {
  std::array<token_start, 256> t{};
  for (unsigned c = '0'; c <= '9'; c++) t[c] = START_LENGTH;
  t['('] = START_LIST;
  t[')'] = START_LIST_END;
  t['['] = START_DISPLAY;
  t[']'] = START_DISPLAY_END;
  t['{'] = START_TRANSPORT;
  for (unsigned c = 0; c < 256; c++)
    if (sexp_is_white(c)) t[c] = START_WHITE;
  t[';'] = START_COMMENT;
  return t;
}();

// The first byte in [p, end) whose class has one of the bits of `stop`,
// or end.
inline const uint8_t *scan_until(const uint8_t *p, const uint8_t *end, uint8_t stop) {
  // Four bytes a round while that many are left, one bound test for them.
  for (; end - p >= 4; p += 4) {
    if (sexp_byte_class[p[0]] & stop) return p;
    if (sexp_byte_class[p[1]] & stop) return p + 1;
    if (sexp_byte_class[p[2]] & stop) return p + 2;
    if (sexp_byte_class[p[3]] & stop) return p + 3;
  }
  while (p < end && !(sexp_byte_class[*p] & stop)) p++;
  return p;
}

// The first of the 16 bytes at p that is not a token character, or p + 16
// (bit 16 of the complement stands for the byte past them).
inline const uint8_t *scan_token16(const uint8_t *p) { return p + __builtin_ctz(~sexp_token_char_mask16(p)); }

// The first byte in [p, end) that is not white space, or end.
inline const uint8_t *scan_white(const uint8_t *p, const uint8_t *end) {
  while (p < end && (sexp_byte_class[*p] & BYTE_WHITE)) p++;
  return p;
}

// Appends the n bytes at data to string with the growth of one
// sexp_push_char per byte: the buffer grows (by doubling) only when it is
// full and another byte must go in, so memory runs out at the same byte as
// on that path. The bytes are the window of the stream `source`, outside
// any region, and are taken out of it as they go in, as n rounds of getc
// and sexp_push_char would take them: when the buffer cannot grow, the
// byte that did not fit has been taken already.
void push_run(orvik_buffer *string, const uint8_t *data, size_t n, FILE *source) {
  while (n > 0) {
    if (string->size >= string->alloc && !orvik_buffer_grow(string, 1)) {
      stdio_read_take(source, 1);
      die(msg_out_of_memory);
    }
    size_t take = string->alloc - string->size;
    if (take > n) take = n;
    std::memcpy(string->contents + string->size, data, take);
    string->size += take;
    stdio_read_take(source, take);
    data += take;
    n -= take;
  }
}

// push_run on the first n bytes of the window w, with short runs
// copied inline (sexp_copy_short): the bytes past the run land beyond the
// string's size, where the next byte of the string overwrites them.
inline void take_run(FILE *f, orvik_buffer *string, stdio_read_window w, size_t n) {
  const size_t room = string->alloc - string->size;
  if (n <= 16 && room >= n) {
    sexp_copy_short(string->contents + string->size, room, w.begin, w.size(), n);
  } else {
    push_run(string, w.begin, n, f);
    return;
  }
  string->size += n;
  stdio_read_take(f, n);
}

// Both the codec's per-byte check and its final check report here.
inline void check_coded_data(sexp_input *input, int ok) {
  if (!ok) invalid_coded_data(input);
}

// A decoded character of the open region; the slow half of sexp_get_char.
void get_coded_char(sexp_input *input);

// sexp_get_char, with the common case (no region) inline.
inline void advance(sexp_input *input) {
  if (input->coding)
    get_coded_char(input);
  else
    read_raw(input);
}

// sexp_next_char, inline.
inline uint8_t advance_required(sexp_input *input) {
  advance(input);
  // The open region's terminator ends a string too early just as the end of
  // input does, and is reported with the same words.
  if (input->ctype != SEXP_NORMAL_CHAR) unexpected_eof(input);
  return input->c;
}

// sexp_push_char, with the common case (room left) inline.
inline void push(sexp_input *input, orvik_buffer *string) {
  assert(input->ctype == SEXP_NORMAL_CHAR);
  if (string->size >= string->alloc && !orvik_buffer_grow(string, 1))
    out_of_memory(input);
  string->contents[string->size++] = input->c;
}

// Appends the next n of the bytes decoded ahead and hands them out, with
// the growth of one push per byte: when the buffer cannot grow, the byte
// that did not fit has been handed out, as on that path.
void push_decoded(sexp_input *input, orvik_buffer *string, uint32_t n) {
  while (n > 0) {
    if (string->size >= string->alloc && !orvik_buffer_grow(string, 1)) {
      input->decoded_pos++;
      out_of_memory(input);
    }
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(string->alloc - string->size, n));
    std::memcpy(string->contents + string->size, input->decoded + input->decoded_pos, take);
    string->size += take;
    input->decoded_pos += take;
    n -= take;
  }
}

[[noreturn]] void invalid_octal_escape(sexp_input *input) { sexp_input_fail(input, "Invalid octal escape.\n"); }

// "\ddd" after its first digit `first`: three octal digits, each read
// requiring a character, of a value up to 0377.
uint8_t octal_escape(sexp_input *input, uint8_t first) {
  unsigned value = first - '0';
  for (int i = 0; i < 2; i++) {
    const uint8_t c = advance_required(input);
    if (c < '0' || c > '7') invalid_octal_escape(input);
    value = value * 8 + (c - '0');
  }
  if (value > 0377) invalid_octal_escape(input);
  return static_cast<uint8_t>(value);
}

// "\xhh" after its "x": exactly two hexadecimal digits, of either case,
// each read requiring a character.
uint8_t hex_escape(sexp_input *input) {
  unsigned value = 0;
  for (int i = 0; i < 2; i++) {
    const uint8_t c = advance_required(input);
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      digit = (c | 0x20) - 'a' + 10;
    else
      sexp_input_fail(input, "Invalid hexadecimal escape.\n");
    value = value * 16 + digit;
  }
  return static_cast<uint8_t>(value);
}

// The rest of sexp_get_quoted_char once it has read `c`: 0 for the closing
// quote, else 1 with the string character (escapes applied) in input->c.
inline int quoted_char(sexp_input *input, uint8_t c) {
  for (;;) {
    if (c == '"') return 0;
    if (c != '\\') return 1;

    uint8_t escaped = advance_required(input);
    switch (escaped) {
      case 'b':
        input->c = '\b';
        return 1;
      case 't':
        input->c = '\t';
        return 1;
      case 'n':
        input->c = '\n';
        return 1;
      case 'f':
        input->c = '\f';
        return 1;
      case 'r':
        input->c = '\r';
        return 1;
      case '\n':
      case '\r':
        // A line continuation: the line break, LF or CR optionally paired
        // with the other one, yields nothing; the character after it is read
        // afresh and may close the string or start another escape.
        c = advance_required(input);
        if (c == (escaped == '\n' ? '\r' : '\n')) c = advance_required(input);
        continue;
      case 'v':
        input->c = '\v';
        return 1;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
        input->c = octal_escape(input, escaped);
        return 1;
      case 'x':
        input->c = hex_escape(input);
        return 1;
      case 'o':
        // Not an escape of the syntax: octal ones are the digits alone.
        invalid_octal_escape(input);
      default:
        // The backslash is dropped: "\\", "\"", "\q" give the byte itself.
        return 1;
    }
  }
}

// Verbatim bytes from the open region: the bytes decoded ahead are taken a
// run at a time, and the one-byte path decodes more, so that failures come
// in the order it meets them: the bytes decoded before a failing character
// are appended first, then an invalid character, then the terminator, then
// the end of input or a read error.
void get_verbatim_coded(sexp_input *input, uint32_t length, orvik_buffer *string) {
  while (length > 0) {
    const uint32_t ahead = input->decoded_end - input->decoded_pos;
    if (ahead == 0) {
      advance_required(input);
      push(input, string);
      length--;
      continue;
    }
    const uint32_t take = std::min(ahead, length);
    push_decoded(input, string, take);
    input->c = input->decoded[input->decoded_pos - 1];
    length -= take;
  }
  input->ctype = SEXP_NORMAL_CHAR;
}

// Reads the `length` verbatim bytes of an "n:" string and leaves the last
// one current. Outside a region the bytes are copied from the stream in
// runs straight into the buffer; a full buffer is grown through the
// one-byte path, so that the order of a read failure and an allocation
// failure is the same as there.
void get_verbatim(sexp_input *input, uint32_t length, orvik_buffer *string) {
  if (length == 0) return;
  if (input->coding) {
    get_verbatim_coded(input, length, string);
    return;
  }
  while (length > 0) {
    if (string->size >= string->alloc) {
      advance_required(input);
      push(input, string);
      length--;
      continue;
    }
    size_t take = string->alloc - string->size;
    if (take > length) take = length;
    stdio_read_window w = stdio_readable(input->f);
    if (static_cast<size_t>(w.end - w.begin) >= take) {
      // All of it is buffered: what fread would copy, without the call.
      take_run(input->f, string, w, take);
      length -= static_cast<uint32_t>(take);
      continue;
    }
    size_t got = stdio_read(string->contents + string->size, take, input->f);
    int error = errno;
    string->size += got;
    length -= static_cast<uint32_t>(got);
    if (got < take) {
      if (std::ferror(input->f)) read_failed(error);
      unexpected_eof(input);
    }
  }
  input->ctype = SEXP_NORMAL_CHAR;
  input->c = string->contents[string->size - 1];
}

// "n#...#" and "n|...|": exactly `length` decoded bytes, then the
// terminator. Called on the marker, which is also the terminator.
void get_coded_string_length(sexp_input *input, uint32_t length, orvik_buffer *string,
                             const orvik_armor *coding) {
  // The layer decodes one region at a time; inside transport data the one
  // region is taken.
  if (input->coding) sexp_input_fail(input, "Coded string inside transport data is not supported.\n");
  sexp_input_start_coding(input, coding, input->c);
  for (uint32_t i = 0; i < length; i++) {
    advance_required(input);
    push(input, string);
  }
  advance(input);
  if (input->ctype != SEXP_END_CHAR) sexp_input_fail(input, "Coded string too long.\n");
  sexp_input_end_coding(input);
}

// "#...#" and "|...|": every decoded byte up to the terminator. Called on
// the marker, which is also the terminator; leaves the byte after it
// current. The character layer decodes the text the stream holds a block
// at a time (fill_decoded): the block's first byte comes as the current
// character, the rest is appended at once, and an invalid character is
// reported by the next step, after the bytes before it.
void get_coded_string(sexp_input *input, orvik_buffer *string, const orvik_armor *coding) {
  sexp_input_start_coding(input, coding, input->c);
  // End of input cannot end this loop: inside a region it is fatal.
  for (;;) {
    advance(input);
    if (input->ctype != SEXP_NORMAL_CHAR) break;
    push(input, string);
    // The rest of the block that step decoded, at once.
    push_decoded(input, string, input->decoded_end - input->decoded_pos);
  }
  sexp_input_end_coding(input);
  advance(input);
}

// "...": sexp_get_quoted_char, with the plain characters taken inline: the
// run of them that the stream holds at once, then one at a time up to the
// next quote or backslash. Leaves the byte after the closing quote
// current. Out of line, so that sexp_get_string passes the other kinds on
// without a stack frame.
[[gnu::noinline]] void get_quoted_string(sexp_input *input, orvik_buffer *string) {
  for (;;) {
    if (!input->coding) {
      stdio_read_window w = stdio_readable(input->f);
      take_run(input->f, string, w, scan_until(w.begin, w.end, BYTE_QUOTE_SPECIAL) - w.begin);
    }
    uint8_t c = advance_required(input);
    if ((c == '"' || c == '\\') && !quoted_char(input, c)) break;
    push(input, string);
  }
  advance(input);
}

// The rest of sexp_get_token_string for any token. Each round appends the
// current character, then the run of token characters that the stream
// holds at once, then reads the character after them: the one that ends
// the token, or the first of the stream's next block.
[[gnu::noinline]] void get_token_runs(sexp_input *input, orvik_buffer *string) {
  FILE *f = input->f;
  for (;;) {
    push(input, string);
    stdio_read_window w = stdio_readable(f);
    const uint8_t *end = scan_until(w.begin, w.end, BYTE_NOT_TOKEN);
    take_run(f, string, w, end - w.begin);
    if (end < w.end) {
      // The character after the token is buffered too: take it as getc
      // would.
      sexp_input_take_through(input, end);
      break;
    }
    read_raw(input);
    if (input->ctype != SEXP_NORMAL_CHAR || !sexp_is_token_char(input->c)) break;
  }
  assert(string->size > 0);
}

}  // namespace

void sexp_input_init(sexp_input *input, FILE *f) {
  input->f = f;
  input->coding = nullptr;
  input->decoded_pos = input->decoded_end = 0;
  input->decoded_invalid = 0;
  input->decoded_chars = 0;
}

void sexp_get_raw_char(sexp_input *input) { read_raw(input); }

void sexp_get_char(sexp_input *input) { advance(input); }

void sexp_input_release(sexp_input *input) { give_back(input, false); }

void sexp_input_fail(sexp_input *input, const char *message) {
  give_back(input, false);
  die("%s", message);
}

namespace {

void give_back(sexp_input *input, bool through_failure) {
  if (!input->coding || input->decoded_chars == 0) return;
  // The one-byte path has read the characters up to the one that completed
  // the last byte handed out, or up to the one that failed: decode them
  // again one at a time to find it.
  const uint8_t *raw = stdio_readable(input->f).begin - input->decoded_chars;
  uint32_t used = 0;
  for (uint32_t bytes = 0; (through_failure || bytes < input->decoded_pos) && used < input->decoded_chars;) {
    uint8_t byte;
    uint32_t done = 1;
    const int ok = input->coding->decode_update(&input->decoded_from, &done, &byte, 1, raw + used++);
    if (!ok) break;
    bytes += done;
  }
  stdio_read_untake(input->f, input->decoded_chars - used);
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

void get_coded_char(sexp_input *input) {
  for (;;) {
    if (input->decoded_pos < input->decoded_end) {
      input->ctype = SEXP_NORMAL_CHAR;
      input->c = input->decoded[input->decoded_pos++];
      return;
    }
    if (input->decoded_invalid) invalid_coded_data(input);
    if (fill_decoded(input)) continue;
    input->decoded_chars = 0;
    read_raw(input);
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

}  // namespace

uint8_t sexp_next_char(sexp_input *input) { return advance_required(input); }

void sexp_push_char(sexp_input *input, orvik_buffer *string) { push(input, string); }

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
  const uint8_t *const start = scan_white(w.begin + 1, w.end);
  if (w.end - start < 3 || start[0] != '{' || start[1] != 'K' || start[2] < 'A' || start[2] > 'P') return false;
  sexp_decode_state end = input->state;
  if (!coding->decode_final(&end)) return false;
  // What sexp_input_end_coding and the token reader do from the list's end
  // to the first byte of the next region, with nothing left to check.
  stdio_read_take(input->f, static_cast<size_t>(start + 1 - w.begin));
  input->coding = nullptr;
  sexp_input_start_coding(input, coding, '}');
  get_coded_char(input);
  return true;
}

void sexp_get_string_length(sexp_input *input, sexp_mode mode, orvik_buffer *string) {
  orvik_buffer_reset(string);
  input->token = SEXP_STRING;
  if (sexp_get_verbatim_buffered(input, string)) return;

  assert(input->ctype == SEXP_NORMAL_CHAR && sexp_is_digit(input->c));
  uint32_t length = input->c - '0';
  // A length has no leading zero: after "0" the marker must follow.
  if (length == 0) {
    advance_required(input);
  } else {
    for (uint8_t c; sexp_is_digit(c = advance_required(input));) {
      uint32_t digit = c - '0';
      if (length > (UINT32_MAX - digit) / 10) sexp_input_fail(input, "String length too large.\n");
      length = length * 10 + digit;
    }
  }

  switch (input->c) {
    case ':':
      get_verbatim(input, length, string);
      break;
    case '"':
      if (mode != SEXP_ADVANCED) sexp_input_fail(input, "Encountered quoted string in canonical mode.\n");
      for (uint32_t i = 0; i < length; i++) {
        if (!sexp_get_quoted_char(input)) sexp_input_fail(input, "Unexpected end of string.\n");
        push(input, string);
      }
      if (sexp_get_quoted_char(input)) sexp_input_fail(input, "Quoted string longer than expected.\n");
      break;
    case '#':
      get_coded_string_length(input, length, string, &orvik_base16);
      break;
    case '|':
      get_coded_string_length(input, length, string, &orvik_base64);
      break;
    default:
      sexp_input_fail(input, "Invalid string.\n");
  }
  // Past the last verbatim byte, the closing quote or the terminator.
  advance(input);
}

void sexp_get_string(sexp_input *input, orvik_buffer *string) {
  orvik_buffer_reset(string);
  input->token = SEXP_STRING;

  switch (input->c) {
    case '"':
      get_quoted_string(input, string);
      break;
    case '#':
      get_coded_string(input, string, &orvik_base16);
      break;
    case '|':
      get_coded_string(input, string, &orvik_base64);
      break;
    default:
      sexp_get_token_string(input, string);
      break;
  }
}

void sexp_get_token_string(sexp_input *input, orvik_buffer *string) {
  assert(!input->coding && input->ctype == SEXP_NORMAL_CHAR);
  if (!sexp_is_token_char(input->c)) sexp_input_fail(input, "Invalid token.\n");
  // A short token that the stream holds whole, with the character after
  // it, going into a buffer with room for 17 bytes: the current character
  // and 16 bytes of the window stored at once, the bytes past the token
  // overwritten by the next string. The same bytes and the same character
  // taken from the stream as by the rounds of get_token_runs.
  FILE *f = input->f;
  const stdio_read_window w = stdio_readable(f);
  if (w.end - w.begin >= 16 && string->alloc - string->size >= 17) {
    const uint8_t *end = scan_token16(w.begin);
    if (end < w.begin + 16) {
      uint8_t *dst = string->contents + string->size;
      dst[0] = input->c;
      sexp_copy_short(dst + 1, string->alloc - string->size - 1, w.begin, w.size(), end - w.begin);
      string->size += 1 + (end - w.begin);
      sexp_input_take_through(input, end);
      return;
    }
  }
  get_token_runs(input, string);
}

void sexp_get_comment(sexp_input *input, orvik_buffer *string) {
  orvik_buffer_reset(string);
  assert(input->ctype == SEXP_NORMAL_CHAR && input->c == ';');
  // The comment is read raw, so the stream's buffered bytes up to the line
  // feed are its text whether or not a region is open.
  do {
    push(input, string);
    stdio_read_window w = stdio_readable(input->f);
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(w.begin, '\n', w.end - w.begin));
    take_run(input->f, string, w, (end ? end : w.end) - w.begin);
    read_raw(input);
  } while (input->ctype == SEXP_NORMAL_CHAR && input->c != '\n');
  input->token = SEXP_COMMENT;
}

int sexp_get_quoted_char(sexp_input *input) { return quoted_char(input, advance_required(input)); }

void sexp_get_token(sexp_input *input, sexp_mode mode, orvik_buffer *string) {
  for (;;) {
    if (input->ctype != SEXP_NORMAL_CHAR) {
      if (input->ctype == SEXP_EOF_CHAR) {
        input->token = SEXP_EOF;
        return;
      }
      // The "}" of the open transport region.
      input->token = SEXP_CODING_END;
      sexp_input_end_coding(input);
      advance(input);
      return;
    }

    // White space, strings and lists, most of the tokens, each take a test
    // of their own before the switch on the rest: their branches predict
    // far better than one indirect jump for every token.
    const token_start start = token_starts[input->c];
    if (start == START_WHITE) {
      if (mode == SEXP_CANONICAL) sexp_input_fail(input, "Whitespace encountered in canonical mode.\n");
      if (!input->coding) {
        // The rest of a run of white space, as far as the stream holds it.
        stdio_read_window w = stdio_readable(input->f);
        stdio_read_take(input->f, scan_white(w.begin, w.end) - w.begin);
      }
      advance(input);
      continue;
    }
    if (start == START_STRING) {
      if (mode != SEXP_ADVANCED) sexp_input_fail(input, "Encountered advanced string in canonical mode.\n");
      sexp_get_string(input, string);
      return;
    }
    if (start == START_LIST || start == START_LIST_END) {
      input->token = start == START_LIST ? SEXP_LIST_START : SEXP_LIST_END;
      advance(input);
      return;
    }
    switch (start) {
      case START_LENGTH:
        sexp_get_string_length(input, mode, string);
        return;
      case START_DISPLAY:
        input->token = SEXP_DISPLAY_START;
        advance(input);
        return;
      case START_DISPLAY_END:
        input->token = SEXP_DISPLAY_END;
        advance(input);
        return;
      case START_TRANSPORT:
        if (mode == SEXP_CANONICAL) sexp_input_fail(input, "Unexpected transport data in canonical mode.\n");
        sexp_input_start_coding(input, &orvik_base64, '}');
        input->token = SEXP_TRANSPORT_START;
        advance(input);
        return;
      case START_COMMENT:
        if (mode == SEXP_CANONICAL) sexp_input_fail(input, "Comment encountered in canonical mode.\n");
        sexp_get_comment(input, string);
        return;
      case START_WHITE:
      case START_STRING:
      case START_LIST:
      case START_LIST_END:
        break;  // taken above
    }
  }
}
