// SPDX-License-Identifier: MIT
// Tests of the base64 and base16 codecs, through their own functions and
// through the orvik_armor descriptors the tools use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "orvik/armor.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"

namespace {

// One block of storage that any of the codecs' contexts can use, passed to the descriptors as an
// untyped pointer. The members overlap, so an init for decoding wipes out encoding state: finish
// one direction before starting the other. Base16 encoding has no member of its own;
// CodecDescriptors.Fields checks that its context is no larger than the base64 one.
union codec_ctx {
  base64_encode_ctx encode;
  base64_decode_ctx base64;
  base16_decode_ctx base16;
};

// Copies by iterators, so a NUL inside a std::string is kept. A string literal passed here is
// first converted to std::string and ends at its first NUL.
std::vector<uint8_t> bytes(const std::string &s) { return {s.begin(), s.end()}; }
std::string text(const uint8_t *p, size_t n) { return {reinterpret_cast<const char *>(p), n}; }

// On a failed update, decode_in_place leaves out empty while the piecewise decoders keep what they
// had decoded so far. So out may be compared only when both flags are true.
struct decoded {
  bool update_ok;
  bool final_ok;  // only meaningful when update_ok
  std::string out;
};

// Decodes a whole text in place, the way the key reader does.
decoded decode_in_place(const orvik_armor &armor, const std::string &input) {
  codec_ctx ctx;
  armor.decode_init(&ctx);
  std::vector<uint8_t> buf = bytes(input);
  uint32_t length = static_cast<uint32_t>(buf.size());
  decoded r{};
  // The length variable goes in as the room and comes back as the count of bytes written, while
  // the second use passes its old value as the number of characters. Source and destination are
  // the same buffer, which works only as long as the decoder never writes ahead of what it has
  // read: four base64 characters give three bytes, two base16 digits give one.
  r.update_ok = armor.decode_update(&ctx, &length, buf.data(), length, buf.data()) != 0;
  EXPECT_LE(length, input.size());
  if (r.update_ok) {
    // The final call is made only after a good update. Otherwise final_ok stays false from the
    // value initialization above.
    r.final_ok = armor.decode_final(&ctx) != 0;
    r.out = text(buf.data(), length);
  }
  return r;
}

// Decodes one character at a time into the character itself, with room for
// one byte, the way the converter's character layer does.
decoded decode_by_char(const orvik_armor &armor, const std::string &input) {
  codec_ctx ctx;
  armor.decode_init(&ctx);
  decoded r{true, false, ""};
  for (char ch : input) {
    uint8_t c = static_cast<uint8_t>(ch);
    // Set again for each character, because the update replaces the room with the count written,
    // which is 0 for the first digit of a group. Left at 0, it would offer no room to the next
    // character.
    uint32_t length = 1;
    if (!armor.decode_update(&ctx, &length, &c, 1, &c)) {
      r.update_ok = false;
      return r;
    }
    EXPECT_LE(length, 1u);
    // When length is 1, the decoded byte has replaced the character in c. For "Zm9v" the four
    // calls write 0, 1, 1 and 1 bytes.
    if (length) r.out.push_back(static_cast<char>(c));
  }
  r.final_ok = armor.decode_final(&ctx) != 0;
  return r;
}

std::string encode_whole(const orvik_armor &armor, const std::string &input) {
  codec_ctx ctx;
  armor.encode_init(&ctx);
  // Room for the update and the final call together, since the final characters go directly after
  // those of the update in the same buffer.
  std::vector<uint8_t> out(armor.encode_length(static_cast<uint32_t>(input.size())) + armor.encode_final_length);
  std::vector<uint8_t> in = bytes(input);
  uint32_t n = armor.encode_update(&ctx, out.data(), static_cast<uint32_t>(in.size()), in.data());
  n += armor.encode_final(&ctx, out.data() + n);
  return text(out.data(), n);
}

struct vector_case {
  const char *plain;
  const char *base64;
  const char *base16;
};

// RFC 4648, section 10 (base16 in our lower-case output).
const vector_case rfc_vectors[] = {
    {"", "", ""},
    {"f", "Zg==", "66"},
    {"fo", "Zm8=", "666f"},
    {"foo", "Zm9v", "666f6f"},
    {"foob", "Zm9vYg==", "666f6f62"},
    {"fooba", "Zm9vYmE=", "666f6f6261"},
    {"foobar", "Zm9vYmFy", "666f6f626172"},
};

TEST(CodecVectors, EncodeAndDecodeBothWays) {
  for (const auto &v : rfc_vectors) {
    SCOPED_TRACE(v.plain);
    EXPECT_EQ(encode_whole(orvik_base64, v.plain), v.base64);
    EXPECT_EQ(encode_whole(orvik_base16, v.plain), v.base16);
    // Both decoders have the same signature, so the list holds plain function pointers and every
    // vector runs through each of them.
    for (auto decode : {decode_in_place, decode_by_char}) {
      decoded b64 = decode(orvik_base64, v.base64);
      EXPECT_TRUE(b64.update_ok && b64.final_ok);
      EXPECT_EQ(b64.out, v.plain);
      decoded b16 = decode(orvik_base16, v.base16);
      EXPECT_TRUE(b16.update_ok && b16.final_ok);
      EXPECT_EQ(b16.out, v.plain);
    }
  }
}

TEST(CodecVectors, AllByteValues) {
  std::string all;
  for (int i = 0; i < 256; i++) all.push_back(static_cast<char>(i));
  std::string b64 = encode_whole(orvik_base64, all);
  // Bytes 00 01 02 split into the six-bit values 0, 0, 4, 2, which are "AAEC"; 03 04 05 give
  // "AwQF".
  EXPECT_EQ(b64.substr(0, 8), "AAECAwQF");
  // 256 is 85 groups of three and one byte over. The last whole group, fc fd fe, gives "/P3+", and
  // the lone ff gives "/w==" with two padding characters.
  EXPECT_EQ(b64.substr(b64.size() - 8), "/P3+/w==");
  EXPECT_EQ(decode_in_place(orvik_base64, b64).out, all);
  std::string b16 = encode_whole(orvik_base16, all);
  EXPECT_EQ(b16.substr(b16.size() - 8), "fcfdfeff");
  EXPECT_EQ(decode_in_place(orvik_base16, b16).out, all);
}

// Tells which call must report the failure: for BAD_BYTE the update returns 0, for INCOMPLETE
// every update succeeds and only the final call returns 0.
enum outcome { OK, BAD_BYTE, INCOMPLETE };

// The input is a std::string rather than a C string so that a case can hold a NUL byte, given with
// an explicit length.
struct decode_case {
  std::string input;
  outcome expect;
  std::string out;  // for OK
};

// Space, tab, CR and LF are skipped anywhere, even between two padding characters, but vertical
// tab and form feed are errors. Padding must complete a group that has two or three digits, and
// only white space may follow it: in "Zm8==" the first '=' completes the group, so the second is a
// bad byte.
const decode_case base64_cases[] = {
    {"Zm9v\nYmFy", OK, "foobar"},
    {" Z m\t9 v\r\n", OK, "foo"},
    {"Zm9vYmE=\n", OK, "fooba"},
    {"Zg=\n=  ", OK, "f"},
    {"\n\n", OK, ""},
    // Bytes outside the alphabet.
    {"Zm9v*", BAD_BYTE, ""},
    {"Zm-v", BAD_BYTE, ""},
    {"Zm9v\v", BAD_BYTE, ""},
    {"Zm9v\f", BAD_BYTE, ""},
    {std::string("Zm\0v", 4), BAD_BYTE, ""},
    {"Zm9\x80", BAD_BYTE, ""},
    {"Zm9v:", BAD_BYTE, ""},
    // Padding where it may not stand.
    {"=", BAD_BYTE, ""},
    {"Z=", BAD_BYTE, ""},
    {"Zm9v=", BAD_BYTE, ""},
    {"Zm9v====", BAD_BYTE, ""},
    {"Zm8==", BAD_BYTE, ""},
    {"Zg===", BAD_BYTE, ""},
    // Data after padding.
    {"Zg==Zg==", BAD_BYTE, ""},
    {"Zm8=Zm8=", BAD_BYTE, ""},
    {"Zg=A", BAD_BYTE, ""},
    {"Zg== x", BAD_BYTE, ""},
    // Groups cut short.
    {"Z", INCOMPLETE, ""},
    {"Zg", INCOMPLETE, ""},
    {"Zm9", INCOMPLETE, ""},
    {"Zg=", INCOMPLETE, ""},
    {"Zm9vYmF", INCOMPLETE, ""},
};

// Digits of either case are accepted and white space may split a pair. There is no padding, so '='
// is a bad byte, and an odd count such as "666" leaves a digit open that only the final call
// reports.
const decode_case base16_cases[] = {
    {"666F6F", OK, "foo"},
    {"666f6F", OK, "foo"},
    {"6 6\n6\tf\r", OK, "fo"},
    {"00ff", OK, std::string("\0\xff", 2)},
    {std::string("66\0", 3), BAD_BYTE, ""},
    {"6g", BAD_BYTE, ""},
    {"0x41", BAD_BYTE, ""},
    {"41=", BAD_BYTE, ""},
    {"41\v", BAD_BYTE, ""},
    {"6", INCOMPLETE, ""},
    {"666", INCOMPLETE, ""},
    {"66 6\n", INCOMPLETE, ""},
};

void check_decode_cases(const orvik_armor &armor, const decode_case *cases, size_t count) {
  for (size_t k = 0; k < count; k++) {
    const decode_case &c = cases[k];
    // PrintToString shows control characters and NUL bytes in escaped form, so a failing case can
    // be told from its neighbours.
    SCOPED_TRACE(testing::PrintToString(c.input));
    for (auto decode : {decode_in_place, decode_by_char}) {
      decoded r = decode(armor, c.input);
      // BAD_BYTE checks nothing beyond the update, because the decoders skip the final call after
      // a failure and differ in the output they leave.
      switch (c.expect) {
        case OK:
          EXPECT_TRUE(r.update_ok);
          EXPECT_TRUE(r.final_ok);
          EXPECT_EQ(r.out, c.out);
          break;
        case BAD_BYTE:
          EXPECT_FALSE(r.update_ok);
          break;
        case INCOMPLETE:
          EXPECT_TRUE(r.update_ok);
          EXPECT_FALSE(r.final_ok);
          break;
      }
    }
  }
}

TEST(CodecDecode, Base64Cases) { check_decode_cases(orvik_base64, base64_cases, std::size(base64_cases)); }

TEST(CodecDecode, Base16Cases) { check_decode_cases(orvik_base16, base16_cases, std::size(base16_cases)); }

// Decodes in windows of 4096 characters with room for 4096 bytes each, the
// way the converter's reader decodes a region that its stream buffer holds.
decoded decode_in_windows(const orvik_armor &armor, const std::string &input) {
  constexpr size_t window = 4096;
  codec_ctx ctx;
  armor.decode_init(&ctx);
  decoded r{true, false, ""};
  // As many bytes as characters is always enough, since a character completes at most one byte.
  // The buffer is reused, so each window's output is copied out before the next call.
  std::vector<uint8_t> dst(window);
  for (size_t at = 0; at < input.size(); at += window) {
    const size_t n = std::min(window, input.size() - at);
    uint32_t length = static_cast<uint32_t>(dst.size());
    if (!armor.decode_update(&ctx, &length, dst.data(), static_cast<uint32_t>(n),
                             reinterpret_cast<const uint8_t *>(input.data() + at))) {
      r.update_ok = false;
      return r;
    }
    r.out += text(dst.data(), length);
  }
  r.final_ok = armor.decode_final(&ctx) != 0;
  return r;
}

// Runs of 4 MiB of white space where a look for the next group's digits
// starts and gives up: at a group's start, before the padding, before a
// byte outside the alphabet, before the text's end. Each decodes whole, in
// the reader's windows and one character at a time, to the same result.
// The decoder must pass over such a run once: a look started again from
// each blank would take hours here, which the test's time limit catches.
TEST(CodecDecode, LongBlankRunsInLinearTime) {
  const std::string blanks(4u << 20, ' ');
  // Grows by six characters a step, so it ends at 4194306, two more than the 4194304 of the plain
  // run.
  std::string mixed;
  while (mixed.size() < blanks.size()) mixed += " \t\r\n  ";
  const std::string abc = "QUJD";  // "ABC"
  // The run of white space is put between before and after. With "QUJDQQ" and "==", the padding
  // comes 4 MiB after the digits it belongs to, so the open group must last across about a
  // thousand windows.
  struct blank_case {
    const orvik_armor *armor;
    std::string before, after;
    outcome expect;
    std::string out;
  };
  const blank_case cases[] = {
      {&orvik_base64, abc, abc, OK, "ABCABC"},
      {&orvik_base64, "", abc, OK, "ABC"},
      {&orvik_base64, abc, "", OK, "ABC"},
      {&orvik_base64, abc + "QQ", "==", OK, "ABCA"},
      {&orvik_base64, abc + "QUI", "=", OK, "ABCAB"},
      {&orvik_base64, abc + "Q", "UJD", OK, "ABCABC"},
      {&orvik_base64, abc, "==", BAD_BYTE, ""},
      {&orvik_base64, abc, "*", BAD_BYTE, ""},
      {&orvik_base64, abc, "QU*", BAD_BYTE, ""},
      {&orvik_base64, abc, "QU", INCOMPLETE, ""},
      {&orvik_base16, "41", "42", OK, "AB"},
      {&orvik_base16, "4", "1", OK, "A"},
      {&orvik_base16, "41", "*", BAD_BYTE, ""},
      {&orvik_base16, "41", "4", INCOMPLETE, ""},
  };
  // The cast gives both list elements the type pointer to const; without it the list's element
  // type could not be deduced.
  for (const std::string *run : {&blanks, static_cast<const std::string *>(&mixed)}) {
    for (const blank_case &c : cases) {
      // Only the text around the run goes into the trace, as the input itself is over 4 MiB.
      SCOPED_TRACE(c.armor->name + (" " + c.before + " ... " + c.after) + (run == &mixed ? " (mixed)" : ""));
      const std::string input = c.before + *run + c.after;
      for (auto decode : {decode_in_place, decode_in_windows, decode_by_char}) {
        decoded r = decode(*c.armor, input);
        EXPECT_EQ(r.update_ok, c.expect != BAD_BYTE);
        // After a failed update the final call was never made, so final_ok says nothing.
        if (!r.update_ok) continue;
        EXPECT_EQ(r.final_ok, c.expect == OK);
        if (c.expect == OK) {
          EXPECT_EQ(r.out, c.out);
        }
      }
    }
  }
}

TEST(CodecDecode, NeverWritesPastTheRoom) {
  struct room_case {
    const orvik_armor *armor;
    const char *input;
    uint32_t room;
  };
  // Each room is smaller than the decoded text, so every update must fail: "Zm9vYmFy" needs 6
  // bytes and gets 5 or 2, "Zm9vYg==" needs 4 and gets 3.
  const room_case cases[] = {
      {&orvik_base64, "Zm9vYmFy", 5}, {&orvik_base64, "Zm9vYmFy", 2}, {&orvik_base64, "Zm9v", 0},
      {&orvik_base64, "Zm9vYg==", 3}, {&orvik_base16, "666f6f", 2},   {&orvik_base16, "66", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    codec_ctx ctx;
    c.armor->decode_init(&ctx);
    // The buffer is larger than any room offered and filled with a marker, so a write past the
    // room lands inside it and shows as a changed byte. Bytes within the room may have been
    // written before the failure and are not checked.
    std::vector<uint8_t> dst(16, 0xaa);
    uint32_t length = c.room;
    std::vector<uint8_t> src = bytes(c.input);
    EXPECT_EQ(c.armor->decode_update(&ctx, &length, dst.data(), static_cast<uint32_t>(src.size()), src.data()), 0);
    EXPECT_LE(length, c.room);
    for (size_t i = c.room; i < dst.size(); i++) EXPECT_EQ(dst[i], 0xaa) << "byte " << i;
  }
}

TEST(CodecDecode, PiecesKeepStateAcrossCalls) {
  // A group split over calls, padding split from its group, white space in between.
  codec_ctx ctx;
  orvik_base64_decode_init(&ctx.base64);
  std::string out;
  // Joined, the pieces are "Zm9vYmE=" with white space around the padding. The empty piece checks
  // that a call with no characters succeeds and leaves the open group alone.
  for (const char *piece : {"Zm", "9vY", "", "mE", "\n", "=", " "}) {
    uint8_t dst[8];
    uint32_t length = sizeof dst;
    ASSERT_EQ(orvik_base64_decode_update(&ctx.base64, &length, dst, static_cast<uint32_t>(strlen(piece)),
                                         reinterpret_cast<const uint8_t *>(piece)),
              1);
    out += text(dst, length);
  }
  EXPECT_EQ(orvik_base64_decode_final(&ctx.base64), 1);
  EXPECT_EQ(out, "fooba");

  orvik_base16_decode_init(&ctx.base16);
  uint8_t dst[4];
  uint32_t length = sizeof dst;
  ASSERT_EQ(orvik_base16_decode_update(&ctx.base16, &length, dst, 3, reinterpret_cast<const uint8_t *>("616")), 1);
  EXPECT_EQ(text(dst, length), "a");
  // The final call fails because the second '6' is still open, but it must leave that digit in the
  // context: the '2' fed next completes 0x62, which is "b".
  EXPECT_EQ(orvik_base16_decode_final(&ctx.base16), 0);
  length = sizeof dst;
  ASSERT_EQ(orvik_base16_decode_update(&ctx.base16, &length, dst, 1, reinterpret_cast<const uint8_t *>("2")), 1);
  EXPECT_EQ(text(dst, length), "b");
  EXPECT_EQ(orvik_base16_decode_final(&ctx.base16), 1);
}

TEST(CodecEncode, OneByteAtATimeWithinTheLimits) {
  // One byte gives at most two characters, the end at most three, and the
  // text is the same as encoding all at once.
  std::string input = "any carnal pleasure.";
  // Lengths 0 to 20 end with zero, one and two bytes left over from a base64 group, so each form
  // of ending is covered.
  for (size_t n = 0; n <= input.size(); n++) {
    std::string plain = input.substr(0, n);
    for (const orvik_armor *armor : {&orvik_base64, &orvik_base16}) {
      codec_ctx ctx;
      armor->encode_init(&ctx);
      std::string out;
      for (char ch : plain) {
        uint8_t c = static_cast<uint8_t>(ch), dst[4];
        uint32_t k = armor->encode_update(&ctx, dst, 1, &c);
        EXPECT_LE(k, 2u);
        EXPECT_LE(k, armor->encode_length(1));
        out += text(dst, k);
      }
      uint8_t dst[4];
      uint32_t k = armor->encode_final(&ctx, dst);
      EXPECT_LE(k, armor->encode_final_length);
      out += text(dst, k);
      EXPECT_EQ(out, encode_whole(*armor, plain)) << armor->name << " " << n;
    }
  }
  // 20 bytes are six whole groups and two bytes, so 24 characters and then three with one '='.
  EXPECT_EQ(encode_whole(orvik_base64, input), "YW55IGNhcm5hbCBwbGVhc3VyZS4=");
}

TEST(CodecEncode, Base16DirectFunctionWritesNoTerminator) {
  // Three bytes give six digits; the seventh place keeps its '#' unless something is written after
  // them.
  uint8_t dst[7];
  memset(dst, '#', sizeof dst);
  const uint8_t src[] = {0x0a, 0xbc, 0xff};
  orvik_base16_encode_update(dst, 3, src);
  EXPECT_EQ(text(dst, sizeof dst), "0abcff#");
}

TEST(CodecDescriptors, Fields) {
  EXPECT_STREQ(orvik_base64.name, "base64");
  EXPECT_EQ(orvik_base64.encode_context_size, sizeof(base64_encode_ctx));
  EXPECT_EQ(orvik_base64.decode_context_size, sizeof(base64_decode_ctx));
  EXPECT_EQ(orvik_base64.encode_final_length, 3u);
  EXPECT_STREQ(orvik_base16.name, "base16");
  // An upper bound rather than an equality: it is what lets codec_ctx hold the base16 encoding
  // state.
  EXPECT_LE(orvik_base16.encode_context_size, sizeof(base64_encode_ctx));
  EXPECT_EQ(orvik_base16.decode_context_size, sizeof(base16_decode_ctx));
  EXPECT_EQ(orvik_base16.encode_final_length, 0u);

  // The length functions bound what one update can give, whatever the state
  // left by earlier calls, and do not overflow on large lengths.
  EXPECT_EQ(orvik_base64.encode_length(1), 2u);
  EXPECT_EQ(orvik_base64.encode_length(3), 4u);
  EXPECT_EQ(orvik_base64.decode_length(4), 3u);
  EXPECT_EQ(orvik_base64.decode_length(1), 1u);
  EXPECT_EQ(orvik_base16.encode_length(3), 6u);
  EXPECT_EQ(orvik_base16.decode_length(1), 1u);
  // 2^31 / 4 * 3 is 3 * 2^29 and fits in 32 bits, but multiplying by 3 first would wrap. Likewise
  // below, 3 * 2^29 times 4 exceeds 2^32, though the result, 2^31, fits.
  EXPECT_EQ(orvik_base64.decode_length(1u << 31), 3u << 29);
  EXPECT_EQ(orvik_base64.encode_length(3u << 29), 1u << 31);
}

// Random data through both codecs in random pieces, with line breaks in the
// text; every update gets only the room its length function promises.
TEST(CodecRoundTrip, RandomLengthsAndSplits) {
  // The fixed seed repeats the same data and splits on every run, so a failure can be reproduced.
  // Adding or removing a call to rng changes all that follow.
  std::mt19937 rng(12345);
  std::vector<size_t> lengths;
  for (size_t n = 0; n < 200; n++) lengths.push_back(n);
  for (size_t n : {1000, 4095, 65537}) lengths.push_back(n);
  for (const orvik_armor *armor : {&orvik_base64, &orvik_base16}) {
    for (size_t n : lengths) {
      SCOPED_TRACE(std::string(armor->name) + " " + std::to_string(n));
      std::vector<uint8_t> plain(n);
      for (auto &b : plain) b = static_cast<uint8_t>(rng());

      codec_ctx ctx;
      armor->encode_init(&ctx);
      std::string encoded;
      for (size_t i = 0; i < n;) {
        // Pieces are 0 to 69 bytes long. A zero makes an empty update and does not advance i, and
        // the loop then draws again.
        size_t piece = std::min<size_t>(n - i, rng() % 70);
        std::vector<uint8_t> dst(armor->encode_length(static_cast<uint32_t>(piece)));
        uint32_t k = armor->encode_update(&ctx, dst.data(), static_cast<uint32_t>(piece), plain.data() + i);
        ASSERT_LE(k, dst.size());
        encoded += text(dst.data(), k);
        // The encoder may be holding part of a group here, but the characters already given out
        // can also end inside one, so line breaks fall within groups as well as between them.
        if (rng() % 4 == 0) encoded += "\n";
        i += piece;
      }
      // One byte more than the limit, so that the vector is not empty for base16, whose final
      // length is 0.
      std::vector<uint8_t> fin(armor->encode_final_length + 1);
      encoded += text(fin.data(), armor->encode_final(&ctx, fin.data()));

      // Starts decoding in the storage the encoder used, which is possible only because the final
      // characters have already been taken.
      armor->decode_init(&ctx);
      std::string out;
      for (size_t i = 0; i < encoded.size();) {
        size_t piece = std::min<size_t>(encoded.size() - i, rng() % 90);
        uint32_t room = armor->decode_length(static_cast<uint32_t>(piece));
        // Exactly the promised room, so a decode_length that is too small for some open group
        // makes the update fail.
        std::vector<uint8_t> dst(room);
        uint32_t length = room;
        ASSERT_EQ(armor->decode_update(&ctx, &length, dst.data(), static_cast<uint32_t>(piece),
                                       reinterpret_cast<const uint8_t *>(encoded.data()) + i),
                  1);
        out += text(dst.data(), length);
        i += piece;
      }
      EXPECT_EQ(armor->decode_final(&ctx), 1);
      ASSERT_EQ(out, text(plain.data(), n));
      // The same text, line breaks included, must also decode whole in place and by single
      // characters, so the result cannot depend on the random splits.
      EXPECT_EQ(decode_in_place(*armor, encoded).out, out);
      EXPECT_EQ(decode_by_char(*armor, encoded).out, out);
    }
  }
}

}  // namespace
