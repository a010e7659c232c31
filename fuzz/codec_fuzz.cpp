// SPDX-License-Identifier: MIT
// Checks the base64 and base16 decoders on arbitrary text against a
// straightforward reference decode, both with the whole text decoded in
// place and fed one character at a time; every decoding block function
// this CPU can run against the portable one, through the whole update in
// place and in two pieces with the room cut short, to the last byte of
// the output and the context; and the base64 encoder on the same bytes,
// handed over in two pieces, against a straightforward encoding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "orvik/base16.hpp"
#include "orvik/base16_blocks.hpp"
#include "orvik/base64.hpp"
#include "orvik/base64_blocks.hpp"
#include "orvik/cpu_features.hpp"

namespace {

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int base64_value(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct decoded {
  bool ok;  // every character accepted
  bool complete;  // and the text ended on a complete group
  std::vector<uint8_t> bytes;
};

// Groups of four characters, each worth six bits; "=" may stand only as
// the last one or two characters of a group, and nothing but white space
// follows it.
decoded reference_base64(const uint8_t *p, size_t n) {
  decoded r{true, false, {}};
  uint32_t word = 0;
  int chars = 0, padding = 0;
  for (size_t i = 0; i < n; i++) {
    uint8_t c = p[i];
    if (is_space(c)) continue;
    if (c == '=') {
      // The first "=" needs two or three characters before it in the
      // group, the second "=" exactly two.
      if (padding == 0 ? chars < 2 : chars + padding >= 4) return r.ok = false, r;
      padding++;
      continue;
    }
    int v = base64_value(c);
    if (v < 0 || padding) return r.ok = false, r;
    word = word << 6 | v;
    if (++chars == 4) {
      r.bytes.push_back(word >> 16);
      r.bytes.push_back(word >> 8);
      r.bytes.push_back(word);
      chars = 0;
      word = 0;
    }
  }
  if (padding) {
    // chars is 2 with "==" or 3 with "=".
    if (chars + padding != 4) return r.complete = false, r;
    r.bytes.push_back(word >> (chars == 2 ? 4 : 10));
    if (chars == 3) r.bytes.push_back(word >> 2);
    r.complete = true;
  } else {
    r.complete = chars == 0;
  }
  return r;
}

decoded reference_base16(const uint8_t *p, size_t n) {
  decoded r{true, false, {}};
  int high = -1;
  for (size_t i = 0; i < n; i++) {
    if (is_space(p[i])) continue;
    int v = hex_value(p[i]);
    if (v < 0) return r.ok = false, r;
    if (high < 0) {
      high = v;
    } else {
      r.bytes.push_back(high << 4 | v);
      high = -1;
    }
  }
  r.complete = high < 0;
  return r;
}

template <typename Ctx>
decoded run_in_place(const orvik_armor &codec, const uint8_t *p, size_t n) {
  Ctx ctx;
  std::vector<uint8_t> text(p, p + n);
  codec.decode_init(&ctx);
  uint32_t length = n;
  decoded r{};
  r.ok = codec.decode_update(&ctx, &length, text.data(), n, text.data());
  if (!r.ok) return r;
  if (length > n) std::abort();
  r.bytes.assign(text.begin(), text.begin() + length);
  r.complete = codec.decode_final(&ctx);
  return r;
}

template <typename Ctx>
decoded run_one_by_one(const orvik_armor &codec, const uint8_t *p, size_t n) {
  Ctx ctx;
  codec.decode_init(&ctx);
  decoded r{true, false, {}};
  for (size_t i = 0; i < n; i++) {
    uint8_t c = p[i];
    uint32_t room = 1;
    if (!codec.decode_update(&ctx, &room, &c, 1, &c)) return r.ok = false, r;
    if (room > 1) std::abort();
    if (room) r.bytes.push_back(c);
  }
  r.complete = codec.decode_final(&ctx);
  return r;
}

void check(const decoded &want, const decoded &got) {
  if (want.ok != got.ok) std::abort();
  if (!want.ok) return;
  if (want.complete != got.complete) std::abort();
  // A text cut short may leave its last bytes undecided; compare whole texts.
  if (want.complete && want.bytes != got.bytes) std::abort();
}

// Three bytes a group, four characters; a last group of one or two bytes
// padded with "=".
std::vector<uint8_t> reference_encode64(const uint8_t *p, size_t n) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n; i += 3) {
    uint32_t word = uint32_t{p[i]} << 16 | (i + 1 < n ? uint32_t{p[i + 1]} << 8 : 0) | (i + 2 < n ? p[i + 2] : 0);
    for (size_t k = 0; k < 4; k++)
      out.push_back(k <= n - i ? static_cast<uint8_t>(digits[(word >> (18 - 6 * k)) & 0x3f]) : '=');
  }
  return out;
}

