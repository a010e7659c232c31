// SPDX-License-Identifier: MIT
// The body of Keccak-f[1600] (FIPS 202, section 3), in line, for the
// permutation functions of keccak.cpp and keccak_x86.cpp: each compiles
// the same body for its own target, the portable one for the baseline.
//
// The state is 25 lanes of 64 bits; lane x + 5y holds A[x, y, 0..63], bit
// z of the lane being A[x, y, z], so that a lane is the little-endian word
// of its eight bytes of the state's byte string (section 3.1.2, with the
// bit order of the bytes of appendix B.1). The step tables are computed
// here, at compile time, by the definitions of the standard: the offsets
// of rho (Algorithm 2) and the round constants of iota (Algorithms 5, 6).
#ifndef ORVIK_KECCAK_ROUNDS_HPP
#define ORVIK_KECCAK_ROUNDS_HPP

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace orvik_keccak_rounds {

constexpr int rounds = 24;

constexpr int lane(int x, int y) { return x % 5 + 5 * (y % 5); }

struct step_tables {
  int rho[25];        // left rotation of lane x + 5y
  int pi_from[25];    // the lane that pi moves to lane x + 5y
  uint64_t iota[rounds];
};

constexpr step_tables make_step_tables() {
  step_tables t{};
  // rho: lane (1, 0) first, then (x, y) <- (y, 2x + 3y), lane (0, 0)
  // staying in place.
  t.rho[0] = 0;
  for (int i = 0, x = 1, y = 0; i < 24; i++) {
    t.rho[lane(x, y)] = (i + 1) * (i + 2) / 2 % 64;
    const int next_y = (2 * x + 3 * y) % 5;
    x = y;
    y = next_y;
  }
  // pi: A'[x, y] = A[x + 3y, x].
  for (int x = 0; x < 5; x++)
    for (int y = 0; y < 5; y++) t.pi_from[lane(x, y)] = lane(x + 3 * y, x);
  // rc(t): the low bit of the linear feedback register R after t steps,
  // R[i] in bit i; a step shifts R up by one and folds R[8] into R[0],
  // R[4], R[5] and R[6]. Round i's constant has rc(j + 7i) in bit
  // 2^j - 1, for j from 0 to 6.
  bool rc[7 * rounds] = {};
  unsigned r = 1;
  for (int step = 0; step < 7 * rounds; step++) {
    rc[step] = r & 1;
    r <<= 1;
    if (r & 0x100) r ^= 0x171;
  }
  for (int i = 0; i < rounds; i++)
    for (int j = 0; j < 7; j++)
      if (rc[j + 7 * i]) t.iota[i] |= uint64_t{1} << ((1 << j) - 1);
  return t;
}

constexpr step_tables tables = make_step_tables();

inline uint64_t load_le64(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The lane that pi moves to lane (x, y), theta's d of its column added,
// rotated by rho.
template <int X, int Y>
[[gnu::always_inline]] inline uint64_t rho_pi(const uint64_t a[25], const uint64_t d[5]) {
  constexpr int from = tables.pi_from[lane(X, Y)];
  return std::rotl(a[from] ^ d[from % 5], tables.rho[from]);
}

// Row y of one round from the state a into e: theta's additions, rho and
// pi into the row's five lanes, then chi, A[x] ^ (~A[x + 1] & A[x + 2]),
// (and iota in row 0). The new lanes are added into c, which gathers the
// column parities that theta of the next round needs, so that each round
// reads each lane once.
template <int Y, int... X>
[[gnu::always_inline]] inline void row(const uint64_t a[25], uint64_t e[25], const uint64_t d[5], uint64_t c[5],
                                       uint64_t iota, std::integer_sequence<int, X...>) {
  const uint64_t b[5] = {rho_pi<X, Y>(a, d)...};
  ((e[lane(X, Y)] = b[X] ^ (~b[(X + 1) % 5] & b[(X + 2) % 5])), ...);
  if constexpr (Y == 0) e[0] ^= iota;
  ((c[X] ^= e[lane(X, Y)]), ...);
}

// One round from a into e; c holds the column parities of a on entry and
// those of e on return.
template <int... X>
[[gnu::always_inline]] inline void round(const uint64_t a[25], uint64_t e[25], uint64_t c[5], uint64_t iota,
                                         std::integer_sequence<int, X...> xs) {
  const uint64_t d[5] = {(c[(X + 4) % 5] ^ std::rotl(c[(X + 1) % 5], 1))...};
  ((c[X] = 0), ...);
  row<0>(a, e, d, c, iota, xs);
  row<1>(a, e, d, c, iota, xs);
  row<2>(a, e, d, c, iota, xs);
  row<3>(a, e, d, c, iota, xs);
  row<4>(a, e, d, c, iota, xs);
}

// The 24 rounds on the lanes in place, two rounds a pass, the first into
// a second set of lanes and the second back, so no lane is overwritten
// while a round still needs it.
[[gnu::always_inline]] inline void permute(uint64_t a[25]) {
  constexpr auto xs = std::make_integer_sequence<int, 5>{};
  uint64_t e[25], c[5];
  for (int x = 0; x < 5; x++) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
  for (int i = 0; i < rounds; i += 2) {
    round(a, e, c, tables.iota[i], xs);
    round(e, a, c, tables.iota[i + 1], xs);
  }
}

// Adds a block of `lanes` little-endian words into the leading lanes. Each
// lane is named by a constant, so that the lanes can stay in registers
// from one block to the next.
template <int... I>
[[gnu::always_inline]] inline void add_block(uint64_t a[25], const uint8_t *data, unsigned lanes,
                                             std::integer_sequence<int, I...>) {
  ((unsigned(I) < lanes ? void(a[I] ^= load_le64(data + 8 * I)) : void()), ...);
}

// The contract of orvik_keccak_func (keccak.hpp), on a local copy of the
// lanes.
[[gnu::always_inline]] inline void absorb(uint64_t state[25], const uint8_t *data, size_t blocks, unsigned rate) {
  uint64_t a[25];
  std::memcpy(a, state, sizeof a);
  for (; blocks; blocks--) {
    if (data) {
      add_block(a, data, rate / 8, std::make_integer_sequence<int, 25>{});
      data += rate;
    }
    permute(a);
  }
  std::memcpy(state, a, sizeof a);
}

}  // namespace orvik_keccak_rounds

#endif
