// SPDX-License-Identifier: MIT
// The codecs' block loops (base64 encodes 24 bytes a round with vector
// instructions where the CPU has them and two groups per 8-byte load
// otherwise; both decoders take long runs of whole groups with vector
// instructions, the rest one group at a time) against feeding one unit
// per call: the same text, the same bytes and the same verdict, for every
// length around the block sizes and every place an earlier call may have
// left a group open. Each block function is also tested on its own and
// through the whole update, so the portable one is tested on a CPU with
// the vector ones too: every length up to 200, with a character that is
// no digit at every place.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "block_impl_param.hpp"
#include "stream_support.hpp"
#include "orvik/armor.hpp"
#include "orvik/base16.hpp"
#include "orvik/base16_blocks.hpp"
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

// Base64 of the bytes by its definition, six bits at a time, padded.
std::string base64_by_definition(const std::string &data) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t bit = 0; bit < data.size() * 8; bit += 6) {
    unsigned v = 0;
    for (size_t b = bit; b < bit + 6; b++) {
      const unsigned byte = b / 8 < data.size() ? static_cast<unsigned char>(data[b / 8]) : 0u;
      v = v << 1 | (byte >> (7 - b % 8) & 1);
    }
    out += alphabet[v];
  }
  while (out.size() % 4) out += '=';
  return out;
}

// The update's short calls (one byte, a few bytes, an open group finished
// by the next call) and its long ones, in every mixture, against the
// definition rather than against each other.
TEST(CodecBlocks, Base64UpdatesOfEverySizeLikeTheDefinition) {
  for (size_t length = 0; length <= 100; length++) {
    const std::string data = random_bytes(length, static_cast<unsigned>(length) + 3);
    const std::string expected = base64_by_definition(data);
    for (size_t head : {0, 1, 2, 3, 4, 5, 31})
      for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{7}, size_t{29}, size_t{30}, size_t{200}})
        ASSERT_EQ(encode(orvik_base64, data, head, piece), expected)
            << "length " << length << " head " << head << " piece " << piece;
  }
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

// Each base64 block function through the whole update, on every length
// up to 200 after a first call that leaves 0, 1 or 2 bytes of a group
// open: the text of feeding one byte at a time.
TEST_P(Base64Blocks, WholeUpdateLikeOneByteAtATime) {
  for (size_t length = 0; length <= 200; length++) {
    const std::string data = random_bytes(length, static_cast<unsigned>(length) + 11);
    const std::string one = encode(orvik_base64, data, 0, 1);
    for (size_t head : {0, 1, 2}) {
      if (head > length) continue;
      base64_encode_ctx ctx;
      orvik_base64_encode_init(&ctx);
      std::vector<uint8_t> out(orvik_base64_encode_length(static_cast<uint32_t>(length)) + 8);
      uint32_t done = orvik_base64_encode_update_using(func(), &ctx, out.data(), static_cast<uint32_t>(head), bytes(data));
      done += orvik_base64_encode_update_using(func(), &ctx, out.data() + done, static_cast<uint32_t>(length - head),
                                               bytes(data) + head);
      done += orvik_base64_encode_final(&ctx, out.data() + done);
      EXPECT_EQ(std::string(out.begin(), out.begin() + done), one) << "length " << length << " head " << head;
    }
  }
}

// ---------------------------------------------------------------------------
// The decoders' block functions.

// What the tests need of a decoder: its update with a block function, the
// portable block function, the size of a group, its digits, and the
// characters that are no digit put at each place of a text (white space,
// padding, invalid bytes next to the digits' ranges and with the top bit).
template <typename Ctx, typename Func>
struct decoder {
  const orvik_armor *armor;
  int (*update_using)(Func *, Ctx *, uint32_t *, uint8_t *, uint32_t, const uint8_t *);
  Func *portable;
  size_t group, group_bytes;
  std::string digits;
  std::string others;
};

const decoder<base64_decode_ctx, orvik_base64_decode_blocks_func> base64_decoder = {
    &orvik_base64,
    orvik_base64_decode_update_using,
    orvik_base64_decode_blocks_portable,
    4,
    3,
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
    " \n=@\xc1",
};

