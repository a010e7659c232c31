// SPDX-License-Identifier: MIT
// The character writer and the string writer; contracts in output.hpp.
#include "sexp/output.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "orvik/base16.hpp"
#include "sexp/output_internal.hpp"
#include "sexp/stdio_window.hpp"
#include "sexp/byte_class.hpp"

// Copies n bytes into the stream's buffer when they fit in the room it has
// left, as n putc calls would; returns false, having written nothing, when
// they do not fit (a line-buffered or unbuffered stream has no room).
// `readable` bytes may be read at data (at least n; sexp_copy_short).
static inline bool put_buffered(FILE *f, const uint8_t *data, size_t n, size_t readable) {
  stdio_write_window room = stdio_writable(f);
  if (room.size < n) return false;
  sexp_copy_short(room.begin, room.size, data, readable, n);
  stdio_write_commit(f, n);
  return true;
}

// Every byte that reaches the stream passes here, and only here are the
// column advanced and a pending soft break cancelled.
// A failed write ends the run, reported from this one place.
[[noreturn]] static void write_failed() { die(msg_write_failed, std::strerror(errno)); }

static void sexp_put_raw_char(sexp_output *output, uint8_t c) {
  if (stdio_putc(c, output->f) < 0) write_failed();
  output->pos++;
  output->soft_newline = 0;
}

// Takes the n bytes stored at the stream's write position into the stream.
static inline void stream_commit(sexp_output *output, size_t n) {
  stdio_write_commit(output->f, n);
  output->pos += static_cast<uint32_t>(n);
  output->soft_newline = 0;
}

void sexp_output_init(sexp_output *output, FILE *f, uint32_t width, int prefer_hex) {
  output->f = f;
  output->line_width = width;
  output->coding = nullptr;
  output->prefer_hex = prefer_hex;
  output->hash = nullptr;
  output->ctx = nullptr;
  output->pos = 0;
  output->soft_newline = 0;
  output->hash_staged = 0;
}

void sexp_output_hash_init(sexp_output *output, const orvik_hash *hash, void *ctx) {
  output->hash = hash;
  output->ctx = ctx;
  hash->init(ctx);
}

// sexp_put_char inside a region: the encoded characters, each wrapped by
// the line rule. Out of line, like the hash's call below, so that a plain
// character costs no stack frame.
[[gnu::noinline]] static void put_coded_char(sexp_output *output, uint8_t c) {
  uint8_t encoded[2];
  uint32_t done = output->coding->encode_update(&output->base64, encoded, 1, &c);
  assert(done <= sizeof encoded);
  for (uint32_t i = 0; i < done; i++) {
    // Wrap before a character, never after the last one; every line of
    // the region gets at least ten characters, however far right it began
    // (the sum cannot overflow: the column fits in 32 bits, the sum in 64).
    if (output->line_width && output->pos >= output->line_width &&
        output->pos >= uint64_t{output->coding_indent} + 10)
      sexp_put_newline(output, output->coding_indent);
    sexp_put_raw_char(output, encoded[i]);
  }
}

// The hash takes its bytes in blocks: they are staged and handed over when
// the stage is full and before each digest, which gives the digest of the
// same bytes as one update a byte would.
static void flush_hash_stage(sexp_output *output) {
  if (output->hash_staged) output->hash->update(output->ctx, output->hash_staged, output->hash_stage);
  output->hash_staged = 0;
}

// Bytes for the hash: staged, or a run longer than the stage handed over
// at once, at most 16384 bytes an update.
static void put_hashed(sexp_output *output, const uint8_t *data, size_t length) {
  if (length <= sizeof output->hash_stage - output->hash_staged) {
    std::memcpy(output->hash_stage + output->hash_staged, data, length);
    output->hash_staged += static_cast<uint32_t>(length);
    return;
  }
  flush_hash_stage(output);
  if (length < sizeof output->hash_stage) {
    put_hashed(output, data, length);
    return;
  }
  while (length > 0) {
    uint32_t take = static_cast<uint32_t>(std::min<size_t>(length, 16384));
    output->hash->update(output->ctx, take, data);
    data += take;
    length -= take;
  }
}

[[gnu::noinline]] static void put_hashed_char(sexp_output *output, uint8_t c) {
  if (output->hash_staged == sizeof output->hash_stage) flush_hash_stage(output);
  output->hash_stage[output->hash_staged++] = c;
}