std::vector<uint8_t> encode64_in_two(const uint8_t *p, size_t n, size_t split) {
  base64_encode_ctx ctx;
  orvik_base64_encode_init(&ctx);
  std::vector<uint8_t> out(orvik_base64_encode_length(static_cast<uint32_t>(n)) + orvik_base64_encode_final_length);
  uint32_t done = orvik_base64_encode_update(&ctx, out.data(), static_cast<uint32_t>(split), p);
  done += orvik_base64_encode_update(&ctx, out.data() + done, static_cast<uint32_t>(n - split), p + split);
  done += orvik_base64_encode_final(&ctx, out.data() + done);
  if (done > out.size()) std::abort();
  out.resize(done);
  return out;
}

// All that an update leaves: verdict, bytes written, buffer and context.
template <typename Ctx>
struct update_state {
  int ok;
  uint32_t written;
  std::vector<uint8_t> buffer;
  Ctx ctx;
};

// The text decoded in place in one call, or into a buffer of `room` bytes
// in two calls split at `split`.
template <typename Ctx, typename Func>
update_state<Ctx> run_using(int (*update)(Func *, Ctx *, uint32_t *, uint8_t *, uint32_t, const uint8_t *),
                            Func *blocks, const orvik_armor &codec, const uint8_t *p, size_t n, size_t split,
                            uint32_t room, bool in_place) {
  update_state<Ctx> r{};
  std::memset(&r.ctx, 0, sizeof r.ctx);
  codec.decode_init(&r.ctx);
  std::vector<uint8_t> text(p, p + n);
  r.buffer.assign(in_place ? n : room, 0xa5);
  uint8_t *dst = in_place ? text.data() : r.buffer.data();
  if (in_place) {
    r.written = static_cast<uint32_t>(n);
    r.ok = update(blocks, &r.ctx, &r.written, dst, static_cast<uint32_t>(n), text.data());
    r.buffer = text;
    return r;
  }
  uint32_t first = room;
  r.ok = update(blocks, &r.ctx, &first, dst, static_cast<uint32_t>(split), text.data());
  uint32_t second = room - first;
  if (r.ok)
    r.ok = update(blocks, &r.ctx, &second, dst + first, static_cast<uint32_t>(n - split), text.data() + split);
  else
    second = 0;
  r.written = first + second;
  return r;
}

template <typename Ctx>
void check_same(const update_state<Ctx> &want, const update_state<Ctx> &got) {
  if (want.ok != got.ok || want.written != got.written || want.buffer != got.buffer ||
      std::memcmp(&want.ctx, &got.ctx, sizeof want.ctx) != 0)
    std::abort();
}

// Each block function of the list that this CPU can run, against the
// portable one at the end of the list.
template <typename Ctx, typename Func>
void check_block_functions(int (*update)(Func *, Ctx *, uint32_t *, uint8_t *, uint32_t, const uint8_t *),
                           std::span<const orvik_block_impl<Func>> impls, const orvik_armor &codec,
                           const uint8_t *p, size_t n) {
  const orvik_cpu cpu = orvik_cpu_read();
  Func *portable = impls.back().func;
  const size_t split = n ? p[n - 1] % (n + 1) : 0;
  const uint32_t full = codec.decode_length(static_cast<uint32_t>(n));
  const uint32_t room = n > 1 ? full - p[n - 2] % (full + 1) : full;
  const update_state<Ctx> in_place = run_using(update, portable, codec, p, n, 0, 0, true);
  const update_state<Ctx> pieces = run_using(update, portable, codec, p, n, split, room, false);
  for (const auto &impl : impls.first(impls.size() - 1)) {
    if (!orvik_block_usable(impl, cpu)) continue;
    check_same(in_place, run_using(update, impl.func, codec, p, n, 0, 0, true));
    check_same(pieces, run_using(update, impl.func, codec, p, n, split, room, false));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  decoded want64 = reference_base64(data, size);
  check(want64, run_in_place<base64_decode_ctx>(orvik_base64, data, size));
  check(want64, run_one_by_one<base64_decode_ctx>(orvik_base64, data, size));
  decoded want16 = reference_base16(data, size);
  check(want16, run_in_place<base16_decode_ctx>(orvik_base16, data, size));
  check(want16, run_one_by_one<base16_decode_ctx>(orvik_base16, data, size));
  check_block_functions(orvik_base64_decode_update_using, orvik_base64_decode_blocks_impls, orvik_base64, data, size);
  check_block_functions(orvik_base16_decode_update_using, orvik_base16_decode_blocks_impls, orvik_base16, data, size);
  const size_t split = size ? data[0] % (size + 1) : 0;
  if (encode64_in_two(data, size, split) != reference_encode64(data, size)) std::abort();
  return 0;
}