const decoder<base16_decode_ctx, orvik_base16_decode_blocks_func> base16_decoder = {
    &orvik_base16, orvik_base16_decode_update_using, orvik_base16_decode_blocks_portable, 2, 1,
    "0123456789abcdefABCDEF", " \rg`\xc6",
};

// `length` digits, the same for every run.
template <typename Ctx, typename Func>
std::vector<uint8_t> digit_text(const decoder<Ctx, Func> &d, size_t length) {
  std::mt19937 gen(static_cast<unsigned>(length) * 31 + static_cast<unsigned>(d.group));
  std::vector<uint8_t> text(length);
  for (auto &c : text) c = static_cast<uint8_t>(d.digits[gen() % d.digits.size()]);
  return text;
}

// Everything an update leaves: its verdict, the bytes each of two calls
// wrote, the whole output buffer (the text itself when decoding in
// place) and the context.
struct update_outcome {
  int ok;
  uint32_t first, second;
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> ctx;
  bool operator==(const update_outcome &) const = default;
};

std::ostream &operator<<(std::ostream &os, const update_outcome &o) {
  return os << "{ok " << o.ok << ", " << o.first << " + " << o.second << " bytes}";
}

// Decodes the text in two calls, the first of `head` characters, with
// `room` bytes for both; in place, or into a buffer of exactly `room`
// bytes. Every buffer is of its exact size, so the sanitizer sees any
// access beyond it.
template <typename Ctx, typename Func>
update_outcome run_update(const decoder<Ctx, Func> &d, Func *blocks, const std::vector<uint8_t> &text, size_t head,
                          uint32_t room, bool in_place) {
  Ctx ctx;
  d.armor->decode_init(&ctx);
  std::vector<uint8_t> src(text), out(in_place ? 0 : room, 0xa5);
  uint8_t *dst = in_place ? src.data() : out.data();
  update_outcome o{};
  o.first = room;
  o.ok = d.update_using(blocks, &ctx, &o.first, dst, static_cast<uint32_t>(head), src.data());
  if (o.ok) {
    o.second = room - o.first;
    o.ok = d.update_using(blocks, &ctx, &o.second, dst + o.first, static_cast<uint32_t>(text.size() - head),
                          src.data() + head);
  }
  o.buffer = in_place ? src : out;
  o.ctx.resize(sizeof ctx);
  std::memcpy(o.ctx.data(), &ctx, sizeof ctx);
  return o;
}

// Feeding one character per call: the verdict, all bytes written and the
// context.
template <typename Ctx, typename Func>
update_outcome one_at_a_time(const decoder<Ctx, Func> &d, const std::vector<uint8_t> &text) {
  Ctx ctx;
  d.armor->decode_init(&ctx);
  update_outcome o{1, 0, 0, {}, {}};
  for (uint8_t c : text) {
    uint32_t done = 1;
    o.ok = d.armor->decode_update(&ctx, &done, &c, 1, &c);
    if (done) o.buffer.push_back(c);
    if (!o.ok) break;
  }
  o.first = static_cast<uint32_t>(o.buffer.size());
  o.ctx.resize(sizeof ctx);
  std::memcpy(o.ctx.data(), &ctx, sizeof ctx);
  return o;
}

// A block function on its own: whole groups from the start, none at or
// after the first group with anything but digits, fewer than 32
// characters left when there is none, the bytes of the portable one and
// nothing written beyond them, in place too.
template <typename Ctx, typename Func>
void check_blocks_alone(const decoder<Ctx, Func> &d, Func *blocks, const std::vector<uint8_t> &text,
                        size_t first_other) {
  const size_t room = text.size() / d.group * d.group_bytes;
  std::vector<uint8_t> src(text), out(room, 0xa5), want(room, 0xa5);
  const size_t done = blocks(out.data(), src.data(), src.size());
  const size_t all = d.portable(want.data(), src.data(), src.size());
  ASSERT_EQ(done % d.group, 0u);
  ASSERT_LE(done, first_other - first_other % d.group);
  if (first_other == text.size()) {
    ASSERT_LT(text.size() - done, 32u);
  }
  ASSERT_LE(done, all);
  const size_t written = done / d.group * d.group_bytes;
  std::fill(want.begin() + static_cast<std::ptrdiff_t>(written), want.end(), 0xa5);
  ASSERT_EQ(out, want);
  ASSERT_EQ(blocks(src.data(), src.data(), src.size()), done);
  ASSERT_TRUE(std::equal(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(written), src.begin()));
  ASSERT_TRUE(std::equal(text.begin() + static_cast<std::ptrdiff_t>(written), text.end(),
                         src.begin() + static_cast<std::ptrdiff_t>(written)));
}