void sexp_put_char(sexp_output *output, uint8_t c) {
  if (output->coding)
    put_coded_char(output, c);
  else if (output->hash)
    put_hashed_char(output, c);
  else
    sexp_put_raw_char(output, c);
}

// A run of bytes straight to the stream, as that many sexp_put_raw_char.
static void put_raw_run(sexp_output *output, const uint8_t *data, size_t length) {
  if (length == 0) return;
  if (!put_buffered(output->f, data, length, length) && !stdio_write(output->f, data, length))
    write_failed();
  // The column counts modulo 2^32, as one increment a byte would.
  output->pos += static_cast<uint32_t>(length);
  output->soft_newline = 0;
}

// Collects what put_encoded_staged writes, so that a whole block of
// encoded text with its line breaks goes to the stream in one call: one
// block write of tens of kilobytes rather than one per buffer of the
// stream. The column and the soft break flag are kept as if every byte
// had been written at once.
struct staged_text {
  uint8_t bytes[65536];
  size_t size = 0;
};

static void flush_staged(sexp_output *output, staged_text *staged) {
  if (!stdio_write(output->f, staged->bytes, staged->size)) write_failed();
  staged->size = 0;
}

// The wrap rule of sexp_put_char for the encoded characters of the open
// region: a break before a character whenever the column has reached the
// larger of the width and the region's indentation plus ten.
static uint64_t wrap_limit(const sexp_output *output) {
  return std::max(uint64_t{output->line_width}, uint64_t{output->coding_indent} + 10);
}

// Encoded characters with their line breaks, staged (see staged_text).
[[gnu::noinline]] static void put_encoded_staged(sexp_output *output, const uint8_t *chars, size_t length) {
  const uint64_t limit = wrap_limit(output);
  const uint32_t indent = output->coding_indent;
  staged_text staged;
  while (length > 0) {
    if (output->pos >= limit) {
      if (output->soft_newline || indent >= sizeof staged.bytes / 2) {
        // The rare breaks (a pending soft break absorbs this one; a very
        // deep indentation) take the writer's own path.
        flush_staged(output, &staged);
        sexp_put_newline(output, indent);
      } else {
        if (staged.size + 1 + indent > sizeof staged.bytes) flush_staged(output, &staged);
        staged.bytes[staged.size++] = '\n';
        std::memset(staged.bytes + staged.size, ' ', indent);
        staged.size += indent;
        output->pos = indent;
      }
    }
    if (staged.size == sizeof staged.bytes) flush_staged(output, &staged);
    // A break absorbed by a soft break leaves the column past the limit:
    // then only one character goes before the next test.
    uint64_t take = output->pos < limit ? limit - output->pos : 1;
    take = std::min<uint64_t>({take, length, sizeof staged.bytes - staged.size});
    std::memcpy(staged.bytes + staged.size, chars, take);
    staged.size += take;
    output->pos += static_cast<uint32_t>(take);
    output->soft_newline = 0;
    chars += take;
    length -= take;
  }
  flush_staged(output, &staged);
}

// The longest text that put_encoded_run writes on in the emptied buffer
// rather than staged: the region's short texts (put_coded_data).
constexpr size_t refill_most = 2048;

