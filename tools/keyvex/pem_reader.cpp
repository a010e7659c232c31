// SPDX-License-Identifier: MIT
// The PEM reader; contracts in pem_reader.hpp.
#include "keyvex/pem_reader.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include "common/misc.hpp"
#include "orvik/base64.hpp"

namespace {

// Patterns compared by length, without terminating zero bytes.
constexpr std::array<uint8_t, 11> pem_start_pattern{'-', '-', '-', '-', '-', 'B',
                                                    'E', 'G', 'I', 'N', ' '};
constexpr std::array<uint8_t, 9> pem_end_pattern{'-', '-', '-', '-', '-', 'E', 'N', 'D', ' '};
constexpr std::array<uint8_t, 5> pem_trailer_pattern{'-', '-', '-', '-', '-'};
// The header line that opens the body of a key encrypted the legacy way
// (RFC 1421, section 4.6.1.1); a DEK-Info line follows it.
constexpr std::array<uint8_t, 22> pem_encrypted_pattern{'P', 'r', 'o', 'c', '-', 'T', 'y', 'p',
                                                        'e', ':', ' ', '4', ',', 'E', 'N', 'C',
                                                        'R', 'Y', 'P', 'T', 'E', 'D'};

// Nonzero for the bytes ignored at the end of BEGIN and END lines: tab, line
// feed, vertical tab, form feed, carriage return and space.
constexpr std::array<uint8_t, 33> pem_ws = [] {
  std::array<uint8_t, 33> t{};
  t[9] = t[10] = t[11] = t[12] = t[13] = t[32] = 1;
  return t;
}();

// The range test comes first, so no byte of 33 or more indexes the table.
bool is_pem_ws(uint8_t c) { return c < pem_ws.size() && pem_ws[c]; }

template <size_t N>
bool starts_with(const uint8_t *line, const std::array<uint8_t, N> &pattern) {
  return std::memcmp(line, pattern.data(), N) == 0;
}

// The caller has checked that line holds at least N bytes.
template <size_t N>
bool ends_with(uint32_t length, const uint8_t *line, const std::array<uint8_t, N> &pattern) {
  return std::memcmp(line + length - N, pattern.data(), N) == 0;
}

// Appends one byte, growing the buffer when it is full; the block it
// leaves is zeroed, as the text may be a private key's.
bool append_byte(orvik_buffer *buffer, uint8_t c) {
  if (buffer->size == buffer->alloc && !orvik_buffer_grow_wiping(buffer, 1)) return false;
  buffer->contents[buffer->size++] = c;
  return true;
}

// Whether the end of input reached by getc was an error; 0 after the message
// if so.
int end_of_input(FILE *f, int at_end) {
  if (std::ferror(f)) {
    // No full stop, unlike "Write failed": kept as it is, scripts match it.
    werror("Read failed: %s\n", std::strerror(errno));
    return 0;
  }
  return at_end;
}

}  // namespace

uint32_t trim_trailing_ws(uint32_t length, const uint8_t *line) {
  while (length > 0 && is_pem_ws(line[length - 1])) length--;
  return length;
}

int read_line(orvik_buffer *buffer, FILE *f) {
  int c;
  while ((c = getc_unlocked(f)) != EOF) {
    if (!append_byte(buffer, static_cast<uint8_t>(c))) return 0;
    if (c == '\n') return 1;
  }
  return end_of_input(f, -1);
}

int read_file(orvik_buffer *buffer, FILE *f) {
  int c;
  while ((c = getc_unlocked(f)) != EOF)
    if (!append_byte(buffer, static_cast<uint8_t>(c))) return 0;
  return end_of_input(f, 1);
}

int match_pem_start(uint32_t length, const uint8_t *line, uint32_t *marker_start,
                    uint32_t *marker_length) {
  constexpr uint32_t frame = pem_start_pattern.size() + pem_trailer_pattern.size();
  uint32_t n = trim_trailing_ws(length, line);
  if (n <= frame || !starts_with(line, pem_start_pattern) ||
      !ends_with(n, line, pem_trailer_pattern))
    return 0;
  *marker_start = pem_start_pattern.size();
  *marker_length = n - frame;
  return 1;
}

int match_pem_end(uint32_t length, const uint8_t *line, uint32_t marker_length,
                  const uint8_t *marker) {
  constexpr uint32_t frame = pem_end_pattern.size() + pem_trailer_pattern.size();
  uint32_t n = trim_trailing_ws(length, line);
  if (n <= frame || !starts_with(line, pem_end_pattern) ||
      !ends_with(n, line, pem_trailer_pattern))
    return 0;
  if (n - frame == marker_length &&
      std::memcmp(line + pem_end_pattern.size(), marker, marker_length) == 0)
    return 1;
  return -1;
}

int match_pem_encrypted(uint32_t length, const uint8_t *body) {
  if (length < pem_encrypted_pattern.size()) return 0;
  const void *end = std::memchr(body, '\n', length);
  uint32_t line = end ? static_cast<uint32_t>(static_cast<const uint8_t *>(end) - body) : length;
  uint32_t n = trim_trailing_ws(line, body);
  return n == pem_encrypted_pattern.size() && starts_with(body, pem_encrypted_pattern);
}

int read_pem(orvik_buffer *buffer, FILE *f, pem_info *info) {
  // Lines outside a block are read into an empty buffer and dropped.
  for (;;) {
    orvik_buffer_reset(buffer);
    int res = read_line(buffer, f);
    if (res != 1) return res;
    if (match_pem_start(static_cast<uint32_t>(buffer->size), buffer->contents,
                        &info->marker_start, &info->marker_length))
      break;
  }
  // Over the trailer's first hyphen, so the marker can be printed as text.
  buffer->contents[info->marker_start + info->marker_length] = 0;
  info->data_start = static_cast<uint32_t>(buffer->size);
  for (;;) {
    uint32_t line_start = static_cast<uint32_t>(buffer->size);
    int res = read_line(buffer, f);
    if (res == 0) return 0;
    // At the end of input the last line, if any, still ends the block when
    // it has an END line's shape, though its line feed is missing: a key
    // pasted or written with printf often ends so.
    switch (match_pem_end(static_cast<uint32_t>(buffer->size) - line_start,
                          buffer->contents + line_start, info->marker_length,
                          buffer->contents + info->marker_start)) {
      case 0:
        if (res == 1) break;
        werror("PEM block without END line.\n");
        return 0;
      case -1:
        werror("PEM END line doesn't match BEGIN.\n");
        return 0;
      default:
        info->data_length = line_start - info->data_start;
        return 1;
    }
  }
}

int decode_base64(orvik_buffer *buffer, uint32_t start, uint32_t *length) {
  base64_decode_ctx ctx;
  orvik_base64_decode_init(&ctx);
  // In place: the decoder writes at most three bytes for every four
  // characters it has consumed, so it never overtakes its input.
  uint8_t *p = buffer->contents + start;
  if (orvik_base64_decode_update(&ctx, length, p, *length, p) && orvik_base64_decode_final(&ctx))
    return 1;
  // "date", not "data": kept as it is, scripts and users match the text.
  werror("Invalid base64 date.\n");
  return 0;
}
