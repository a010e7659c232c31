// SPDX-License-Identifier: MIT
// The character writer; contracts in output.hpp and output_internal.hpp.
#include "sexp/output.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "common/misc.hpp"
#include "orvik/base16.hpp"
#include "sexp/output_internal.hpp"
#include "sexp/short_copy.hpp"
#include "sexp/stdio_window.hpp"

// Every byte that reaches the stream passes here, and only here are the
// column advanced and a pending soft break cancelled.
// A failed write ends the run, reported from this one place.
[[noreturn]] static void write_failed() { die(msg_write_failed, std::strerror(errno)); }

static void sexp_put_raw_char(sexp_output *output, uint8_t c) {
  if (stdio_putc(c, output->f) < 0) write_failed();
  output->pos++;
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

// A run longer than the stage is handed over at once, at most 16384 bytes
// an update.
void sexp_put_hashed(sexp_output *output, const uint8_t *data, size_t length) {
  if (length <= sizeof output->hash_stage - output->hash_staged) {
    std::memcpy(output->hash_stage + output->hash_staged, data, length);
    output->hash_staged += static_cast<uint32_t>(length);
    return;
  }
  flush_hash_stage(output);
  if (length < sizeof output->hash_stage) {
    sexp_put_hashed(output, data, length);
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
  if (!sexp_put_buffered(output->f, data, length, length) && !stdio_write(output->f, data, length))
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
// rather than staged: the region's short texts (sexp_put_coded_data).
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
[[gnu::noinline]] static void put_coded_run(sexp_output *output, uint32_t length, const uint8_t *data) {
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
void sexp_put_coded_data(sexp_output *output, uint32_t length, const uint8_t *data) {
  constexpr uint32_t small = 3 * 256;
  static_assert(2 * small <= refill_most);
  if (length > small) {
    put_coded_run(output, length, data);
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
    if (done > 0) sexp_stream_commit(output, done);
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
    sexp_put_coded_data(output, length, data);
  else if (output->hash)
    sexp_put_hashed(output, data, length);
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
      sexp_put_buffered(output->f, sexp_newline_spaces.data(), 1 + indent, sexp_newline_spaces.size())) {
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
    if (done > 0) sexp_stream_commit(output, done);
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

uint8_t *sexp_hash_reserve(sexp_output *output, size_t n) {
  if (n > sizeof output->hash_stage) return nullptr;
  if (n > sizeof output->hash_stage - output->hash_staged) flush_hash_stage(output);
  return output->hash_stage + output->hash_staged;
}
