// The codecs' block loops (base64 encodes 24 bytes a round with vector
// instructions where the CPU has them and two groups per 8-byte load
// otherwise, both decoders take whole groups) against feeding one unit per
// call: the same text, the same bytes and the same verdict, for every
// length around the block sizes and every place an earlier call may have
// left a group open. Each base64 block function is also tested on its
// own, so the portable one is tested on a CPU with the vector ones too.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "block_impl_param.hpp"
#include "stream_support.hpp"
#include "orvik/armor.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "orvik/base64_blocks.hpp"

namespace {

const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

// Encodes with a first call of `head` bytes (a group left open), then the
// rest in calls of `piece` bytes.
std::string encode(const orvik_armor &codec, const std::string &data, size_t head, size_t piece) {
  alignas(8) uint8_t ctx[64];
  codec.encode_init(ctx);
  std::string out;
  size_t at = 0;
  auto feed = [&](size_t n) {
    std::string chunk(codec.encode_length(static_cast<uint32_t>(n)), '\0');
    uint32_t done = codec.encode_update(ctx, reinterpret_cast<uint8_t *>(chunk.data()), static_cast<uint32_t>(n),
                                        bytes(data) + at);
    out.append(chunk, 0, done);
    at += n;
  };
  feed(std::min(head, data.size()));
  while (at < data.size()) feed(std::min(piece, data.size() - at));
  uint8_t final[8];
  uint32_t done = codec.encode_final(ctx, final);
  out.append(reinterpret_cast<char *>(final), done);
  return out;
}

struct decoded {
  std::string bytes;
  int ok;
  bool operator==(const decoded &) const = default;
};

// Decodes in calls of `piece` characters; stops at the first failing call.
decoded decode(const orvik_armor &codec, const std::string &text, size_t piece) {
  alignas(8) uint8_t ctx[64];
  codec.decode_init(ctx);
  decoded d{{}, 1};
  for (size_t at = 0; at < text.size() && d.ok; at += piece) {
    uint32_t n = static_cast<uint32_t>(std::min(piece, text.size() - at));
    std::string out(codec.decode_length(n) + 1, '\0');
    uint32_t done = static_cast<uint32_t>(out.size());
    d.ok = codec.decode_update(ctx, &done, reinterpret_cast<uint8_t *>(out.data()), n, bytes(text) + at);
    d.bytes.append(out, 0, done);
  }
  if (d.ok) d.ok = codec.decode_final(ctx);
  return d;
}

TEST(CodecBlocks, EncodingInBlocksMatchesOneByteAtATime) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 40; n++) lengths.push_back(n);
  for (size_t n : {51, 52, 53, 75, 76, 77, 1000, 3071, 3072, 3073, 65536}) lengths.push_back(n);
  for (const orvik_armor *codec : {&orvik_base64, &orvik_base16})
    for (size_t length : lengths) {
      std::string data = random_bytes(length, static_cast<unsigned>(length));
      std::string one = encode(*codec, data, 0, 1);
      for (size_t head : {0, 1, 2, 4})
        EXPECT_EQ(encode(*codec, data, head, data.size() + 1), one)
            << codec->name << " length " << length << " head " << head;
    }
  // The one-byte text is itself right: a known vector.
  EXPECT_EQ(encode(orvik_base64, "foobar", 0, 1), "Zm9vYmFy");
  EXPECT_EQ(encode(orvik_base64, "fooba", 3, 100), "Zm9vYmE=");
}

TEST(CodecBlocks, DecodingInBlocksMatchesOneCharacterAtATime) {
  std::string data = random_bytes(3000, 1);
  std::string text64 = encode(orvik_base64, data, 0, 1);
  std::string text16 = encode(orvik_base16, data, 0, 1);
  std::vector<std::pair<const orvik_armor *, std::string>> texts = {
      {&orvik_base64, text64},
      {&orvik_base64, text64.substr(0, 1001)},  // ends inside a group
      {&orvik_base64, text64.substr(0, 400) + "\n " + text64.substr(400)},
      {&orvik_base64, text64.substr(0, 401) + "*" + text64.substr(401)},
      {&orvik_base64, "QQ=="},
      {&orvik_base64, "QQ==QQ=="},
      {&orvik_base64, "QUI=QUI="},
      {&orvik_base64, "QQ=\n="},
      {&orvik_base16, text16},
      {&orvik_base16, text16.substr(0, 777)},
      {&orvik_base16, text16.substr(0, 300) + " \r\n" + text16.substr(300)},
      {&orvik_base16, text16.substr(0, 301) + "g" + text16.substr(301)},
  };
  for (const auto &[codec, text] : texts) {
    decoded one = decode(*codec, text, 1);
    for (size_t piece : {size_t{3}, size_t{4}, size_t{7}, text.size() + 1})
      EXPECT_EQ(decode(*codec, text, piece), one) << codec->name << " piece " << piece << " text " << text.substr(0, 40);
  }
  EXPECT_EQ(decode(orvik_base64, text64, 1).bytes, data);
}

// Each base64 block function on every length up to 100 and on long runs:
// it takes whole groups, leaves fewer than 28 bytes, and writes the
// characters of the encoding one byte at a time. Both buffers are of
// their exact size, so the sanitizer sees any access beyond them.
class Base64Blocks : public block_impl_test<orvik_base64_encode_blocks_func> {};

TEST_P(Base64Blocks, WholeGroupsLikeOneByteAtATime) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 100; n++) lengths.push_back(n);
  for (size_t n : {3071, 3072, 3073, 65536}) lengths.push_back(n);
  for (size_t length : lengths) {
    const std::string data = random_bytes(length, static_cast<unsigned>(length) + 7);
    const std::vector<uint8_t> src(data.begin(), data.end());
    std::vector<uint8_t> dst(length / 3 * 4);
    const size_t done = func()(dst.data(), src.data(), src.size());
    ASSERT_EQ(done % 3, 0u) << "length " << length;
    ASSERT_LT(length - done, 28u) << "length " << length;
    const std::string text(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(done / 3 * 4));
    EXPECT_EQ(text, encode(orvik_base64, data, 0, 1).substr(0, text.size())) << "length " << length;
  }
}

INSTANTIATE_TEST_SUITE_P(Each, Base64Blocks, every_impl(orvik_base64_encode_blocks_impls), block_impl_name());

// The encoder uses the first block function of the list that the CPU can
// run.
TEST(CodecBlocks, Selection) {
  check_selection(orvik_base64_encode_blocks_impls, orvik_base64_encode_blocks_selected());
}

}  // namespace
