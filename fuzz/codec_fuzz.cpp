// Checks the base64 and base16 decoders on arbitrary text against a
// straightforward reference decode, both with the whole text decoded in
// place and fed one character at a time; and the base64 encoder on the
// same bytes, handed over in two pieces, against a straightforward
// encoding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "orvik/base16.hpp"
#include "orvik/base64.hpp"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  decoded want64 = reference_base64(data, size);
  check(want64, run_in_place<base64_decode_ctx>(orvik_base64, data, size));
  check(want64, run_one_by_one<base64_decode_ctx>(orvik_base64, data, size));
  decoded want16 = reference_base16(data, size);
  check(want16, run_in_place<base16_decode_ctx>(orvik_base16, data, size));
  check(want16, run_one_by_one<base16_decode_ctx>(orvik_base16, data, size));
  const size_t split = size ? data[0] % (size + 1) : 0;
  if (encode64_in_two(data, size, split) != reference_encode64(data, size)) std::abort();
  return 0;
}
