// SPDX-License-Identifier: MIT
// The digest-list line reader: one table of lines, each with what it must
// read as (the layout, the algorithm, the name and the digest listed) or
// that it is passed over or improperly formatted.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sum/digest_list.hpp"
#include "sum/sum_digest.hpp"

namespace {

// Feeds sample digest lines to parse_digest_line and compares what it reads with the expected
// result, then checks the tags and digest lengths of the algorithms against each other. The
// constants below supply digits for the rows built by cases(), and the first test walks those
// rows, handing the parser a fresh writable copy of each line. Rows expected to be valid go on to
// a comparison of the fields; for the other kinds the returned kind alone matters. The second test
// calls the tag and length functions directly, without parsing a line.
const std::string md5_abc = "900150983cd24fb0d6963f7d28e17f72";
// The own layout splits the 32 digits into groups of 16. The rows depend on this: a lone short
// group such as 9001 reads as two bytes, but the same short group followed by another is
// malformed.
const std::string md5_groups = "900150983cd24fb0 d6963f7d28e17f72";
const std::string sha1_abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
const std::string sha256_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// The two literals join into one string of 128 digits, which is 64 bytes.
const std::string sha512_abc =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
    "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";

// 64 digits, or 32 bytes. The rows also cut and double it to reach other sizes: substr(8) leaves
// 56 digits, the 28 bytes of SHA512/224, and two copies give the 64 bytes of BLAKE2b. The parser
// sees only text, so the digits need not belong to the algorithm named.
const std::string b2_256_abc = "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319";

// The library's algorithm of that name.
const orvik_hash *alg(const char *name) {
  const orvik_hash *h = find_algorithm(name);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. An unknown name is therefore reported here while the null pointer still goes into the
  // row.
  EXPECT_NE(h, nullptr) << name;
  return h;
}

// Takes its argument by value, so the shared constants keep their lower case. The cast matters
// because toupper is undefined for a negative char other than EOF.
std::string upper(std::string s) {
  for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One row of the table. The defaults let a skipped or malformed row stop after its kind, since the
// test does not look at the later fields for those.
struct line_case {
  // A std::string, so that a row can hold a zero byte. Such rows give the length explicitly: in "
  // md5\0" the 5 counts four visible characters and the zero.
  std::string line;                // without its line feed
  // When set, it must agree with the line: 64 digits read as SHA256 with null here, but are
  // malformed when MD5 is given.
  const orvik_hash *given;         // -a, or null
  digest_line_kind kind;
  digest_layout layout = DIGEST_OWN;
  // Compared by address, so it has to be the library's own object and not a copy of it.
  const orvik_hash *alg = nullptr;
  // The name after unescaping, which happens only when the line starts with a backslash: there
  // a\\b turns into a\b, while without that first backslash the two characters \n stay as they
  // are.
  std::string name{};
  std::string hex{};               // the digest listed, lower case
};

// Goes by d.length, so a wrong length shows up as a difference in the text just as wrong bytes do.
// The output is lower case whatever the line used, which is why rows with upper-case digits expect
// lower case.
std::string hex_of(const digest_line &d) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned i = 0; i < d.length; i++) {
    // High half first: the byte 0x0a gives "0" and then "a", keeping the leading zero.
    s += digits[d.digest[i] >> 4];
    s += digits[d.digest[i] & 15];
  }
  return s;
}

constexpr digest_line_kind VALID = DIGEST_LINE_VALID;
constexpr digest_line_kind SKIPPED = DIGEST_LINE_SKIPPED;
constexpr digest_line_kind MALFORMED = DIGEST_LINE_MALFORMED;