// Encoded characters of the open region with the line breaks of the wrap
// rule. Whole lines, each with the break before it, go straight into the
// stream's buffer while it has room for them (a fully buffered stream),
// as many putc calls would store them; what is left of a long text, and
// the rare cases (a pending soft break, an indentation deeper than one
// copy of the spaces, a stream without a buffer or with a full one), are
// staged. `readable` bytes may be read at chars (at least length).
static void put_encoded_run(sexp_output *output, const uint8_t *chars, size_t length, size_t readable) {
  const uint64_t limit = wrap_limit(output);
  // Text that ends before the limit meets no break (a digest, a short
  // string): one run, as without a width.
  if (!output->line_width || output->pos + uint64_t{length} <= limit) {
    put_raw_run(output, chars, length);
    return;
  }
  const uint32_t indent = output->coding_indent;
  if (!output->soft_newline && indent < sexp_newline_spaces.size()) {
    stdio_write_window room = stdio_writable(output->f);
    // A short text on a stream with a buffer goes on where the room runs
    // out: the line that does not fit takes the writer's own calls, which
    // hand the full buffer to the library, and the lines after it go
    // into the emptied buffer. A long one is staged from there, to be
    // written in blocks.
    const bool refill = room.size > 0 && length <= refill_most;
    for (;;) {
      uint8_t *p = room.begin;
      size_t left = room.size;
      // The column stays below the limit, which is below 2^32 here.
      uint64_t pos = output->pos;
      while (length > 0) {
        const bool wrap = pos >= limit;
        const size_t newline = wrap ? 1 + indent : 0;
        // The line goes on up to the limit, from the column after the break.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(limit - (wrap ? indent : pos), length));
        if (left < take || left - take < newline) break;
        if (newline) {
          sexp_copy_short(p, left, sexp_newline_spaces.data(), sexp_newline_spaces.size(), newline);
          pos = indent;
        }
        sexp_copy_short(p + newline, left - newline, chars, readable, take);
        p += newline + take;
        left -= newline + take;
        pos += take;
        chars += take;
        readable -= take;
        length -= take;
      }
      if (p != room.begin) {
        stdio_write_commit(output->f, static_cast<size_t>(p - room.begin));
        output->pos = static_cast<uint32_t>(pos);
        output->soft_newline = 0;
      }
      if (length == 0) return;
      if (!refill) break;
      if (output->pos >= limit) sexp_put_newline(output, indent);
      const size_t take = static_cast<size_t>(std::min<uint64_t>(limit - output->pos, length));
      put_raw_run(output, chars, take);
      chars += take;
      readable -= take;
      length -= take;
      room = stdio_writable(output->f);
    }
  }
  put_encoded_staged(output, chars, length);
}

// A region's text in blocks of whole groups, which the codec encodes into
// chars; the encoded text of a block fits there (twice its bytes, base16).
[[gnu::noinline]] static void put_coded_blocks(sexp_output *output, uint32_t length, const uint8_t *data) {
  constexpr uint32_t block = 3 * 8192;
  uint8_t chars[2 * block];
  while (length > 0) {
    uint32_t take = std::min(length, block);
    uint32_t done = output->coding->encode_update(&output->base64, chars, take, data);
    assert(done <= 2 * take);
    put_encoded_run(output, chars, done, sizeof chars);
    data += take;
    length -= take;
  }
}

// A region's text: a short one, such as the stage of a run, encoded
// straight into the stream's buffer where it meets no break, else into a
// small buffer of its own; a long one a block at a time.
static void put_coded_data(sexp_output *output, uint32_t length, const uint8_t *data) {
  constexpr uint32_t small = 3 * 256;
  static_assert(2 * small <= refill_most);
  if (length > small) {
    put_coded_blocks(output, length, data);
    return;
  }
  // Text that surely ends before the limit (a digest, a short string)
  // meets no break: encoded straight into the stream's buffer when it has
  // the room.
  const uint32_t most = output->coding->encode_length(length);
  uint8_t *at;
  if ((!output->line_width || output->pos + uint64_t{most} <= wrap_limit(output)) &&
      stdio_write_reserve(output->f, most, &at)) {
    const uint32_t done = output->coding->encode_update(&output->base64, at, length, data);
    assert(done <= most);
    if (done > 0) stream_commit(output, done);
    return;
  }
  uint8_t chars[2 * small];
  uint32_t done = output->coding->encode_update(&output->base64, chars, length, data);
  assert(done <= 2 * length);
  put_encoded_run(output, chars, done, sizeof chars);
}

// sexp_put_char on each byte, routed once for the whole run: a region's
// codec and a hash take many bytes per call (a hash at most 16384), and
// plain bytes are written as one run.
void sexp_put_data(sexp_output *output, uint32_t length, const uint8_t *data) {
  if (output->coding)
    put_coded_data(output, length, data);
  else if (output->hash)
    put_hashed(output, data, length);
  else
    put_raw_run(output, data, length);
}

void sexp_put_lines(sexp_output *output, uint32_t length, const uint8_t *data, uint32_t line_start) {
  assert(!output->coding && !output->hash && line_start <= length);
  put_raw_run(output, data, length);
  output->pos = length - line_start;
}

