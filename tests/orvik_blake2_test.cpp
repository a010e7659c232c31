// SPDX-License-Identifier: MIT
// BLAKE2b and BLAKE2s: the examples of RFC 7693; digests of several lengths
// of messages at the block edges, each length its own function; every way
// of streaming them; every compression function of the lists through the
// whole message path; and the descriptors, whose init_length starts a
// digest of a given length and whose digest starts the next message with
// the same length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "block_impl_param.hpp"
#include "hash_support.hpp"
#include "orvik/blake2.hpp"
#include "orvik/blake2_compress.hpp"
#include "orvik/hash.hpp"

namespace {

// The messages of the tables: byte i is 131 i + 7, modulo 256.
std::vector<uint8_t> message(size_t length) {
  std::vector<uint8_t> m(length);
  for (size_t i = 0; i < length; i++) m[i] = uint8_t(i * 131 + 7);
  return m;
}

struct digest_case {
  size_t message_length;
  unsigned digest_length;
  const char *expected;
};

// Computed with Python's hashlib (blake2b and blake2s with digest_size set),
// whose BLAKE2b values b2sum -l gives too. The messages are empty, one
// byte, a block less one, a block, a block and one, two blocks, three
// pieces of the digest tool (16384 bytes, each ending on a block edge) and
// a long message that ends inside a block.
const digest_case blake2b_cases[] = {
    {0, 1, "2e"},
    {0, 20, "3345524abf6bbe1809449224b5972c41790b6cf2"},
    {0, 32, "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"},
    {0, 48,
     "b32811423377f52d7862286ee1a72ee540524380fda1724a6f25d7978c6fd324"
     "4a6caf0498812673c5e05ef583825100"},
    {0, 64,
     "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
     "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce"},
    {1, 1, "1c"},
    {1, 20, "105ecc26ae21e421275312c6c5b50e8a006dbc3b"},
    {1, 32, "873e4fe9e41e924911bba3ec53ff4782efc8c0f244fb75c879f8a4328d0142ca"},
    {1, 48,
     "422ea3f992cea0af14497716f4c1823d5734851717e27ebde848bd91123edffc"
     "38e9e880e8ddae1f6c5994a64bdd8640"},
    {1, 64,
     "dc19b62fbd4e480a12134892649b0c86c21540830bf61aa81e7e13868e7d23ed"
     "78ed66b94f6ea8bb779261b98782745fc85ad1dfe9b07859ed77c28b94eaac85"},
    {127, 1, "e2"},
    {127, 20, "c4a42f3f21691dc264d13c40b576f1796ac1b225"},
    {127, 32, "4a93be37d3af03b9b7210a679fd9ebecd7b4acbd94d63dce25b42da6883ae32f"},
    {127, 48,
     "852364acec91d3816bc4c7aa8306e4beaab4f5bd2dc437eb523c94738d33bc95"
     "c325c116a96733968147cdf05a208af2"},
    {127, 64,
     "268e9a47c6ee56ed1dadae405cad65db074a679b4315f076e354ade2177f1843"
     "fdf1107ebf87656f37476e1f789a409e410210d8b3469712acf015a1aa412ca9"},
    {128, 1, "76"},
    {128, 20, "22a2cea7a348454243419903ea97e802d90ee592"},
    {128, 32, "c945e7bf8641fd725826599b1b32c14553d474798f7d07072c1dacca292464a4"},
    {128, 48,
     "7b87e04f8f4df3abde00adfccc9f1ea8cd0324c8c68efbed56d27605fabc2690"
     "1b4237d24da26bf48215fda995238ae7"},
    {128, 64,
     "69e9db741a1bf458a0582e23f62f425a37e846068dda8435d64777ac58887739"
     "c44cfccd822d31252f60fb599dbcbb3a0b4fd5522076de3a41c2f3213bd91cab"},
    {129, 1, "10"},
    {129, 20, "f850bdf97f07cc68a9640561bd63d459bfbe1e89"},
    {129, 32, "67e9bafa1f1d736a9d5cee5a9aabd6634a323bab977dc8e40fec2bda7b7b7b61"},
    {129, 48,
     "3aa5fbd8ddda4dc3d43253418f86bebca2f8a2595f4966e8c473ae4ce177978a"
     "fefe77fcffdbb6c0517d7dacc211e5f0"},
    {129, 64,
     "e0591f9d982b6152006483da3ed0159f186af356c00cad862b96d7338ad641db"
     "6832e0c0d4a41562a5c32b6629cae2a1679b7184e0563ab6a1305343dc30c98a"},
    {256, 1, "f0"},
    {256, 20, "06cc27ffc8c198f9b0e25ae7116d1792324280ed"},
    {256, 32, "abebbd91f14ecf1d601a9e9be2c2be68c0e1d42ed52fb6c0cf8cad221bfda721"},
    {256, 48,
     "f1a5450a3a6c26cf638f0b0c4d1b2925f844740de58965e12ebb6946c488ab6c"
     "385acb5c00de5df50f89cad347511e8b"},
    {256, 64,
     "2788dc1d1508966c6c38cdab46e7c9121f90ec049e8fbf7bcb4afb2aefb888fe"
     "f99b9cb521f9cc2fa926520773ae6e3a2c0d978a6625705f9b88655269dd4cb3"},
    {49152, 1, "fe"},
    {49152, 20, "1701ba03478f14f4e0cb066a5b4a0985a8f87f04"},
    {49152, 32, "557b7cd76d4237ec0c51a3b4c62295d4699c8c21fa9e4fb7d2b6831d7af6dd9c"},
    {49152, 48,
     "debfd86e139d5a52ad65b35ef5b8c7a7ec092e90022da2b3d7836d0fd5de79d4"
     "edbe54621ebd85c9f653009867cd4e07"},
    {49152, 64,
     "e3f2c5512c24d45ba05c2fc359b0be5681f0f1d62987719fb315ff9dbd20afae"
     "005aa812a015d25bca0d22e04f96deafcee80ede058d20be31f6f3e1998dbf9d"},
    {100003, 1, "d4"},
    {100003, 20, "b7d784d557e4bab6e4b98d5404212d29fb2d5eaf"},
    {100003, 32, "8805b37323bf7483861cecb74ba15e3e0d3ad06700e5324b4681d6b92b3f6e4d"},
    {100003, 48,
     "d3a08b44697094aa0a0cea827ac3bd1fd8be36c49f7d0e4c22a27543eb380654"
     "a8d88afab171b58ae143806b6ce3c3c0"},
    {100003, 64,
     "be7d661eb734af49d979e295c049963304b4e1f7dad3ea0e34c5d85073020b38"
     "0faa6d173bdd818fb6038bb9fe8d59c42f047e21d456df5a2d6a4b314c75b92a"},
};

const digest_case blake2s_cases[] = {
    {0, 1, "a1"},
    {0, 16, "64550d6ffe2c0a01a14aba1eade0200c"},
    {0, 28, "1fa1291e65248b37b3433475b2a0dd63d54a11ecc4e3e034e7bc1ef4"},
    {0, 32, "69217a3079908094e11121d042354a7c1f55b6482ca1a51e1b250dfd1ed0eef9"},
    {1, 1, "b2"},
    {1, 16, "e09a7ca26fd5604c1914fc30808c5f90"},
    {1, 28, "6a7a4f1f5d9fb463cce56a81a1d0a073ce261c94a107bcbe5462dc96"},
    {1, 32, "6b821f55cab354e67d82cd1ae7c29b69dbdfc28072eb2e0e375e9ad798fedc70"},
    {63, 1, "cf"},
    {63, 16, "8abd648970dfd741c221c0344a5ba27c"},
    {63, 28, "717ba2ac4d35212f10f67172986cac1e36e2da90ed5ad017d8970d80"},
    {63, 32, "9887b50c7d41d0ff61f2299d0ed370b1b0aff02e4e83032102d5a3a31c5ee887"},
    {64, 1, "20"},
    {64, 16, "7b5f5a9e0f5887f474d248dc0c8cf728"},
    {64, 28, "5cc8e49dc8598e7d349a9053f9121489ce5ce27e692fedfc7c517350"},
    {64, 32, "e4a0f285ab6dcd318ef2658f6e1dcd3143547e627be1df1038539b0cbafb14ae"},
    {65, 1, "2a"},
    {65, 16, "76e29f85af654f2fed0267c8a73a1933"},
    {65, 28, "09c3f692b812e8aaa585756f64502429456a4711141325736f4c55dd"},
    {65, 32, "c1ddb0890c7727a33cc4b8be552c81524e79b8e71adc1e26dae7f653b2186e6b"},
    {128, 1, "e6"},
    {128, 16, "c5b9b90b28586f677dc556fa4d1ce938"},
    {128, 28, "e6dea8f00f77386c4bced2795683dc98ae2c564cd13da247d14956b3"},
    {128, 32, "c0c3ca02dbf29945b3270ee3bfa65f5b3a795a0ef6e3c367ae8ef224c731da62"},
    {49152, 1, "07"},
    {49152, 16, "56ebe99cb597def4f44d3b51fc1a8c31"},
    {49152, 28, "580fa694bd964a080d77b1b860666fb6f237af2f50dcc983c354b6b4"},
    {49152, 32, "844afc4b47027c2992f8ec1e75b5f81a1e322e47168b318945ed073a5df83b56"},
    {100003, 1, "b7"},
    {100003, 16, "a55e45256745abf2368c6304fe5d300c"},
    {100003, 28, "3c488a5ff16b7fa46cc5c802759f13789f0ca13315ba373a92ee9319"},
    {100003, 32, "3ed86f8e6a6b55b86261203f36d079296609e4462639d0786846800c74f833dd"},
};

// One algorithm's message path with a compression function of its list.
template <typename Ctx, typename Func>
struct algorithm {
  const orvik_hash *hash;
  std::span<const digest_case> cases;
  void (*init_length)(Ctx *, unsigned);
  void (*update)(Func *, Ctx *, uint32_t, const uint8_t *);
  void (*digest)(Func *, Ctx *, uint32_t, uint8_t *);
};

const algorithm<orvik_blake2b_ctx, orvik_blake2b_compress_func> blake2b = {
    &orvik_blake2b, blake2b_cases, orvik_blake2b_init_length, orvik_blake2b_update_using,
    orvik_blake2b_digest_using};
const algorithm<orvik_blake2s_ctx, orvik_blake2s_compress_func> blake2s = {
    &orvik_blake2s, blake2s_cases, orvik_blake2s_init_length, orvik_blake2s_update_using,
    orvik_blake2s_digest_using};

// A context of one algorithm with one compression function.
template <typename Ctx, typename Func>
struct path_run {
  const algorithm<Ctx, Func> &alg;
  Func *func;
  Ctx ctx;
  path_run(const algorithm<Ctx, Func> &a, Func *f, unsigned length) : alg(a), func(f) {
    alg.init_length(&ctx, length);
  }
  void update(const std::vector<uint8_t> &m, size_t from, size_t n) {
    alg.update(func, &ctx, uint32_t(n), m.data() + from);
  }
  // The message in pieces of `piece` bytes, the last one shorter.
  void update_in_pieces(const std::vector<uint8_t> &m, size_t piece) {
    for (size_t at = 0; at < m.size(); at += piece) update(m, at, std::min(piece, m.size() - at));
  }
  // The leading `length` bytes of the digest; nothing beyond is written.
  std::string digest(unsigned length) {
    std::vector<uint8_t> d(length + 8, 0xa5);
    alg.digest(func, &ctx, length, d.data());
    for (size_t i = length; i < d.size(); i++) EXPECT_EQ(d[i], 0xa5) << "written past " << length;
    return hex(d.data(), length);
  }
};

// Each case in one update; in two at every split, for the short
// messages, and at the block edges and the middle for the long ones; one
// byte at a time (short) or in pieces of a block, of the digest tool's
// 16384 bytes and of an odd size (long), where a piece that ends on a
// block edge leaves a full block to wait for the next one.
template <typename Ctx, typename Func>
void check_cases(const algorithm<Ctx, Func> &alg, Func *func) {
  const size_t block = alg.hash->block_size;
  for (const digest_case &c : alg.cases) {
    SCOPED_TRACE(std::string(alg.hash->name) + "-" + std::to_string(8 * c.digest_length) + " of " +
                 std::to_string(c.message_length) + " bytes");
    const std::vector<uint8_t> m = message(c.message_length);
    path_run<Ctx, Func> r(alg, func, c.digest_length);
    r.update(m, 0, m.size());
    EXPECT_EQ(r.digest(c.digest_length), c.expected);
    const bool short_message = m.size() <= 2 * block + 1;
    std::vector<size_t> splits;
    if (short_message) {
      for (size_t split = 0; split <= m.size(); split++) splits.push_back(split);
    } else {
      splits = {1, block - 1, block, block + 1, m.size() / 2, m.size() - block, m.size() - 1};
    }
    for (size_t split : splits) {
      r.update(m, 0, split);
      r.update(m, split, m.size() - split);
      ASSERT_EQ(r.digest(c.digest_length), c.expected) << "split at " << split;
    }
    const std::vector<size_t> pieces = short_message ? std::vector<size_t>{1} : std::vector<size_t>{block, 16384, 1000};
    for (size_t piece : pieces) {
      r.update_in_pieces(m, piece);
      r.update(m, 0, 0);
      EXPECT_EQ(r.digest(c.digest_length), c.expected) << "in pieces of " << piece;
    }
  }
}

// A digest of each length is its own function, not a prefix of a longer
// one; a shorter output of a started length is a prefix of it; and each
// digest starts the next message with the same length.
template <typename Ctx, typename Func>
void check_lengths(const algorithm<Ctx, Func> &alg, Func *func) {
  const std::vector<uint8_t> m = message(alg.hash->block_size + 1);
  const unsigned full = alg.hash->digest_size;
  path_run<Ctx, Func> longest(alg, func, full);
  longest.update(m, 0, m.size());
  const std::string of_full = longest.digest(full);
  for (unsigned length = 1; length < full; length++) {
    path_run<Ctx, Func> r(alg, func, length);
    r.update(m, 0, m.size());
    const std::string own = r.digest(length);
    EXPECT_NE(own, of_full.substr(0, 2 * length)) << "length " << length;
    for (unsigned out = 0; out <= length; out++) {
      r.update(m, 0, m.size());
      EXPECT_EQ(r.digest(out), own.substr(0, 2 * out)) << "length " << length << ", output " << out;
    }
  }
}

class Blake2bCompress : public block_impl_test<orvik_blake2b_compress_func> {};
class Blake2sCompress : public block_impl_test<orvik_blake2s_compress_func> {};

TEST_P(Blake2bCompress, Cases) { check_cases(blake2b, func()); }
TEST_P(Blake2sCompress, Cases) { check_cases(blake2s, func()); }
TEST_P(Blake2bCompress, Lengths) { check_lengths(blake2b, func()); }
TEST_P(Blake2sCompress, Lengths) { check_lengths(blake2s, func()); }

// A run of blocks in one call is the blocks one at a time, each counter a
// block more than the one before, only the run's last flagged when `last`
// is; and a run of none leaves the state as it was.
template <typename Word, typename Func>
void check_runs(Func *func, size_t block) {
  const std::vector<uint8_t> m = message(5 * block);
  for (bool last : {false, true}) {
    for (size_t blocks = 0; blocks <= 5; blocks++) {
      Word run[8], each[8];
      for (int i = 0; i < 8; i++) run[i] = each[i] = Word(0x0123456789abcdef * (i + 1));
      func(run, m.data(), blocks, 3 * block, last);
      for (size_t b = 0; b < blocks; b++)
        func(each, m.data() + b * block, 1, (3 + b) * block, last && b == blocks - 1);
      EXPECT_EQ(hex(reinterpret_cast<uint8_t *>(run), sizeof run), hex(reinterpret_cast<uint8_t *>(each), sizeof each))
          << blocks << " blocks, last " << last;
    }
  }
}

TEST_P(Blake2bCompress, Runs) { check_runs<uint64_t>(func(), ORVIK_BLAKE2B_BLOCK_SIZE); }
TEST_P(Blake2sCompress, Runs) { check_runs<uint32_t>(func(), ORVIK_BLAKE2S_BLOCK_SIZE); }

INSTANTIATE_TEST_SUITE_P(Each, Blake2bCompress, every_impl(orvik_blake2b_compress_impls), block_impl_name());
INSTANTIATE_TEST_SUITE_P(Each, Blake2sCompress, every_impl(orvik_blake2s_compress_impls), block_impl_name());

TEST(Blake2Compress, Selection) {
  const orvik_cpu cpu = orvik_cpu_read();
  check_selection(orvik_blake2b_compress_impls, cpu, orvik_blake2b_compress_selected());
  check_selection(orvik_blake2s_compress_impls, cpu, orvik_blake2s_compress_selected());
}

// ---------------------------------------------------------------------------
// The descriptors, with contexts of exactly context_size bytes from malloc.

struct descriptor_run {
  const orvik_hash *hash;
  void *ctx;
  explicit descriptor_run(const orvik_hash *h) : hash(h), ctx(std::malloc(h->context_size)) {}
  ~descriptor_run() { std::free(ctx); }
  descriptor_run(const descriptor_run &) = delete;
  descriptor_run &operator=(const descriptor_run &) = delete;
  void update(const std::string &s) { hash->update(ctx, uint32_t(s.size()), reinterpret_cast<const uint8_t *>(s.data())); }
  void update(const std::vector<uint8_t> &m) { hash->update(ctx, uint32_t(m.size()), m.data()); }
  std::string digest(unsigned length) {
    std::vector<uint8_t> d(length);
    hash->digest(ctx, length, d.data());
    return hex(d.data(), length);
  }
};

// RFC 7693, appendices A and B: "abc" with the full digest, which init
// gives.
TEST(Blake2Descriptors, RfcExamples) {
  struct example {
    const orvik_hash *hash;
    const char *expected;
  };
  const example examples[] = {
      {&orvik_blake2b,
       "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
       "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
      {&orvik_blake2s, "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982"},
  };
  for (const example &e : examples) {
    SCOPED_TRACE(e.hash->name);
    descriptor_run r(e.hash);
    e.hash->init(r.ctx);
    r.update("abc");
    EXPECT_EQ(r.digest(e.hash->digest_size), e.expected);
    // The digest started the next message with the full length again.
    r.update("abc");
    EXPECT_EQ(r.digest(e.hash->digest_size), e.expected);
  }
}

// init_length starts the digest of each length of the tables; the
// digest starts the next message with that length, for a message of
// another case, and a shorter output is its prefix.
TEST(Blake2Descriptors, InitLength) {
  const std::pair<const orvik_hash *, std::span<const digest_case>> algorithms[] = {
      {&orvik_blake2b, blake2b_cases},
      {&orvik_blake2s, blake2s_cases},
  };
  for (const auto &[hash, cases] : algorithms) {
    ASSERT_NE(hash->init_length, nullptr);
    for (const digest_case &c : cases) {
      SCOPED_TRACE(std::string(hash->name) + "-" + std::to_string(8 * c.digest_length) + " of " +
                   std::to_string(c.message_length) + " bytes");
      descriptor_run r(hash);
      hash->init_length(r.ctx, c.digest_length);
      r.update(message(c.message_length));
      EXPECT_EQ(r.digest(c.digest_length), c.expected);
      for (const digest_case &next : cases) {
        if (next.digest_length != c.digest_length || next.message_length > 1000) continue;
        r.update(message(next.message_length));
        EXPECT_EQ(r.digest(c.digest_length), next.expected) << "then " << next.message_length << " bytes";
      }
      r.update(message(c.message_length));
      EXPECT_EQ(r.digest(1), std::string(c.expected, 2));
    }
  }
}

// A length outside 1 to digest_size, or an output longer than the
// length started, is a caller's fault that stops the process rather than
// a digest of another parameter block or bytes never computed.
TEST(Blake2DescriptorsDeathTest, LengthsOutOfRange) {
  for (const orvik_hash *hash : {&orvik_blake2b, &orvik_blake2s}) {
    SCOPED_TRACE(hash->name);
    descriptor_run r(hash);
    EXPECT_DEATH(hash->init_length(r.ctx, 0), "length");
    EXPECT_DEATH(hash->init_length(r.ctx, hash->digest_size + 1), "length");
    hash->init_length(r.ctx, 20);
    uint8_t out[ORVIK_BLAKE2B_DIGEST_SIZE];
    EXPECT_DEATH(hash->digest(r.ctx, 21, out), "length");
  }
}

}  // namespace
