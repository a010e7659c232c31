// SPDX-License-Identifier: MIT
// SSH wire data types; contracts in ssh_wire.hpp.
#include "ssh_wire.hpp"

#include <cstring>

void orvik_ssh_wire_init(ssh_wire_reader *r, std::span<const uint8_t> data) {
  r->data = data;
  r->pos = 0;
}

int orvik_ssh_wire_get_uint32(ssh_wire_reader *r, uint32_t *x) {
  if (r->data.size() - r->pos < 4) return 0;
  const uint8_t *p = r->data.data() + r->pos;
  *x = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
       static_cast<uint32_t>(p[2]) << 8 | p[3];
  r->pos += 4;
  return 1;
}

int orvik_ssh_wire_get_string(ssh_wire_reader *r, std::span<const uint8_t> *s) {
  size_t start = r->pos;
  uint32_t length;
  if (!orvik_ssh_wire_get_uint32(r, &length)) return 0;
  // The length is compared with what remains, never added to the position
  // first.
  if (r->data.size() - r->pos < length) {
    r->pos = start;
    return 0;
  }
  *s = r->data.subspan(r->pos, length);
  r->pos += length;
  return 1;
}

int orvik_ssh_wire_get_mpint(ssh_wire_reader *r, mpz_ptr x, unsigned max_bits) {
  size_t start = r->pos;
  std::span<const uint8_t> v;
  if (!orvik_ssh_wire_get_string(r, &v)) return 0;
  // Shortest form: no leading zero byte unless the next byte's top bit
  // is set, and no leading 0xff unless it is clear.
  bool ok = v.size() < 2 || !((v[0] == 0 && !(v[1] & 0x80)) || (v[0] == 0xff && (v[1] & 0x80)));
  if (ok && v.size() == 1 && v[0] == 0) ok = false;  // 0 is the empty string
  // Oversized values are refused before they are converted.
  if (ok && max_bits && v.size() > 1 && (v.size() - 1) * 8 > max_bits) ok = false;
  if (!ok) {
    r->pos = start;
    return 0;
  }
  mpz_set_ui(x, 0);
  if (!v.empty()) mpz_import(x, v.size(), 1, 1, 1, 0, v.data());
  if (!v.empty() && (v[0] & 0x80)) {
    mpz_t offset;
    mpz_init(offset);
    mpz_setbit(offset, v.size() * 8);
    mpz_sub(x, x, offset);
    mpz_clear(offset);
  }
  if (max_bits && mpz_sgn(x) != 0 && mpz_sizeinbase(x, 2) > max_bits) {
    r->pos = start;
    return 0;
  }
  return 1;
}

bool orvik_ssh_wire_at_end(const ssh_wire_reader *r) { return r->pos == r->data.size(); }

bool orvik_ssh_wire_is(std::span<const uint8_t> s, const char *text) {
  size_t n = std::strlen(text);
  return s.size() == n && (n == 0 || std::memcmp(s.data(), text, n) == 0);
}