void sexp_put_newline(sexp_output *output, uint32_t indent) {
  if (output->soft_newline) {
    output->soft_newline = 0;
    return;
  }
  // The break and the spaces as one run into the stream's buffer, as one
  // sexp_put_raw_char each when they fit there.
  if (indent < sexp_newline_spaces.size() &&
      put_buffered(output->f, sexp_newline_spaces.data(), 1 + indent, sexp_newline_spaces.size())) {
    output->pos = indent;
    return;
  }
  sexp_put_raw_char(output, '\n');
  output->pos = 0;
  for (uint32_t left = indent; left > 0;) {
    uint32_t take = std::min<uint32_t>(left, sexp_newline_spaces.size() - 1);
    put_raw_run(output, sexp_newline_spaces.data() + 1, take);
    left -= take;
  }
  output->pos = indent;
}

void sexp_put_soft_newline(sexp_output *output, uint32_t indent) {
  sexp_put_newline(output, indent);
  output->soft_newline = 1;
}

void sexp_put_code_start(sexp_output *output, const orvik_armor *coding) {
  assert(!output->coding);
  output->coding_indent = output->pos;
  output->coding = coding;
  coding->encode_init(&output->base64);
}

void sexp_put_code_end(sexp_output *output) {
  assert(output->coding);
  const orvik_armor *coding = output->coding;
  // The final characters leave the region first, so they are never wrapped:
  // a padded last group stays on the line with the rest of the text. They
  // go straight into the stream's buffer when nothing is hashed and it has
  // the room, else through sexp_put_data.
  output->coding = nullptr;
  uint8_t *at;
  if (!output->hash && stdio_write_reserve(output->f, coding->encode_final_length, &at)) {
    const uint32_t done = coding->encode_final(&output->base64, at);
    assert(done <= coding->encode_final_length);
    if (done > 0) stream_commit(output, done);
    return;
  }
  uint8_t final[3];
  assert(coding->encode_final_length <= sizeof final);
  uint32_t done = coding->encode_final(&output->base64, final);
  sexp_put_data(output, done, final);
}

// The digits go through sexp_put_data, which routes them exactly as one
// sexp_put_char each.
void sexp_put_length(sexp_output *output, uint32_t length) {
  uint8_t digits[10];
  const uint8_t *end = sexp_format_length(length, digits);
  sexp_put_data(output, static_cast<uint32_t>(end - digits), digits);
}

void sexp_put_digest(sexp_output *output) {
  assert(output->hash);
  const unsigned size = output->hash->digest_size;
  // The largest digest of the library is 64 bytes (sha512).
  uint8_t digest[64];
  assert(size <= sizeof digest);
  flush_hash_stage(output);
  output->hash->digest(output->ctx, size, digest);
  sexp_put_code_start(output, &orvik_base16);
  sexp_put_data(output, size, digest);
  sexp_put_code_end(output);
}

// ---------------------------------------------------------------------------
// Strings. The canonical syntax has one form, the verbatim one: the length
// in decimal, a colon and the bytes. The advanced syntax chooses among
// four in sexp_choose_advanced_form. Each syntax has a dispatcher that first
// tries its fast path, which formats a short string straight into the
// stream's buffer (stdio_window.hpp) when nothing is encoded or hashed and
// the room is there; every other case writes through sexp_put_char and
// sexp_put_data, which route the bytes to a region, a hash or the stream.

// The plain route of sexp_put_char, when no region is open: room for n
// bytes in the stream's buffer (stdio_window.hpp) or, while hashing, in the
// hash's stage; false when the stream has not that much room. What is
// stored there is then taken with plain_commit, as n sexp_put_char would
// take it: into the stream with the column advanced, or into the hash with
// nothing written.
// Room for n bytes in the hash's stage, or null. Out of line and returning
// its answer, so that the stream's path keeps its room in registers.
[[gnu::noinline]] static uint8_t *hash_reserve(sexp_output *output, size_t n) {
  if (n > sizeof output->hash_stage) return nullptr;
  if (n > sizeof output->hash_stage - output->hash_staged) flush_hash_stage(output);
  return output->hash_stage + output->hash_staged;
}

static inline bool plain_reserve(sexp_output *output, size_t n, uint8_t **at) {
  if (output->hash) return (*at = hash_reserve(output, n)) != nullptr;
  return stdio_write_reserve(output->f, n, at);
}

