// SPDX-License-Identifier: MIT
// The hash descriptors: standard test vectors, streaming in pieces,
// truncated output, reuse after digest; and every block function on its
// own, the accelerated ones also against the portable ones, and through
// the whole message path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "orvik/blake2.hpp"
#include "orvik/hash.hpp"
#include "orvik/md5.hpp"
#include "orvik/sha1.hpp"
#include "orvik/sha2.hpp"
#include "orvik/sha3.hpp"
#include "orvik/sha_compress.hpp"
#include "block_impl_param.hpp"
#include "hash_support.hpp"

namespace {

// A context in a block of exactly context_size bytes from malloc, so the
// sanitizer sees any access beyond it, and so that free releases it.
struct hash_run {
  const orvik_hash *hash;
  void *ctx;
  explicit hash_run(const orvik_hash *h) : hash(h), ctx(std::malloc(h->context_size)) {
    hash->init(ctx);
  }
  ~hash_run() { std::free(ctx); }
  hash_run(const hash_run &) = delete;
  hash_run &operator=(const hash_run &) = delete;
  void update(const std::string &s, size_t from = 0, size_t n = std::string::npos) {
    n = std::min(n, s.size() - from);
    hash->update(ctx, uint32_t(n), bytes(s) + from);
  }
  std::string digest(unsigned length) {
    std::vector<uint8_t> d(length + 1);
    hash->digest(ctx, length, d.data());
    return hex(d.data(), length);
  }
  std::string digest() { return digest(hash->digest_size); }
};

std::string one_shot(const orvik_hash *h, const std::string &message) {
  hash_run r(h);
  r.update(message);
  return r.digest();
}

template <typename Rng>
std::string random_bytes(Rng &rng, size_t n) {
  std::string s(n, '\0');
  for (auto &c : s) c = char(rng());
  return s;
}

const std::string abc = "abc";
const std::string m448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string m896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
    "mnopqrstnopqrstu";
const std::string million_a(1000000, 'a');

struct vector_case {
  const orvik_hash *hash;
  const std::string *message;
  const char *expected;
};

const std::string empty;

const vector_case vectors[] = {
    {&orvik_md5, &empty, "d41d8cd98f00b204e9800998ecf8427e"},
    {&orvik_md5, &abc, "900150983cd24fb0d6963f7d28e17f72"},
    {&orvik_md5, &m448, "8215ef0796a20bcaaae116d3876c664a"},
    {&orvik_md5, &m896, "03dd8807a93175fb062dfb55dc7d359c"},
    {&orvik_md5, &million_a, "7707d6ae4e027c70eea2a935c2296f21"},
    {&orvik_sha1, &empty, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {&orvik_sha1, &abc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {&orvik_sha1, &m448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {&orvik_sha1, &m896, "a49b2446a02c645bf419f995b67091253a04a259"},
    {&orvik_sha1, &million_a, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {&orvik_sha224, &empty, "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
    {&orvik_sha224, &abc, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {&orvik_sha224, &m448, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {&orvik_sha224, &m896, "c97ca9a559850ce97a04a96def6d99a9e0e0e2ab14e6b8df265fc0b3"},
    {&orvik_sha224, &million_a, "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
    {&orvik_sha256, &empty, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {&orvik_sha256, &abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {&orvik_sha256, &m448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {&orvik_sha256, &m896, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {&orvik_sha256, &million_a, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {&orvik_sha384, &empty,
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
    {&orvik_sha384, &abc,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {&orvik_sha384, &m448,
     "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b"},
    {&orvik_sha384, &m896,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    {&orvik_sha384, &million_a,
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
    {&orvik_sha512, &empty,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {&orvik_sha512, &abc,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {&orvik_sha512, &m448,
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
     "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
    {&orvik_sha512, &m896,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
     "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    {&orvik_sha512, &million_a,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
     "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},    {&orvik_sha512_224, &empty, "6ed0dd02806fa89e25de060c19d3ac86cabb87d6a0ddd05c333b84f4"},
    {&orvik_sha512_224, &abc, "4634270f707b6a54daae7530460842e20e37ed265ceee9a43e8924aa"},
    {&orvik_sha512_224, &m448, "e5302d6d54bb242275d1e7622d68df6eb02dedd13f564c13dbda2174"},
    {&orvik_sha512_224, &m896, "23fec5bb94d60b23308192640b0c453335d664734fe40e7268674af9"},
    {&orvik_sha512_224, &million_a, "37ab331d76f0d36de422bd0edeb22a28accd487b7a8453ae965dd287"},
    {&orvik_sha512_256, &empty, "c672b8d1ef56ed28ab87c3622c5114069bdd3ad7b8f9737498d0c01ecef0967a"},
    {&orvik_sha512_256, &abc, "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23"},
    {&orvik_sha512_256, &m448, "bde8e1f9f19bb9fd3406c90ec6bc47bd36d8ada9f11880dbc8a22a7078b6a461"},
    {&orvik_sha512_256, &m896, "3928e184fb8690f840da3988121d31be65cb9d3ef83ee6146feac861e19b563a"},
    {&orvik_sha512_256, &million_a, "9a59a052930187a97038cae692f30708aa6491923ef5194394dc68d56c74fb21"},
};

TEST(OrvikHash, StandardVectors) {
  for (const auto &v : vectors) {
    SCOPED_TRACE(std::string(v.hash->name) + " of " + std::to_string(v.message->size()) + " bytes");
    EXPECT_EQ(one_shot(v.hash, *v.message), v.expected);
  }
}

// The million a's in the 16384-byte pieces the digest tool uses, the last
// one short: the same digest as in one update.
TEST(OrvikHash, MillionInToolSizedPieces) {
  for (const auto &v : vectors) {
    if (v.message != &million_a) continue;
    SCOPED_TRACE(v.hash->name);
    hash_run r(v.hash);
    for (size_t at = 0; at < million_a.size(); at += 16384) r.update(million_a, at, 16384);
    r.update(million_a, 0, 0);
    EXPECT_EQ(r.digest(), v.expected);
  }
}

// Every split of one message into two updates, and one byte at a time,
// give the one-shot digest. The message spans three 128-byte blocks, so
// every position inside a block and both block sizes are crossed.
TEST(OrvikHash, EverySplitPoint) {
  std::mt19937 rng(1);
  const std::string message = random_bytes(rng, 3 * 128 + 17);
  for (const orvik_hash *const *h = orvik_hashes; *h; h++) {
    SCOPED_TRACE((*h)->name);
    const std::string expected = one_shot(*h, message);
    for (size_t split = 0; split <= message.size(); split++) {
      hash_run r(*h);
      r.update(message, 0, split);
      r.update(message, split);
      ASSERT_EQ(r.digest(), expected) << "split at " << split;
    }
    hash_run r(*h);
    for (size_t i = 0; i < message.size(); i++) r.update(message, i, 1);
    EXPECT_EQ(r.digest(), expected);
  }
}

// The messages whose padding just fits in the last block or just spills
// into another, through the descriptors and as one-shot digests.
TEST(OrvikHash, PaddingBoundaries) {
  const char *sha256_55 = "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318";
  const char *sha256_56 = "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a";
  const char *sha512_111 =
      "fa9121c7b32b9e01733d034cfc78cbf67f926c7ed83e82200ef86818196921760b4beff48404df81"
      "1b953828274461673c68d04e297b0eb7b2b4d60fc6b566a2";
  const char *sha512_112 =
      "c01d080efd492776a1c43bd23dd99d0a2e626d481e16782e75d54c2503b5dc32bd05f0f1ba33e568"
      "b88fd2d970929b719ecbb152f58f130a407c8830604b70ca";
  EXPECT_EQ(one_shot(&orvik_sha256, std::string(55, 'a')), sha256_55);
  EXPECT_EQ(one_shot(&orvik_sha256, std::string(56, 'a')), sha256_56);
  EXPECT_EQ(one_shot(&orvik_sha512, std::string(111, 'a')), sha512_111);
  EXPECT_EQ(one_shot(&orvik_sha512, std::string(112, 'a')), sha512_112);
}

// A truncated digest is the leading bytes of the full one, and nothing
// beyond `length` is written.
TEST(OrvikHash, TruncatedDigest) {
  for (const orvik_hash *const *h = orvik_hashes; *h; h++) {
    SCOPED_TRACE((*h)->name);
    const std::string full = one_shot(*h, abc);
    for (unsigned length = 0; length <= (*h)->digest_size; length++) {
      hash_run r(*h);
      r.update(abc);
      std::vector<uint8_t> out(length + 8, 0xa5);
      (*h)->digest(r.ctx, length, out.data());
      EXPECT_EQ(hex(out.data(), length), full.substr(0, 2 * length)) << "length " << length;
      for (unsigned i = length; i < out.size(); i++) ASSERT_EQ(out[i], 0xa5) << "length " << length;
    }
  }
}

// After digest the context holds a new, empty message of the same
// algorithm, whatever the length asked for.
TEST(OrvikHash, DigestStartsNewMessage) {
  std::mt19937 rng(2);
  const std::string message = random_bytes(rng, 200);
  for (const orvik_hash *const *h = orvik_hashes; *h; h++) {
    SCOPED_TRACE((*h)->name);
    hash_run r(*h);
    r.update(message);
    r.digest(1);
    EXPECT_EQ(r.digest(), one_shot(*h, ""));
    r.update(message);
    EXPECT_EQ(r.digest(), one_shot(*h, message));
    r.update(abc);
    EXPECT_EQ(r.digest(), one_shot(*h, abc));
  }
}

TEST(OrvikHash, Descriptors) {
  struct expected_fields {
    const orvik_hash *hash;
    const char *name;
    unsigned context_size, digest_size, block_size;
    bool init_length;  // whether each digest length is its own function
  };
  const expected_fields table[] = {
      {&orvik_md5, "md5", sizeof(orvik_md5_ctx), 16, 64, false},
      {&orvik_sha1, "sha1", sizeof(orvik_sha1_ctx), 20, 64, false},
      {&orvik_sha224, "sha224", sizeof(orvik_sha256_ctx), 28, 64, false},
      {&orvik_sha256, "sha256", sizeof(orvik_sha256_ctx), 32, 64, false},
      {&orvik_sha384, "sha384", sizeof(orvik_sha512_ctx), 48, 128, false},
      {&orvik_sha512, "sha512", sizeof(orvik_sha512_ctx), 64, 128, false},
      {&orvik_sha512_224, "sha512-224", sizeof(orvik_sha512_ctx), 28, 128, false},
      {&orvik_sha512_256, "sha512-256", sizeof(orvik_sha512_ctx), 32, 128, false},
      {&orvik_blake2b, "blake2b", sizeof(orvik_blake2b_ctx), 64, 128, true},
      {&orvik_blake2s, "blake2s", sizeof(orvik_blake2s_ctx), 32, 64, true},
      {&orvik_sha3_224, "sha3-224", sizeof(orvik_sha3_ctx), 28, 144, false},
      {&orvik_sha3_256, "sha3-256", sizeof(orvik_sha3_ctx), 32, 136, false},
      {&orvik_sha3_384, "sha3-384", sizeof(orvik_sha3_ctx), 48, 104, false},
      {&orvik_sha3_512, "sha3-512", sizeof(orvik_sha3_ctx), 64, 72, false},
      {&orvik_shake128, "shake128", sizeof(orvik_sha3_ctx), 32, 168, false},
      {&orvik_shake256, "shake256", sizeof(orvik_sha3_ctx), 64, 136, false},
  };
  size_t i = 0;
  for (const auto &e : table) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(orvik_hashes[i++], e.hash);
    EXPECT_STREQ(e.hash->name, e.name);
    EXPECT_EQ(e.hash->context_size, e.context_size);
    EXPECT_EQ(e.hash->digest_size, e.digest_size);
    EXPECT_EQ(e.hash->block_size, e.block_size);
    EXPECT_NE(e.hash->init, nullptr);
    EXPECT_NE(e.hash->update, nullptr);
    EXPECT_NE(e.hash->digest, nullptr);
    EXPECT_EQ(e.hash->init_length != nullptr, e.init_length);
  }
  EXPECT_EQ(orvik_hashes[i], nullptr);
}

// ---------------------------------------------------------------------------
// The block functions, each on its own.

// What a block function of a hash family computes: the digest of a whole
// message, padded here, from the initial value of a member of the family.
template <typename Word, size_t BlockSize>
struct family_member {
  const orvik_hash *hash;
  std::vector<Word> iv;
};

// The message, the 0x80 byte, zeros and the bit count in the length field
// of the last 8 bytes of 64-byte blocks or the last 16 of 128-byte ones.
template <typename Word, size_t BlockSize>
std::string padded(const std::string &m) {
  const size_t length_field = 2 * sizeof(Word);
  std::string p = m + '\x80';
  while (p.size() % BlockSize != BlockSize - length_field) p += '\0';
  p.append(length_field - 8, '\0');
  for (int i = 7; i >= 0; i--) p += char(uint64_t(m.size() * 8) >> (8 * i));
  return p;
}

template <typename Word, size_t BlockSize>
std::string digest_with(void (*compress)(Word *, const uint8_t *, size_t), const family_member<Word, BlockSize> &member,
                        const std::string &m) {
  const std::string p = padded<Word, BlockSize>(m);
  std::vector<Word> state = member.iv;
  compress(state.data(), bytes(p), p.size() / BlockSize);
  std::string be;
  for (Word w : state)
    for (int j = sizeof(Word) - 1; j >= 0; j--) be += char(w >> (8 * j));
  return hex(bytes(be), member.hash->digest_size);
}

const family_member<uint32_t, 64> sha1_family[] = {
    {&orvik_sha1, {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0}},
};
const family_member<uint32_t, 64> sha256_family[] = {
    {&orvik_sha224, {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939, 0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4}},
    {&orvik_sha256, {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}},
};
const family_member<uint64_t, 128> sha512_family[] = {
    {&orvik_sha384,
     {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939, 0x67332667ffc00b31,
      0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4}},
    {&orvik_sha512,
     {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1, 0x510e527fade682d1,
      0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179}},    {&orvik_sha512_224,
     {0x8c3d37c819544da2, 0x73e1996689dcd4d6, 0x1dfab7ae32ff9c82, 0x679dd514582f9fcf, 0x0f6d2b697bd44da8,
      0x77e36f7304c48942, 0x3f9d85a86a1d36c8, 0x1112e6ad91d692a1}},
    {&orvik_sha512_256,
     {0x22312194fc2bf72c, 0x9f555fa3c84c64c2, 0x2393b86b6f53b151, 0x963877195940eabd, 0x96283ee2a88effe3,
      0xbe5e1e2553863992, 0x2b0199fc2c85b8aa, 0x0eb72ddc81c52ca2}},
};

// The initial values of SHA-512/t, by the function that generates them:
// SHA-512 from its initial value with every word XORed with
// a5a5a5a5a5a5a5a5, of the name "SHA-512/t". They are the ones above, and
// those the library's inits set.
TEST(OrvikHash, Sha512tInitialValues) {
  struct generated {
    const char *name;
    void (*init)(orvik_sha512_ctx *);
    const family_member<uint64_t, 128> *member;
  };
  const generated table[] = {
      {"SHA-512/224", orvik_sha512_224_init, &sha512_family[2]},
      {"SHA-512/256", orvik_sha512_256_init, &sha512_family[3]},
  };
  family_member<uint64_t, 128> iv_generator = sha512_family[1];
  for (uint64_t &w : iv_generator.iv) w ^= 0xa5a5a5a5a5a5a5a5;
  for (const generated &g : table) {
    SCOPED_TRACE(g.name);
    std::string expected;
    for (uint64_t w : g.member->iv)
      for (int j = 7; j >= 0; j--) expected += char(w >> (8 * j));
    EXPECT_EQ(digest_with(orvik_sha512_compress_portable, iv_generator, g.name), hex(bytes(expected), 64));
    orvik_sha512_ctx ctx;
    g.init(&ctx);
    EXPECT_EQ(std::vector<uint64_t>(ctx.state, ctx.state + 8), g.member->iv);
    EXPECT_EQ(ctx.count, 0u);
  }
}

// The standard vectors of each member of the family.
template <typename Word, size_t BlockSize, size_t N>
void check_vectors(void (*compress)(Word *, const uint8_t *, size_t),
                   const family_member<Word, BlockSize> (&family)[N]) {
  for (const auto &member : family)
    for (const auto &v : vectors) {
      if (v.hash != member.hash) continue;
      SCOPED_TRACE(std::string(v.hash->name) + " of " + std::to_string(v.message->size()) + " bytes");
      EXPECT_EQ(digest_with(compress, member, *v.message), v.expected);
    }
}

// No blocks leave the state as it was.
template <typename Word, size_t Words>
void check_no_blocks(void (*compress)(Word *, const uint8_t *, size_t)) {
  Word state[Words];
  for (size_t i = 0; i < Words; i++) state[i] = Word(i + 1);
  compress(state, nullptr, 0);
  for (size_t i = 0; i < Words; i++) EXPECT_EQ(state[i], Word(i + 1)) << "word " << i;
}

// The accelerated block functions against the portable ones, from random
// chaining states over runs of 1 to 40 random blocks, odd and even counts
// alike. The blocks sit at the very end of a buffer of their exact size,
// so the sanitizer sees any read beyond the last.
template <size_t Words, typename Word = uint32_t, size_t BlockSize = 64>
void compare_block_functions(void (*portable)(Word *, const uint8_t *, size_t),
                             void (*accelerated)(Word *, const uint8_t *, size_t)) {
  std::mt19937_64 rng(3);
  for (size_t blocks = 1; blocks <= 40; blocks++) {
    for (int trial = 0; trial < 8; trial++) {
      const std::string random = random_bytes(rng, BlockSize * blocks);
      const std::vector<uint8_t> data(random.begin(), random.end());
      Word a[Words], b[Words];
      for (size_t i = 0; i < Words; i++) a[i] = b[i] = Word(rng());
      portable(a, data.data(), blocks);
      accelerated(b, data.data(), blocks);
      ASSERT_EQ(hex(reinterpret_cast<uint8_t *>(a), sizeof a),
                hex(reinterpret_cast<uint8_t *>(b), sizeof b))
          << blocks << " blocks, trial " << trial;
    }
  }
}

// Whole messages of many lengths, through the same padding: the
// accelerated function agrees with the portable one, whose result is the
// digest of the descriptor.
template <typename Word, size_t BlockSize, size_t N>
void compare_whole_messages(void (*portable)(Word *, const uint8_t *, size_t),
                            void (*accelerated)(Word *, const uint8_t *, size_t),
                            const family_member<Word, BlockSize> (&family)[N]) {
  std::mt19937 rng(4);
  for (size_t length = 0; length < 600; length += 7) {
    const std::string m = random_bytes(rng, length);
    for (const auto &member : family) {
      const std::string expected = digest_with(portable, member, m);
      ASSERT_EQ(digest_with(accelerated, member, m), expected) << member.hash->name << " of " << length;
      ASSERT_EQ(one_shot(member.hash, m), expected) << member.hash->name << " of " << length;
    }
  }
}

class Sha1Blocks : public block_impl_test<orvik_sha1_compress_func> {};
class Sha256Blocks : public block_impl_test<orvik_sha256_compress_func> {};
class Sha512Blocks : public block_impl_test<orvik_sha512_compress_func> {};

TEST_P(Sha1Blocks, StandardVectors) { check_vectors(func(), sha1_family); }
TEST_P(Sha256Blocks, StandardVectors) { check_vectors(func(), sha256_family); }
TEST_P(Sha512Blocks, StandardVectors) { check_vectors(func(), sha512_family); }

TEST_P(Sha1Blocks, NoBlocks) { check_no_blocks<uint32_t, 5>(func()); }
TEST_P(Sha256Blocks, NoBlocks) { check_no_blocks<uint32_t, 8>(func()); }
TEST_P(Sha512Blocks, NoBlocks) { check_no_blocks<uint64_t, 8>(func()); }

INSTANTIATE_TEST_SUITE_P(Each, Sha1Blocks, every_impl(orvik_sha1_compress_impls), block_impl_name());
INSTANTIATE_TEST_SUITE_P(Each, Sha256Blocks, every_impl(orvik_sha256_compress_impls), block_impl_name());
INSTANTIATE_TEST_SUITE_P(Each, Sha512Blocks, every_impl(orvik_sha512_compress_impls), block_impl_name());

class Sha1Accelerated : public Sha1Blocks {};
class Sha256Accelerated : public Sha256Blocks {};
class Sha512Accelerated : public Sha512Blocks {};

TEST_P(Sha1Accelerated, MatchesPortable) { compare_block_functions<5>(orvik_sha1_compress_portable, func()); }
TEST_P(Sha256Accelerated, MatchesPortable) { compare_block_functions<8>(orvik_sha256_compress_portable, func()); }
TEST_P(Sha512Accelerated, MatchesPortable) {
  compare_block_functions<8, uint64_t, 128>(orvik_sha512_compress_portable, func());
}

TEST_P(Sha1Accelerated, WholeMessagesMatchPortable) {
  compare_whole_messages(orvik_sha1_compress_portable, func(), sha1_family);
}
TEST_P(Sha256Accelerated, WholeMessagesMatchPortable) {
  compare_whole_messages(orvik_sha256_compress_portable, func(), sha256_family);
}
TEST_P(Sha512Accelerated, WholeMessagesMatchPortable) {
  compare_whole_messages(orvik_sha512_compress_portable, func(), sha512_family);
}

INSTANTIATE_TEST_SUITE_P(Each, Sha1Accelerated, accelerated_impls(orvik_sha1_compress_impls), block_impl_name());
INSTANTIATE_TEST_SUITE_P(Each, Sha256Accelerated, accelerated_impls(orvik_sha256_compress_impls), block_impl_name());
INSTANTIATE_TEST_SUITE_P(Each, Sha512Accelerated, accelerated_impls(orvik_sha512_compress_impls), block_impl_name());
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Sha1Accelerated);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Sha256Accelerated);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Sha512Accelerated);

// The hashes use the first block function of their list that the CPU can
// run.
TEST(OrvikHashBlocks, Selection) {
  const orvik_cpu cpu = orvik_cpu_read();
  check_selection(orvik_sha1_compress_impls, cpu, orvik_sha1_compress_selected());
  check_selection(orvik_sha256_compress_impls, cpu, orvik_sha256_compress_selected());
  check_selection(orvik_sha512_compress_impls, cpu, orvik_sha512_compress_selected());
}

// ---------------------------------------------------------------------------
// The message path of each hash (buffering, padding, the digest and the
// new message after it) with each block function, as the descriptor runs
// it with the one selected.

template <typename Ctx, typename Func>
struct message_path {
  const orvik_hash *hash;  // the descriptor it stands for
  void (*init)(Ctx *);
  void (*update)(Func *, Ctx *, uint32_t, const uint8_t *);
  void (*digest)(Func *, Ctx *, uint32_t, uint8_t *);
};

const message_path<orvik_sha1_ctx, orvik_sha1_compress_func> sha1_paths[] = {
    {&orvik_sha1, orvik_sha1_init, orvik_sha1_update_using, orvik_sha1_digest_using},
};
const message_path<orvik_sha256_ctx, orvik_sha256_compress_func> sha256_paths[] = {
    {&orvik_sha224, orvik_sha224_init, orvik_sha256_update_using, orvik_sha224_digest_using},
    {&orvik_sha256, orvik_sha256_init, orvik_sha256_update_using, orvik_sha256_digest_using},
};
const message_path<orvik_sha512_ctx, orvik_sha512_compress_func> sha512_paths[] = {
    {&orvik_sha384, orvik_sha384_init, orvik_sha512_update_using, orvik_sha384_digest_using},
    {&orvik_sha512, orvik_sha512_init, orvik_sha512_update_using, orvik_sha512_digest_using},    {&orvik_sha512_224, orvik_sha512_224_init, orvik_sha512_update_using, orvik_sha512_224_digest_using},
    {&orvik_sha512_256, orvik_sha512_256_init, orvik_sha512_update_using, orvik_sha512_256_digest_using},
};

// The standard vectors, in one update and one byte at a time; every split
// of a message of three long blocks into two updates; each truncated
// length, with nothing written past it; and the new message a digest
// starts.
template <typename Ctx, typename Func, size_t N>
void check_message_paths(const message_path<Ctx, Func> (&paths)[N], Func *func) {
  std::mt19937 rng(5);
  const std::string message = random_bytes(rng, 3 * 128 + 17);
  for (const auto &path : paths) {
    SCOPED_TRACE(path.hash->name);
    Ctx ctx;
    auto digest = [&](unsigned length) {
      std::vector<uint8_t> d(length + 8, 0xa5);
      path.digest(func, &ctx, length, d.data());
      for (size_t i = length; i < d.size(); i++) EXPECT_EQ(d[i], 0xa5) << "written past " << length;
      return hex(d.data(), length);
    };
    for (const auto &v : vectors) {
      if (v.hash != path.hash) continue;
      path.init(&ctx);
      path.update(func, &ctx, uint32_t(v.message->size()), bytes(*v.message));
      EXPECT_EQ(digest(path.hash->digest_size), v.expected) << v.message->size() << " bytes";
    }
    const std::string expected = one_shot(path.hash, message);
    for (size_t split = 0; split <= message.size(); split++) {
      path.init(&ctx);
      path.update(func, &ctx, uint32_t(split), bytes(message));
      path.update(func, &ctx, uint32_t(message.size() - split), bytes(message) + split);
      ASSERT_EQ(digest(path.hash->digest_size), expected) << "split at " << split;
    }
    path.init(&ctx);
    for (size_t i = 0; i < message.size(); i++) path.update(func, &ctx, 1, bytes(message) + i);
    EXPECT_EQ(digest(path.hash->digest_size), expected);
    for (unsigned length = 0; length <= path.hash->digest_size; length++) {
      path.update(func, &ctx, uint32_t(message.size()), bytes(message));
      EXPECT_EQ(digest(length), expected.substr(0, 2 * length));
    }
    path.update(func, &ctx, 3, bytes(abc));
    EXPECT_EQ(digest(path.hash->digest_size), one_shot(path.hash, abc));
  }
}

TEST_P(Sha1Blocks, MessagePath) { check_message_paths(sha1_paths, func()); }
TEST_P(Sha256Blocks, MessagePath) { check_message_paths(sha256_paths, func()); }
TEST_P(Sha512Blocks, MessagePath) { check_message_paths(sha512_paths, func()); }

}  // namespace