// Built when called, not as a global, so the alg() lookups run inside the test and a failed one is
// reported there.
std::vector<line_case> cases() {
  return {
      // The own layout, the name taken as it stands.
      {"abc: " + md5_groups + " md5", nullptr, VALID, DIGEST_OWN, &orvik_md5, "abc", md5_abc},
      {"a: b: 9001 md5", nullptr, VALID, DIGEST_OWN, &orvik_md5, "a: b", "9001"},
      {"\\x: 9001 md5", nullptr, VALID, DIGEST_OWN, &orvik_md5, "\\x", "9001"},
      {"#x: 9001 md5", nullptr, VALID, DIGEST_OWN, &orvik_md5, "#x", "9001"},
      {"abc: " + md5_groups + " md5\r", nullptr, VALID, DIGEST_OWN, &orvik_md5, "abc", md5_abc},
      {"abc: " + md5_groups + " md5", &orvik_md5, VALID, DIGEST_OWN, &orvik_md5, "abc", md5_abc},
      {"abc: " + md5_groups + " md5", &orvik_sha1, MALFORMED},
      {"abc: " + upper(md5_groups) + " md5", nullptr, MALFORMED},
      {"abc: 9001 d6963f7d28e17f72 md5", nullptr, MALFORMED},
      {"abc: " + md5_groups + " 00 md5", nullptr, MALFORMED},
      {": " + md5_groups + " md5", nullptr, MALFORMED},
      {"abc: 9001g md5", nullptr, MALFORMED},
      {"9001 md5", nullptr, MALFORMED},
      // Valid in the own layout and the untagged one: the own layout wins.
      {md5_abc + "  x: 9001 md5", nullptr, VALID, DIGEST_OWN, &orvik_md5, md5_abc + "  x", "9001"},

      // Comments and blank lines.
      {"", nullptr, SKIPPED},
      {"\r", nullptr, SKIPPED},
      {"# SHA256 sums", nullptr, SKIPPED},
      {"#", nullptr, SKIPPED},
      {" ", nullptr, MALFORMED},

      // Untagged, the algorithm from the length or from -a.
      {md5_abc + "  abc", nullptr, VALID, DIGEST_UNTAGGED, &orvik_md5, "abc", md5_abc},
      {md5_abc + " *abc", nullptr, VALID, DIGEST_UNTAGGED, &orvik_md5, "abc", md5_abc},
      {md5_abc + "  *abc", nullptr, VALID, DIGEST_UNTAGGED, &orvik_md5, "*abc", md5_abc},
      {sha1_abc + "  a b ", nullptr, VALID, DIGEST_UNTAGGED, &orvik_sha1, "a b ", sha1_abc},
      {upper(sha256_abc) + "  abc\r", nullptr, VALID, DIGEST_UNTAGGED, &orvik_sha256, "abc",
       sha256_abc},
      {sha512_abc + "  c: d", nullptr, VALID, DIGEST_UNTAGGED, &orvik_sha512, "c: d", sha512_abc},
      {sha256_abc + "  abc", &orvik_sha256, VALID, DIGEST_UNTAGGED, &orvik_sha256, "abc",
       sha256_abc},
      {sha256_abc + "  abc", &orvik_md5, MALFORMED},
      {md5_abc.substr(2) + "  abc", nullptr, MALFORMED},
      {md5_abc + "0  abc", nullptr, MALFORMED},
      {md5_abc + "  ", nullptr, MALFORMED},
      {md5_abc, nullptr, MALFORMED},
      // A name that is an algorithm's: no digits before it, so not the own layout.
      {md5_abc + "  md5", nullptr, VALID, DIGEST_UNTAGGED, &orvik_md5, "md5", md5_abc},
      {md5_abc + " abc", nullptr, MALFORMED},
      {md5_abc + "\tabc", nullptr, MALFORMED},
      {" " + md5_abc + "  abc", nullptr, MALFORMED},
      {"\\" + md5_abc + "  a\\\\b\\nc\\rd", nullptr, VALID, DIGEST_UNTAGGED, &orvik_md5,
       "a\\b\nc\rd", md5_abc},
      {md5_abc + "  a\\nb", nullptr, VALID, DIGEST_UNTAGGED, &orvik_md5, "a\\nb", md5_abc},
      {"\\" + md5_abc + "  a\\tb", nullptr, MALFORMED},
      {"\\" + md5_abc + "  ab\\", nullptr, MALFORMED},

      // Tagged.
      {"MD5 (abc) = " + md5_abc, nullptr, VALID, DIGEST_TAGGED, &orvik_md5, "abc", md5_abc},
      {"SHA256 (abc) = " + upper(sha256_abc), nullptr, VALID, DIGEST_TAGGED, &orvik_sha256, "abc",
       sha256_abc},
      {"SHA512 (a) = (b) = " + sha512_abc, nullptr, VALID, DIGEST_TAGGED, &orvik_sha512,
       "a) = (b", sha512_abc},
      {"SHA1 ( ) = " + sha1_abc + "\r", nullptr, VALID, DIGEST_TAGGED, &orvik_sha1, " ", sha1_abc},
      {"\\SHA1 (a\\\\b\\n) = " + sha1_abc, nullptr, VALID, DIGEST_TAGGED, &orvik_sha1, "a\\b\n",
       sha1_abc},
      {"SHA256 (abc) = " + sha256_abc, &orvik_sha256, VALID, DIGEST_TAGGED, &orvik_sha256, "abc",
       sha256_abc},
      {"SHA256 (abc) = " + sha256_abc, &orvik_sha512, MALFORMED},
      {"SHA256 (abc) = " + md5_abc, nullptr, MALFORMED},
      {"SHA1 (abc) = " + sha1_abc.substr(1) + "g", nullptr, MALFORMED},
      {"SHA256 () = " + sha256_abc, nullptr, MALFORMED},
      {"SHA256 (abc)= " + sha256_abc, nullptr, MALFORMED},
      {"SHA256(abc) = " + sha256_abc, nullptr, MALFORMED},
      {"sha256 (abc) = " + sha256_abc, nullptr, MALFORMED},
      {"SHA3 (abc) = " + sha256_abc, nullptr, MALFORMED},
      {"\\SHA256 (a\\b) = " + sha256_abc, nullptr, MALFORMED},

      // The tags of the newer algorithms: BLAKE2 of any length in bits,
      // SHAKE of the digits' length, the others whole.
      {"BLAKE2b-256 (abc) = " + b2_256_abc, nullptr, VALID, DIGEST_TAGGED, alg("blake2b"), "abc",
       b2_256_abc},
      {"BLAKE2b-512 (abc) = " + b2_256_abc + b2_256_abc, nullptr, VALID, DIGEST_TAGGED,
       alg("blake2b"), "abc", b2_256_abc + b2_256_abc},
      {"BLAKE2b (a) = (b) = " + b2_256_abc + b2_256_abc, nullptr, VALID, DIGEST_TAGGED,
       alg("blake2b"), "a) = (b", b2_256_abc + b2_256_abc},
      {"BLAKE2s-8 (abc) = 0A", nullptr, VALID, DIGEST_TAGGED, alg("blake2s"), "abc", "0a"},
      {"BLAKE2s (abc) = " + b2_256_abc, nullptr, VALID, DIGEST_TAGGED, alg("blake2s"), "abc",
       b2_256_abc},
      {"BLAKE2b-256 (abc) = " + b2_256_abc, alg("blake2s"), MALFORMED},
      {"BLAKE2b (abc) = " + b2_256_abc, nullptr, MALFORMED},
      {"BLAKE2b-256 (abc) = " + b2_256_abc + "00", nullptr, MALFORMED},
      {"BLAKE2b-12 (abc) = 123", nullptr, MALFORMED},
      {"BLAKE2b-0256 (abc) = " + b2_256_abc, nullptr, MALFORMED},
      {"BLAKE2b-1024 (abc) = " + b2_256_abc, nullptr, MALFORMED},
      {"BLAKE2s-264 (abc) = " + b2_256_abc + "00", nullptr, MALFORMED},
      {"BLAKE2b- (abc) = " + b2_256_abc, nullptr, MALFORMED},
      {"BLAKE2B-256 (abc) = " + b2_256_abc, nullptr, MALFORMED},
      {"SHA3-256 (abc) = " + b2_256_abc, nullptr, VALID, DIGEST_TAGGED, alg("sha3-256"), "abc",
       b2_256_abc},
      {"SHA3-224 (abc) = " + b2_256_abc, nullptr, MALFORMED},
      {"SHA512/224 (x) = " + b2_256_abc.substr(8), nullptr, VALID, DIGEST_TAGGED,
       alg("sha512-224"), "x", b2_256_abc.substr(8)},
      {"SHA512/256 (x) = " + b2_256_abc, nullptr, VALID, DIGEST_TAGGED, alg("sha512-256"), "x",
       b2_256_abc},
      {"SHA512/256 (x) = " + b2_256_abc, alg("sha512"), MALFORMED},
      {"SHAKE128 (ab) = 00ff", nullptr, VALID, DIGEST_TAGGED, alg("shake128"), "ab", "00ff"},
      {"SHAKE128 (ab) = " + b2_256_abc, nullptr, VALID, DIGEST_TAGGED, alg("shake128"), "ab",
       b2_256_abc},
      {"SHAKE128 (ab) = " + b2_256_abc + "00", nullptr, MALFORMED},
      {"SHAKE256 (ab) = 00f", nullptr, MALFORMED},
      {"SHAKE256 (ab) = ", nullptr, MALFORMED},
      // Untagged lines of the newer algorithms, which -a alone names: BLAKE2
      // and SHAKE take the length of their digits.
      {b2_256_abc + "  abc", alg("blake2b"), VALID, DIGEST_UNTAGGED, alg("blake2b"), "abc", b2_256_abc},
      {"00  abc", alg("blake2s"), VALID, DIGEST_UNTAGGED, alg("blake2s"), "abc", "00"},
      {"000  abc", alg("blake2s"), MALFORMED},
      {b2_256_abc + "00  abc", alg("blake2s"), MALFORMED},
      {b2_256_abc.substr(6) + "  abc", alg("shake256"), VALID, DIGEST_UNTAGGED, alg("shake256"),
       "abc", b2_256_abc.substr(6)},
      {b2_256_abc + "  abc", alg("sha3-256"), VALID, DIGEST_UNTAGGED, alg("sha3-256"), "abc",
       b2_256_abc},
      {b2_256_abc.substr(2) + "  abc", alg("sha3-256"), MALFORMED},
      // The own layout of a BLAKE2 digest cut with -l.
      {"abc: bddd813c63423972 blake2b", nullptr, VALID, DIGEST_OWN, alg("blake2b"), "abc",
       "bddd813c63423972"},

      // A zero byte anywhere.
      {"abc: " + md5_groups + std::string(" md5\0", 5), nullptr, MALFORMED},
      {md5_abc + std::string("  a\0b", 5), nullptr, MALFORMED},
  };
}

