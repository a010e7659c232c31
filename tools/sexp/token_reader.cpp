// SPDX-License-Identifier: MIT
// The token reader; contracts in token_reader.hpp and
// token_reader_internal.hpp.
#include "sexp/token_reader.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "common/misc.hpp"
#include "sexp/byte_class.hpp"
#include "sexp/input_internal.hpp"
#include "sexp/short_copy.hpp"
#include "sexp/stdio_window.hpp"
#include "sexp/token_reader_internal.hpp"

namespace {

// The runs below scan the bytes the stream holds (stdio_readable) in place
// and take them out with stdio_read_take, as that many getc calls; where
// the stream shows none, every byte takes sexp_input_read_raw.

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
      die(sexp_msg_out_of_memory);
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

[[noreturn]] void invalid_octal_escape(sexp_input *input) { sexp_input_fail(input, "Invalid octal escape.\n"); }

// "\ddd" after its first digit `first`: three octal digits, each read
// requiring a character, of a value up to 0377.
uint8_t octal_escape(sexp_input *input, uint8_t first) {
  unsigned value = first - '0';
  for (int i = 0; i < 2; i++) {
    const uint8_t c = sexp_input_advance_required(input);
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
    const uint8_t c = sexp_input_advance_required(input);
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

    uint8_t escaped = sexp_input_advance_required(input);
    switch (escaped) {
      case 'b':
        sexp_input_replace_char(input, '\b');
        return 1;
      case 't':
        sexp_input_replace_char(input, '\t');
        return 1;
      case 'n':
        sexp_input_replace_char(input, '\n');
        return 1;
      case 'f':
        sexp_input_replace_char(input, '\f');
        return 1;
      case 'r':
        sexp_input_replace_char(input, '\r');
        return 1;
      case '\n':
      case '\r':
        // A line continuation: the line break, LF or CR optionally paired
        // with the other one, yields nothing; the character after it is read
        // afresh and may close the string or start another escape.
        c = sexp_input_advance_required(input);
        if (c == (escaped == '\n' ? '\r' : '\n')) c = sexp_input_advance_required(input);
        continue;
      case 'v':
        sexp_input_replace_char(input, '\v');
        return 1;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
        sexp_input_replace_char(input, octal_escape(input, escaped));
        return 1;
      case 'x':
        sexp_input_replace_char(input, hex_escape(input));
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

// Reads the `length` verbatim bytes of an "n:" string and leaves the last
// one current. Outside a region the bytes are copied from the stream in
// runs straight into the buffer; a full buffer is grown through the
// one-byte path, so that the order of a read failure and an allocation
// failure is the same as there.
void get_verbatim(sexp_input *input, uint32_t length, orvik_buffer *string) {
  if (length == 0) return;
  if (input->coding) {
    sexp_push_decoded_chars(input, length, string);
    return;
  }
  while (length > 0) {
    if (string->size >= string->alloc) {
      sexp_input_advance_required(input);
      sexp_input_push(input, string);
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
    size_t got = sexp_input_read(input, string->contents + string->size, take);
    string->size += got;
    length -= static_cast<uint32_t>(got);
    if (got < take) {
      // A read error, or the end of input, as the one-byte path meets it.
      sexp_input_read_end(input);
      sexp_input_unexpected_eof(input);
    }
  }
  sexp_input_set_char(input, string->contents[string->size - 1]);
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
    sexp_input_advance_required(input);
    sexp_input_push(input, string);
  }
  sexp_input_advance(input);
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
    sexp_input_advance(input);
    if (input->ctype != SEXP_NORMAL_CHAR) break;
    sexp_input_push(input, string);
    // The rest of the block that step decoded, at once.
    sexp_push_decoded(input, string, input->decoded_end - input->decoded_pos);
  }
  sexp_input_end_coding(input);
  sexp_input_advance(input);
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
    uint8_t c = sexp_input_advance_required(input);
    if ((c == '"' || c == '\\') && !quoted_char(input, c)) break;
    sexp_input_push(input, string);
  }
  sexp_input_advance(input);
}

// The rest of sexp_get_token_string for any token. Each round appends the
// current character, then the run of token characters that the stream
// holds at once, then reads the character after them: the one that ends
// the token, or the first of the stream's next block.
[[gnu::noinline]] void get_token_run(sexp_input *input, orvik_buffer *string) {
  FILE *f = input->f;
  for (;;) {
    sexp_input_push(input, string);
    stdio_read_window w = stdio_readable(f);
    const uint8_t *end = scan_until(w.begin, w.end, BYTE_NOT_TOKEN);
    take_run(f, string, w, end - w.begin);
    if (end < w.end) {
      // The character after the token is buffered too: take it as getc
      // would.
      sexp_input_take_through(input, end);
      break;
    }
    sexp_input_read_raw(input);
    if (input->ctype != SEXP_NORMAL_CHAR || !sexp_is_token_char(input->c)) break;
  }
  assert(string->size > 0);
}

}  // namespace

void sexp_get_string_length(sexp_input *input, sexp_mode mode, orvik_buffer *string) {
  orvik_buffer_reset(string);
  input->token = SEXP_STRING;
  if (sexp_get_verbatim_buffered(input, string)) return;

  assert(input->ctype == SEXP_NORMAL_CHAR && sexp_is_digit(input->c));
  uint32_t length = input->c - '0';
  // A length has no leading zero: after "0" the marker must follow.
  if (length == 0) {
    sexp_input_advance_required(input);
  } else {
    for (uint8_t c; sexp_is_digit(c = sexp_input_advance_required(input));) {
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
        sexp_input_push(input, string);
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
  sexp_input_advance(input);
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
  // taken from the stream as by the rounds of get_token_run.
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
  get_token_run(input, string);
}

void sexp_get_comment(sexp_input *input, orvik_buffer *string) {
  orvik_buffer_reset(string);
  assert(input->ctype == SEXP_NORMAL_CHAR && input->c == ';');
  // The comment is read raw, so the stream's buffered bytes up to the line
  // feed are its text whether or not a region is open.
  do {
    sexp_input_push(input, string);
    stdio_read_window w = stdio_readable(input->f);
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(w.begin, '\n', w.end - w.begin));
    take_run(input->f, string, w, (end ? end : w.end) - w.begin);
    sexp_input_read_raw(input);
  } while (input->ctype == SEXP_NORMAL_CHAR && input->c != '\n');
  input->token = SEXP_COMMENT;
}

int sexp_get_quoted_char(sexp_input *input) { return quoted_char(input, sexp_input_advance_required(input)); }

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
      sexp_input_advance(input);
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
        stdio_read_take(input->f, sexp_scan_white(w.begin, w.end) - w.begin);
      }
      sexp_input_advance(input);
      continue;
    }
    if (start == START_STRING) {
      if (mode != SEXP_ADVANCED) sexp_input_fail(input, "Encountered advanced string in canonical mode.\n");
      sexp_get_string(input, string);
      return;
    }
    if (start == START_LIST || start == START_LIST_END) {
      input->token = start == START_LIST ? SEXP_LIST_START : SEXP_LIST_END;
      sexp_input_advance(input);
      return;
    }
    switch (start) {
      case START_LENGTH:
        sexp_get_string_length(input, mode, string);
        return;
      case START_DISPLAY:
        input->token = SEXP_DISPLAY_START;
        sexp_input_advance(input);
        return;
      case START_DISPLAY_END:
        input->token = SEXP_DISPLAY_END;
        sexp_input_advance(input);
        return;
      case START_TRANSPORT:
        if (mode == SEXP_CANONICAL) sexp_input_fail(input, "Unexpected transport data in canonical mode.\n");
        sexp_input_start_coding(input, &orvik_base64, '}');
        input->token = SEXP_TRANSPORT_START;
        sexp_input_advance(input);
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