static inline void plain_commit(sexp_output *output, size_t n) {
  if (output->hash)
    output->hash_staged += static_cast<uint32_t>(n);
  else
    stream_commit(output, n);
}

// The bytes as they are, when no region is open: straight into the
// stream's buffer when they fit, or into the hash, as one sexp_put_char
// each. False, having written nothing, when they must take sexp_put_data.
// `readable` bytes may be read at data (at least length).
static inline bool put_plain(sexp_output *output, const uint8_t *data, size_t length, size_t readable) {
  if (output->coding) return false;
  if (output->hash) {
    put_hashed(output, data, length);
    return true;
  }
  if (!put_buffered(output->f, data, length, readable)) return false;
  output->pos += static_cast<uint32_t>(length);
  output->soft_newline = 0;
  return true;
}

static inline void put_bytes(sexp_output *output, const uint8_t *data, size_t length, size_t readable) {
  if (!put_plain(output, data, length, readable)) sexp_put_data(output, static_cast<uint32_t>(length), data);
}

// The canonical fast path for a string of 1 to 16 bytes whose buffer holds
// at least 16: the length, the colon and 16 bytes copied at once into the
// stream's buffer; the bytes past the string land beyond the write
// position, where the next write covers them, so only the string's own
// bytes are ever written out. False, having written nothing, when the room
// is not there or something is encoded or hashed.
static inline bool put_canonical_short(sexp_output *output, const orvik_buffer *string) {
  const uint32_t size = static_cast<uint32_t>(string->size);
  if (output->coding || output->hash || size - 1 >= 16 || string->alloc < 16) return false;
  uint8_t *p;
  if (!stdio_write_reserve(output->f, 3 + 16, &p)) return false;
  uint8_t *colon = sexp_format_length(size, p);
  *colon = ':';
  sexp_copy_short(colon + 1, p + 3 + 16 - (colon + 1), string->contents, string->alloc, size);
  stream_commit(output, colon + 1 + size - p);
  return true;
}

// The verbatim form through sexp_put_data, which routes it to a region, a
// hash or the stream: the length prefix and the bytes, a short string with
// its prefix in one run.
[[gnu::noinline]] static void put_verbatim_routed(sexp_output *output, const uint8_t *s, uint32_t size) {
  uint8_t text[11 + 16];
  uint8_t *colon = sexp_format_length(size, text);
  *colon = ':';
  const size_t prefix = colon + 1 - text;
  if (size <= 16) {
    sexp_copy_short(colon + 1, text + sizeof text - (colon + 1), s, size, size);
    put_bytes(output, text, prefix + size, sizeof text);
    return;
  }
  sexp_put_data(output, static_cast<uint32_t>(prefix), text);
  sexp_put_data(output, size, s);
}

// The verbatim form of any string: formatted straight into the stream's
// buffer or the hash's stage when no region is open and there is room for
// the whole of it (at most 10 digits and the colon before the bytes).
[[gnu::noinline]] static void put_verbatim(sexp_output *output, const orvik_buffer *string) {
  const uint8_t *s = string->contents;
  const uint32_t size = static_cast<uint32_t>(string->size);
  // A short string is copied as 16 bytes at once, as in the fast path.
  const bool short16 = size <= 16 && string->alloc >= 16;
  const size_t reserved = short16 ? 3 + 16 : size_t{size} + 11;
  uint8_t *p;
  if (output->coding || !plain_reserve(output, reserved, &p)) {
    put_verbatim_routed(output, s, size);
    return;
  }
  uint8_t *colon = sexp_format_length(size, p);
  *colon = ':';
  sexp_copy_short(colon + 1, p + reserved - (colon + 1), s, string->alloc, size);
  plain_commit(output, colon + 1 + size - p);
}

[[gnu::noinline]] static void put_canonical_string(sexp_output *output, const orvik_buffer *string) {
  if (!put_canonical_short(output, string)) put_verbatim(output, string);
}