TEST(DigestList, ParseDigestLine) {
  for (const line_case &c : cases()) {
    SCOPED_TRACE("line: " + c.line);
    // The parser takes writable characters and the row is const, hence the copy.
    std::vector<char> line(c.line.begin(), c.line.end());
    // Not a zero, so a terminator found there later cannot have come from the test. It must be
    // added before data() is taken, as growing the vector may move its storage.
    line.push_back('?');  // the room parse_digest_line may write
    digest_line d;
    // The size is that of the row's line and leaves out the extra byte.
    digest_line_kind kind = parse_digest_line(line.data(), c.line.size(), c.given, &d);
    // Fatal, so the first wrong kind ends the whole test and later rows do not run; the fields
    // would mean nothing after it.
    ASSERT_EQ(kind, c.kind);
    if (kind != VALID) continue;
    EXPECT_EQ(d.layout, c.layout);
    EXPECT_EQ(d.alg, c.alg);
    EXPECT_EQ(std::string(d.name, d.name_size), c.name);
    // Holds only if the name is terminated right at name_size and has no zero byte before it.
    EXPECT_EQ(std::strlen(d.name), d.name_size);
    EXPECT_EQ(hex_of(d), c.hex);
  }
}

// An untagged line names its algorithm by its length alone, so no two
// algorithms with a tag may have digests of one length.
TEST(DigestList, TagsAndLengths) {
  // In step with tags and with the index digest_by_length_alg takes, so a new entry has to go in
  // the same place in all three.
  const orvik_hash *const tagged[] = {&orvik_md5,    &orvik_sha1,   &orvik_sha224,
                                      &orvik_sha256, &orvik_sha384, &orvik_sha512};
  const char *const tags[] = {"MD5", "SHA1", "SHA224", "SHA256", "SHA384", "SHA512"};
  // Scratch space shared by the calls below, so each result is compared before the next call is
  // made.
  char tag[DIGEST_TAG_ROOM];
  for (size_t i = 0; i < 6; i++) {
    EXPECT_STREQ(digest_tag(tagged[i], tagged[i]->digest_size, tag), tags[i]);
    // These algorithms have a tag for their full size only: MD5 has one for 16 bytes and none for
    // 15.
    EXPECT_EQ(digest_tag(tagged[i], tagged[i]->digest_size - 1, tag), nullptr);
    EXPECT_EQ(digest_by_length_alg(unsigned(i)), tagged[i]);
    EXPECT_LE(tagged[i]->digest_size, DIGEST_MAX_SIZE);
    // Looking back only at smaller indexes compares each pair once, 15 pairs for six algorithms.
    for (size_t j = 0; j < i; j++) EXPECT_NE(tagged[i]->digest_size, tagged[j]->digest_size);
  }
  // The newer algorithms are never chosen by length, and their tags.
  const struct {
    const char *name;
    // In bytes, whereas a BLAKE2 tag counts bits: 20 gives BLAKE2s-160. At the full size the
    // suffix is dropped, so 64 gives plain BLAKE2b.
    unsigned length;
    const char *tag;  // null: none for that length
  } newer[] = {
      {"blake2b", 64, "BLAKE2b"},     {"blake2b", 32, "BLAKE2b-256"}, {"blake2b", 1, "BLAKE2b-8"},
      {"blake2s", 32, "BLAKE2s"},     {"blake2s", 20, "BLAKE2s-160"}, {"sha3-224", 28, "SHA3-224"},
      {"sha3-512", 64, "SHA3-512"},   {"sha3-512", 32, nullptr},      {"sha512-224", 28, "SHA512/224"},
      {"sha512-256", 32, "SHA512/256"}, {"shake128", 32, "SHAKE128"},  {"shake256", 64, "SHAKE256"},
  };
  for (const auto &n : newer) {
    SCOPED_TRACE(n.name);
    const orvik_hash *h = alg(n.name);
    if (n.tag)
      EXPECT_STREQ(digest_tag(h, n.length, tag), n.tag);
    else
      EXPECT_EQ(digest_tag(h, n.length, tag), nullptr);
    // Keeps a bare line unambiguous: 64 digits without -a mean SHA256, although BLAKE2b, BLAKE2s
    // and SHA3-256 can have that length too.
    for (unsigned i = 0; i < DIGEST_BY_LENGTH; i++) EXPECT_NE(digest_by_length_alg(i), h);
  }
  // Both algorithms accept digests of several lengths in the table above, yet this function tells
  // them apart.
  EXPECT_TRUE(digest_length_is_own(alg("blake2s")));
  EXPECT_FALSE(digest_length_is_own(alg("shake128")));
  char names[256];
  // The first argument is an index as in tagged, not a length: 5 stands for SHA512 and its 64
  // bytes, which blake2s cannot reach. Likewise 0 means 16 bytes and 2 means 28. Fatal on failure,
  // because names would otherwise be read unfilled.
  ASSERT_TRUE(digest_same_length_names(5, names, sizeof names));
  EXPECT_STREQ(names, "blake2b, sha3-512");
  ASSERT_TRUE(digest_same_length_names(0, names, sizeof names));
  EXPECT_STREQ(names, "blake2b, blake2s");
  ASSERT_TRUE(digest_same_length_names(2, names, sizeof names));
  EXPECT_STREQ(names, "blake2b, blake2s, sha3-224, sha512-224");

  // A hash of no tag has none.
  orvik_hash other = orvik_md5;
  // Only the name of the copy changes, so losing the tag shows that digest_tag goes by name and
  // not by the size, still 16, or the other fields.
  other.name = "nonesuch";
  EXPECT_EQ(digest_tag(&other, other.digest_size, tag), nullptr);
}

}  // namespace