// The whole update with the block function against the portable one and
// against one character at a time: into a buffer of full room and in
// place after a first call of `head` characters.
template <typename Ctx, typename Func>
void check_update(const decoder<Ctx, Func> &d, Func *blocks, const std::vector<uint8_t> &text, size_t head) {
  const uint32_t room = d.armor->decode_length(static_cast<uint32_t>(text.size()));
  const update_outcome got = run_update(d, blocks, text, 0, room, false);
  ASSERT_EQ(got, run_update(d, d.portable, text, 0, room, false));
  const update_outcome one = one_at_a_time(d, text);
  ASSERT_EQ(got.ok, one.ok);
  ASSERT_EQ(got.first + got.second, one.first);
  ASSERT_TRUE(std::equal(one.buffer.begin(), one.buffer.end(), got.buffer.begin()));
  ASSERT_EQ(got.ctx, one.ctx);
  const uint32_t whole = static_cast<uint32_t>(text.size());
  ASSERT_EQ(run_update(d, blocks, text, head, whole, true), run_update(d, d.portable, text, head, whole, true));
}

// Every length up to 200: all digits, and one character that is no digit
// at every place.
template <typename Ctx, typename Func>
void check_every_length_and_place(const decoder<Ctx, Func> &d, Func *blocks) {
  for (size_t length = 0; length <= 200; length++) {
    const std::vector<uint8_t> text = digit_text(d, length);
    SCOPED_TRACE("length " + std::to_string(length));
    check_blocks_alone(d, blocks, text, length);
    check_update(d, blocks, text, length % d.group);
    for (size_t at = 0; at < length; at++)
      for (char other : d.others) {
        SCOPED_TRACE("at " + std::to_string(at) + ", byte " + std::to_string(static_cast<uint8_t>(other)));
        std::vector<uint8_t> t = text;
        t[at] = static_cast<uint8_t>(other);
        check_blocks_alone(d, blocks, t, at);
        check_update(d, blocks, t, at % d.group);
        if (testing::Test::HasFatalFailure()) return;
      }
  }
}

// Every byte value at every place of two rounds of the widest version.
template <typename Ctx, typename Func>
void check_every_byte(const decoder<Ctx, Func> &d, Func *blocks) {
  const std::vector<uint8_t> text = digit_text(d, 136);
  for (size_t at = 0; at < 128; at++)
    for (unsigned byte = 0; byte < 256; byte++) {
      SCOPED_TRACE("at " + std::to_string(at) + ", byte " + std::to_string(byte));
      std::vector<uint8_t> t = text;
      t[at] = static_cast<uint8_t>(byte);
      const bool digit = d.digits.find(static_cast<char>(byte)) != std::string::npos;
      check_blocks_alone(d, blocks, t, digit ? t.size() : at);
      check_update(d, blocks, t, 0);
      if (testing::Test::HasFatalFailure()) return;
    }
}

// Feeding one character per call into `room` bytes in all: the verdict
// and the bytes written.
template <typename Ctx, typename Func>
std::pair<int, std::vector<uint8_t>> one_at_a_time_in_room(const decoder<Ctx, Func> &d,
                                                           const std::vector<uint8_t> &text, uint32_t room) {
  Ctx ctx;
  d.armor->decode_init(&ctx);
  std::vector<uint8_t> bytes;
  for (uint8_t c : text) {
    uint32_t done = bytes.size() < room ? 1 : 0;
    uint8_t byte = 0;
    if (!d.armor->decode_update(&ctx, &done, &byte, 1, &c)) return {0, bytes};
    if (done) bytes.push_back(byte);
  }
  return {1, bytes};
}