// The quoted form: runs of bytes written as they are between the escaped
// ones; a short string without escapes, with its quotes, in one run.
static void put_quoted(sexp_output *output, const uint8_t *s, uint32_t size, uint8_t bits) {
  if (!(bits & BYTE_ESCAPED) && size <= 62) {
    uint8_t text[64];
    text[0] = '"';
    if (size) std::memcpy(text + 1, s, size);
    text[size + 1] = '"';
    put_bytes(output, text, size + 2, sizeof text);
    return;
  }
  sexp_put_char(output, '"');
  uint32_t run = 0;
  for (uint32_t i = 0; i < size; i++) {
    const uint8_t c = s[i];
    if (sexp_byte_class[c] & BYTE_ESCAPED) {
      sexp_put_data(output, i - run, s + run);
      run = i + 1;
      sexp_put_char(output, '\\');
      assert(c >= 0x20 || sexp_escape_names[c]);
      sexp_put_char(output, c < 0x20 ? sexp_escape_names[c] : c);
    }
  }
  sexp_put_data(output, size - run, s + run);
  sexp_put_char(output, '"');
}

// An encoded form between its delimiters.
static void put_encoded(sexp_output *output, uint8_t delimiter, const orvik_armor *coding, const uint8_t *s,
                        uint32_t size) {
  sexp_put_char(output, delimiter);
  sexp_put_code_start(output, coding);
  sexp_put_data(output, size, s);
  sexp_put_code_end(output);
  sexp_put_char(output, delimiter);
}

// put_encoded's text for a short string, into a buffer: the region's
// update never meets the width's limit when the whole text ends before the
// width, so the text is the delimiters around the encoder's characters.
size_t sexp_format_short_encoded(sexp_advanced_form form, const uint8_t *s, uint32_t size, uint32_t column,
                                 uint32_t width, uint8_t *to) {
  assert(form == SEXP_FORM_HEX || form == SEXP_FORM_BASE64);
  assert(size <= sexp_short_encoded_max);
  const bool hex = form == SEXP_FORM_HEX;
  const orvik_armor *coding = hex ? &orvik_base16 : &orvik_base64;
  const uint8_t delimiter = hex ? '#' : '|';
  base64_encode_ctx ctx;
  coding->encode_init(&ctx);
  uint8_t *p = to;
  *p++ = delimiter;
  p += coding->encode_update(&ctx, p, size, s);
  p += coding->encode_final(&ctx, p);
  *p++ = delimiter;
  const size_t written = static_cast<size_t>(p - to);
  assert(written <= sexp_short_encoded_room);
  // The column after the opening delimiter, and the encoded text.
  if (width && uint64_t{column} + written - 1 > width) return 0;
  return written;
}

// The advanced fast path: a token of 1 to 16 bytes whose buffer holds at
// least 16 is found with one mask of all 16 bytes (the bytes past the
// string do not count), without a branch per byte, and stored straight
// into the stream's buffer.
static inline bool put_short_token(sexp_output *output, const orvik_buffer *string) {
  const uint32_t size = static_cast<uint32_t>(string->size);
  const uint8_t *s = string->contents;
  if (size - 1 >= 16 || string->alloc < 16) return false;
  const unsigned bytes = (1u << size) - 1;
  return (sexp_token_char_mask16(s) & bytes) == bytes && !(s[0] >= '0' && s[0] <= '9') &&
         put_plain(output, s, size, string->alloc);
}

void sexp_put_advanced_form(sexp_output *output, const uint8_t *s, uint32_t size, size_t readable) {
  const uint8_t bits = sexp_string_class(s, size, readable);
  switch (sexp_choose_advanced_form(bits, output->prefer_hex)) {
    case SEXP_FORM_TOKEN:
      put_bytes(output, s, size, readable);
      break;
    case SEXP_FORM_QUOTED:
      put_quoted(output, s, size, bits);
      break;
    case SEXP_FORM_HEX:
      put_encoded(output, '#', &orvik_base16, s, size);
      break;
    case SEXP_FORM_BASE64:
      put_encoded(output, '|', &orvik_base64, s, size);
      break;
  }
}

[[gnu::noinline]] static void put_advanced_string(sexp_output *output, const orvik_buffer *string) {
  if (!put_short_token(output, string))
    sexp_put_advanced_form(output, string->contents, static_cast<uint32_t>(string->size), string->alloc);
}

void sexp_put_string(sexp_output *output, sexp_mode mode, const orvik_buffer *string) {
  if (mode == SEXP_ADVANCED)
    put_advanced_string(output, string);
  else
    put_canonical_string(output, string);
}