// Too little room at every point of every length up to 200: the update
// stops at the same byte, with the same verdict; and with a line break
// after every seventh digit, as one character at a time.
template <typename Ctx, typename Func>
void check_room(const decoder<Ctx, Func> &d, Func *blocks) {
  for (size_t length = 0; length <= 200; length++) {
    const std::vector<uint8_t> text = digit_text(d, length);
    const uint32_t need = static_cast<uint32_t>(length / d.group * d.group_bytes);
    for (uint32_t room = 0; room <= need; room++)
      for (size_t head : {size_t{0}, size_t{1}}) {
        if (head > length) continue;
        ASSERT_EQ(run_update(d, blocks, text, head, room, false), run_update(d, d.portable, text, head, room, false))
            << "length " << length << " room " << room << " head " << head;
      }
    std::vector<uint8_t> wrapped = text;
    for (size_t at = 7; at < wrapped.size(); at += 8) wrapped.insert(wrapped.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    for (uint32_t room = 0; room <= need; room++) {
      const update_outcome got = run_update(d, blocks, wrapped, 0, room, false);
      const auto [ok, bytes] = one_at_a_time_in_room(d, wrapped, room);
      ASSERT_EQ(got.ok, ok) << "wrapped, length " << length << " room " << room;
      ASSERT_EQ(got.first + got.second, bytes.size()) << "wrapped, length " << length << " room " << room;
      ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), got.buffer.begin())) << "wrapped, length " << length;
    }
  }
}

class Base64DecodeBlocks : public block_impl_test<orvik_base64_decode_blocks_func> {};
class Base16DecodeBlocks : public block_impl_test<orvik_base16_decode_blocks_func> {};

TEST_P(Base64DecodeBlocks, EveryLengthAndPlace) { check_every_length_and_place(base64_decoder, func()); }
TEST_P(Base16DecodeBlocks, EveryLengthAndPlace) { check_every_length_and_place(base16_decoder, func()); }

TEST_P(Base64DecodeBlocks, EveryByte) { check_every_byte(base64_decoder, func()); }
TEST_P(Base16DecodeBlocks, EveryByte) { check_every_byte(base16_decoder, func()); }

TEST_P(Base64DecodeBlocks, Room) { check_room(base64_decoder, func()); }
TEST_P(Base16DecodeBlocks, Room) { check_room(base16_decoder, func()); }

// Padded texts of every length, long runs broken by line ends, and texts
// longer than a round many times over.
TEST_P(Base64DecodeBlocks, EncodedTexts) {
  for (size_t n = 0; n <= 160; n++) {
    const std::string text = encode(orvik_base64, random_bytes(n, static_cast<unsigned>(n) + 3), 0, 1);
    check_update(base64_decoder, func(), std::vector<uint8_t>(text.begin(), text.end()), n % 4);
  }
  std::string wrapped = encode(orvik_base64, random_bytes(3000, 9), 0, 1);
  for (size_t at = 76; at < wrapped.size(); at += 77) wrapped.insert(at, "\n");
  check_update(base64_decoder, func(), std::vector<uint8_t>(wrapped.begin(), wrapped.end()), 1);
}

TEST_P(Base16DecodeBlocks, EncodedTexts) {
  std::string wrapped = encode(orvik_base16, random_bytes(3000, 9), 0, 1);
  for (size_t at = 64; at < wrapped.size(); at += 65) wrapped.insert(at, " ");
  check_update(base16_decoder, func(), std::vector<uint8_t>(wrapped.begin(), wrapped.end()), 1);
}

INSTANTIATE_TEST_SUITE_P(Each, Base64DecodeBlocks, every_impl(orvik_base64_decode_blocks_impls), block_impl_name());
INSTANTIATE_TEST_SUITE_P(Each, Base16DecodeBlocks, every_impl(orvik_base16_decode_blocks_impls), block_impl_name());

// The codecs use the first block function of each list that the CPU can
// run.
TEST(CodecBlocks, Selection) {
  const orvik_cpu cpu = orvik_cpu_read();
  check_selection(orvik_base64_encode_blocks_impls, cpu, orvik_base64_encode_blocks_selected());
  check_selection(orvik_base64_decode_blocks_impls, cpu, orvik_base64_decode_blocks_selected());
  check_selection(orvik_base16_decode_blocks_impls, cpu, orvik_base16_decode_blocks_selected());
}

}  // namespace
