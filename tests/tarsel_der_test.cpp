// SPDX-License-Identifier: MIT
// The DER iterator and the integer conversions: walks over valid
// structures, a table of malformed encodings, and reads confined to the
// given bytes for every truncation and corruption of a real structure.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarsel/asn1.hpp"
#include "tarsel/bignum.hpp"

namespace {

// Feeds short DER encodings written in hex, and key structures read from fixture files, to the DER
// iterator and the integer conversions, and checks result codes, iterator fields and decoded
// numbers. A test starts an iterator over a vector, steps it along siblings, and enters
// constructed elements and bit strings with the decode calls. Those come in two forms: one fills a
// second iterator and leaves the first where it was, the _last form moves the iterator itself
// inside. Iterators point into the vector's own bytes, so the vector must outlive them. The
// recursive walk ties this together for whole structures, and the truncation and corruption tests
// run on it.
std::vector<uint8_t> hex(const std::string &s) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : s)
    if (c != ' ') digits += c;
  // Pairs are taken after the spaces are gone, so literals may be grouped freely. A lone last
  // digit is dropped: "0 5 0" gives the single byte 05.
  for (size_t k = 0; k + 1 < digits.size(); k += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(k, 2), nullptr, 16)));
  return out;
}

std::vector<uint8_t> read_fixture(const std::string &name) {
  std::vector<uint8_t> out;
  FILE *f = std::fopen((std::string(ORVIK_FIXTURE_DIR) + "/" + name).c_str(), "rb");
  // A file that can't be opened gives an empty vector, which is why the callers assert that the
  // result isn't empty.
  if (!f) return out;
  // An int, since EOF has to stay distinct from the byte 0xff.
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return out;
}

std::string decimal(mpz_srcptr x) {
  // The two extra characters are for a minus sign and the terminating NUL, which mpz_sizeinbase
  // doesn't count.
  std::string s(mpz_sizeinbase(x, 10) + 2, '\0');
  mpz_get_str(s.data(), 10, x);
  // Going through c_str() cuts the string at the NUL. Returning s itself would keep the unused
  // tail, and comparisons with a literal would fail.
  return s.c_str();
}

// Walks every element, entering constructed ones and bit strings whose
// contents parse as DER. True when the whole run parses.
bool walk(asn1_der_iterator *i, asn1_iterator_result r, int depth = 0) {
  // The caller passes in the result of the call that started i, so an empty run ends here at once
  // and a failed start is reported like a later failure.
  for (; r != ASN1_ITERATOR_END; r = orvik_asn1_der_iterator_next(i)) {
    if (r == ASN1_ITERATOR_ERROR) return false;
    // Every element's contents lie inside the run.
    EXPECT_GE(i->data, i->buffer);
    // Equality is allowed: the last element's contents end exactly where the run ends.
    EXPECT_LE(i->data + i->length, i->buffer + i->buffer_length);
    asn1_der_iterator inner;
    if (r == ASN1_ITERATOR_CONSTRUCTED) {
      // inner walks the contents while i stays on the element, so the loop's next step goes to the
      // sibling. Malformed contents fail the whole walk.
      if (!walk(&inner, orvik_asn1_der_decode_constructed(i, &inner), depth + 1)) return false;
    } else if (i->type == ASN1_BITSTRING && depth < 8) {
      // A bit string may hold anything, so contents that don't parse aren't an error and the inner
      // walk's result is dropped; its expectations on bounds still count. The depth limit bounds
      // this guessing.
      asn1_iterator_result b = orvik_asn1_der_decode_bitstring(i, &inner);
      if (b != ASN1_ITERATOR_ERROR) walk(&inner, b, depth + 1);
    }
  }
  return true;
}

bool walk_all(const std::vector<uint8_t> &data) {
  asn1_der_iterator i;
  // Empty data gives ASN1_ITERATOR_END straight away and so counts as parsed.
  return walk(&i, orvik_asn1_der_iterator_first(&i, static_cast<uint32_t>(data.size()), data.data()));
}

TEST(DerIterator, WalksNestedStructure) {
  // SEQUENCE { SEQUENCE { OID 1.2.840.10040.4.1, NULL }, BIT STRING { INTEGER 5 } }
  std::vector<uint8_t> d = hex("30 13  30 0b 06 07 2a 86 48 ce 38 04 01 05 00  03 04 00 02 01 05");
  // The outer header takes 2 bytes and its contents 0x13 = 19: an inner sequence of 2 + 11 and a
  // bit string of 2 + 4.
  ASSERT_EQ(d.size(), 21u);
  asn1_der_iterator i, j;
  ASSERT_EQ(orvik_asn1_der_iterator_first(&i, d.size(), d.data()), ASN1_ITERATOR_CONSTRUCTED);
  EXPECT_EQ(i.type, ASN1_SEQUENCE);
  EXPECT_EQ(i.length, 19u);
  EXPECT_EQ(i.data, d.data() + 2);

  // i itself moves inside the outer sequence, which is allowed because nothing follows that
  // sequence.
  ASSERT_EQ(orvik_asn1_der_decode_constructed_last(&i), ASN1_ITERATOR_CONSTRUCTED);
  EXPECT_EQ(i.type, ASN1_SEQUENCE);
  EXPECT_EQ(i.length, 11u);

  ASSERT_EQ(orvik_asn1_der_decode_constructed(&i, &j), ASN1_ITERATOR_PRIMITIVE);
  EXPECT_EQ(j.type, ASN1_IDENTIFIER);
  EXPECT_EQ(j.length, 7u);
  // Three headers of 2 bytes each come before the identifier's contents: outer sequence, inner
  // sequence, identifier.
  EXPECT_EQ(j.data, d.data() + 6);
  ASSERT_EQ(orvik_asn1_der_iterator_next(&j), ASN1_ITERATOR_PRIMITIVE);
  EXPECT_EQ(j.type, ASN1_NULL);
  EXPECT_EQ(j.length, 0u);
  EXPECT_EQ(orvik_asn1_der_iterator_next(&j), ASN1_ITERATOR_END);

  // i stayed on the AlgorithmIdentifier.
  EXPECT_EQ(i.length, 11u);
  // Walking j didn't move i, so this step leaves the inner sequence and lands on its sibling.
  ASSERT_EQ(orvik_asn1_der_iterator_next(&i), ASN1_ITERATOR_PRIMITIVE);
  EXPECT_EQ(i.type, ASN1_BITSTRING);
  // The bit string's contents are 00 02 01 05. The first octet says that no bits are unused, and
  // the other three are the INTEGER.
  ASSERT_EQ(orvik_asn1_der_decode_bitstring_last(&i), ASN1_ITERATOR_PRIMITIVE);
  EXPECT_EQ(i.type, ASN1_INTEGER);
  uint32_t x = 0;
  EXPECT_TRUE(orvik_asn1_der_get_uint32(&i, &x));
  EXPECT_EQ(x, 5u);
  EXPECT_EQ(orvik_asn1_der_iterator_next(&i), ASN1_ITERATOR_END);
}

// The low five bits of the tag octet hold the number and 31 there announces a multi-byte tag, so
// 30 in 5e is the largest number one octet can carry. The type is compared for the failing case
// too: it must be left 0.
TEST(DerIterator, TypesCombineClassConstructedAndNumber) {
  struct Case {
    const char *der;
    asn1_iterator_result result;
    unsigned type;
  } cases[] = {
      {"02 01 00", ASN1_ITERATOR_PRIMITIVE, ASN1_INTEGER},
      {"31 00", ASN1_ITERATOR_CONSTRUCTED, ASN1_SET},
      {"a0 00", ASN1_ITERATOR_CONSTRUCTED, ASN1_CLASS_CONTEXT_SPECIFIC | ASN1_TYPE_CONSTRUCTED},
      {"81 00", ASN1_ITERATOR_PRIMITIVE, ASN1_CLASS_CONTEXT_SPECIFIC | 1},
      {"5e 00", ASN1_ITERATOR_PRIMITIVE, ASN1_CLASS_APPLICATION | 30},
      {"ff 00", ASN1_ITERATOR_ERROR, 0},  // private, constructed, multi-byte tag form
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> d = hex(c.der);
    asn1_der_iterator i;
    EXPECT_EQ(orvik_asn1_der_iterator_first(&i, d.size(), d.data()), c.result) << c.der;
    EXPECT_EQ(static_cast<unsigned>(i.type), c.type) << c.der;
  }
}

TEST(DerIterator, AcceptsMinimalLongFormLengths) {
  // The sizes sit on both sides of each change in the header: 127 is the last short form, and 128,
  // 256 and 65536 each need one more length octet.
  for (uint32_t n : {0u, 127u, 128u, 255u, 256u, 65535u, 65536u}) {
    std::vector<uint8_t> d{0x04};
    if (n < 128) {
      d.push_back(static_cast<uint8_t>(n));
    } else {
      std::vector<uint8_t> len;
      // Low octets come out first and are put in front, giving big-endian order without a leading
      // zero: 256 becomes 01 00, and the header 04 82 01 00.
      for (uint32_t v = n; v; v >>= 8) len.insert(len.begin(), static_cast<uint8_t>(v));
      d.push_back(static_cast<uint8_t>(0x80 | len.size()));
      d.insert(d.end(), len.begin(), len.end());
    }
    size_t header = d.size();
    d.resize(header + n, 0xaa);
    asn1_der_iterator i;
    ASSERT_EQ(orvik_asn1_der_iterator_first(&i, d.size(), d.data()), ASN1_ITERATOR_PRIMITIVE) << n;
    EXPECT_EQ(i.length, n);
    EXPECT_EQ(i.data, d.data() + header);
    EXPECT_EQ(orvik_asn1_der_iterator_next(&i), ASN1_ITERATOR_END);
  }
}

TEST(DerIterator, RejectsMalformedEncodings) {
  struct Case {
    const char *name;
    const char *der;
    size_t contents;  // zero bytes appended
  } cases[] = {
      {"tag alone", "02", 0},
      {"long form where the short form does", "04 81 05", 5},
      {"long form for length 0", "04 81 00", 0},
      {"leading zero length octet", "04 82 00 80", 128},
      {"length past the end", "02 03 01 02", 0},
      {"length octets past the end", "02 82 01", 0},
      {"huge length", "04 84 7f ff ff ff", 1},
      {"five length octets", "04 85 00 00 00 00 01", 1},
      {"indefinite length", "30 80 02 01 00 00 00", 0},
      {"multi-byte tag, universal", "1f 22 00", 0},
      {"multi-byte tag, context constructed", "bf 1f 00", 0},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> d = hex(c.der);
    // The padding supplies the bytes a non-minimal length asks for, so that its form is the one
    // thing wrong: 04 81 05 gets its 5 bytes of contents.
    d.resize(d.size() + c.contents, 0);
    asn1_der_iterator i;
    EXPECT_EQ(orvik_asn1_der_iterator_first(&i, d.size(), d.data()), ASN1_ITERATOR_ERROR)
        << c.name;
    EXPECT_EQ(i.data, nullptr) << c.name;
    // An iterator that failed stays failed.
    EXPECT_EQ(orvik_asn1_der_iterator_next(&i), ASN1_ITERATOR_ERROR) << c.name;
  }
}

TEST(DerIterator, ErrorAfterValidElementsIsSticky) {
  std::vector<uint8_t> d = hex("05 00 02 05 01");
  asn1_der_iterator i;
  ASSERT_EQ(orvik_asn1_der_iterator_first(&i, d.size(), d.data()), ASN1_ITERATOR_PRIMITIVE);
  // The second element claims 5 bytes and has one. The valid NULL before it doesn't soften the
  // failure, and the next call must repeat it.
  EXPECT_EQ(orvik_asn1_der_iterator_next(&i), ASN1_ITERATOR_ERROR);
  EXPECT_EQ(orvik_asn1_der_iterator_next(&i), ASN1_ITERATOR_ERROR);
}

TEST(DerIterator, EmptyDataHasNoElements) {
  asn1_der_iterator i;
  // A null pointer is accepted with length 0, and stepping past the end keeps giving the end.
  EXPECT_EQ(orvik_asn1_der_iterator_first(&i, 0, nullptr), ASN1_ITERATOR_END);
  EXPECT_EQ(orvik_asn1_der_iterator_next(&i), ASN1_ITERATOR_END);
}

TEST(DerIterator, DecodeConstructedChecks) {
  asn1_der_iterator i, j;
  // On a primitive element.
  std::vector<uint8_t> prim = hex("04 00");
  orvik_asn1_der_iterator_first(&i, prim.size(), prim.data());
  EXPECT_EQ(orvik_asn1_der_decode_constructed(&i, &j), ASN1_ITERATOR_ERROR);
  EXPECT_EQ(orvik_asn1_der_decode_constructed_last(&i), ASN1_ITERATOR_ERROR);

  // _last on an element that is followed by another.
  std::vector<uint8_t> two = hex("30 00 05 00");
  orvik_asn1_der_iterator_first(&i, two.size(), two.data());
  // Entering the empty sequence through j succeeds, while the _last form refuses it because a NULL
  // follows. That refusal also puts i in the failed state, so the next step doesn't reach the
  // NULL.
  EXPECT_EQ(orvik_asn1_der_decode_constructed(&i, &j), ASN1_ITERATOR_END);
  EXPECT_EQ(orvik_asn1_der_decode_constructed_last(&i), ASN1_ITERATOR_ERROR);
  EXPECT_EQ(orvik_asn1_der_iterator_next(&i), ASN1_ITERATOR_ERROR);

  // An inner length running past its parent, though not past the data.
  std::vector<uint8_t> spill = hex("30 02 04 03 01 02 03");
  // The outer sequence ends after 04 03, so the three bytes that the inner length wants lie
  // outside it, though they are in the vector.
  ASSERT_EQ(orvik_asn1_der_iterator_first(&i, spill.size(), spill.data()),
            ASN1_ITERATOR_CONSTRUCTED);
  EXPECT_EQ(orvik_asn1_der_decode_constructed(&i, &j), ASN1_ITERATOR_ERROR);
}

TEST(DerIterator, BitStringContentsAsDer) {
  struct Case {
    const char *der;
    asn1_iterator_result result;
  } cases[] = {
      {"03 04 00 02 01 05", ASN1_ITERATOR_PRIMITIVE},
      {"03 01 00", ASN1_ITERATOR_END},
      {"03 04 01 02 01 05", ASN1_ITERATOR_ERROR},  // one unused bit
      {"03 00", ASN1_ITERATOR_ERROR},              // no unused-bits octet
      {"04 04 00 02 01 05", ASN1_ITERATOR_ERROR},  // an OCTET STRING
      {"03 04 00 02 01 05 05 00", ASN1_ITERATOR_ERROR},  // not the last element
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> d = hex(c.der);
    asn1_der_iterator i;
    orvik_asn1_der_iterator_first(&i, d.size(), d.data());
    // The _last form asks for three things: the BIT STRING type, an unused-bits octet of 0, and no
    // element after it. 03 01 00 meets them with nothing inside, hence the end.
    EXPECT_EQ(orvik_asn1_der_decode_bitstring_last(&i), c.result) << c.der;
  }
  // The two-iterator form does not require the last element.
  std::vector<uint8_t> d = hex("03 04 00 02 01 05 05 00");
  asn1_der_iterator i, j;
  orvik_asn1_der_iterator_first(&i, d.size(), d.data());
  EXPECT_EQ(orvik_asn1_der_decode_bitstring(&i, &j), ASN1_ITERATOR_PRIMITIVE);
  EXPECT_EQ(j.type, ASN1_INTEGER);
}

TEST(DerIterator, EveryTruncationOfRealStructureFails) {
  for (const char *name : {"keys/rsa512-spki.der", "keys/dsa1024-spki.der", "keys/rsa512.der"}) {
    std::vector<uint8_t> whole = read_fixture(name);
    // An empty vector would skip the loop below and test no prefix.
    ASSERT_FALSE(whole.empty()) << name;
    EXPECT_TRUE(walk_all(whole)) << name;
    // Each prefix in a block of its own size, so that any read past it
    // shows under the address sanitizer.
    for (size_t n = 1; n < whole.size(); n++) {
      std::vector<uint8_t> prefix(whole.begin(), whole.begin() + n);
      // The outer length covers the whole file, so any cut leaves it promising more than there is.
      // The loop starts at 1 because an empty run parses.
      EXPECT_FALSE(walk_all(prefix)) << name << " cut to " << n;
    }
  }
}

TEST(DerIterator, CorruptedBytesNeverReadOutside) {
  std::vector<uint8_t> whole = read_fixture("keys/dsa1024-spki.der");
  ASSERT_FALSE(whole.empty());
  for (size_t k = 0; k < whole.size(); k++)
    for (uint8_t v : {0x00, 0x1f, 0x7f, 0x80, 0x81, 0x84, 0xff}) {
      // A new copy each time, so that exactly one byte differs from the real structure. Some
      // changes still give valid DER, so no result is expected of the walk.
      std::vector<uint8_t> d = whole;
      d[k] = v;
      walk_all(d);  // the checks inside walk are what matter
    }
}

TEST(DerInteger, Uint32) {
  struct Case {
    const char *der;
    int ok;
    uint32_t value;
  } cases[] = {
      {"02 01 00", 1, 0},
      {"02 01 7f", 1, 127},
      {"02 02 00 80", 1, 128},
      {"02 05 00 ff ff ff ff", 1, 0xffffffff},
      {"02 01 80", 0, 0},           // negative
      {"02 02 00 7f", 0, 0},        // superfluous zero octet
      {"02 05 01 00 00 00 00", 0, 0},  // too large
      {"02 00", 0, 0},              // no octets
      {"0a 01 01", 0, 0},           // ENUMERATED
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> d = hex(c.der);
    asn1_der_iterator i;
    orvik_asn1_der_iterator_first(&i, d.size(), d.data());
    // None of the expected values is 12345, so a call that reports success without storing a
    // number is noticed.
    uint32_t x = 12345;
    EXPECT_EQ(orvik_asn1_der_get_uint32(&i, &x), c.ok) << c.der;
    if (c.ok) {
      EXPECT_EQ(x, c.value) << c.der;
    }
  }
}

TEST(DerInteger, Bignum) {
  struct Case {
    const char *der;
    // 0 sets no limit, as the 65-bit case shows. The sign octet doesn't count: 00 ff is 255 and
    // fits in 8 bits.
    unsigned max_bits;
    int ok;
    const char *value;  // decimal
  } cases[] = {
      {"02 01 00", 0, 1, "0"},
      {"02 01 ff", 0, 1, "-1"},
      {"02 01 80", 0, 1, "-128"},
      {"02 02 ff 7f", 0, 1, "-129"},
      {"02 02 00 80", 0, 1, "128"},
      {"02 09 01 00 00 00 00 00 00 00 00", 0, 1, "18446744073709551616"},
      {"02 02 00 05", 0, 0, nullptr},  // not minimal
      {"02 02 ff 80", 0, 0, nullptr},  // not minimal
      {"02 00", 0, 0, nullptr},
      {"02 02 01 00", 8, 0, nullptr},  // 256 has 9 bits
      {"02 02 01 00", 9, 1, "256"},
      {"02 02 00 ff", 8, 1, "255"},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> d = hex(c.der);
    asn1_der_iterator i;
    orvik_asn1_der_iterator_first(&i, d.size(), d.data());
    mpz_t x;
    mpz_init(x);
    EXPECT_EQ(orvik_asn1_der_get_bignum(&i, x, c.max_bits), c.ok) << c.der;
    if (c.ok) {
      EXPECT_EQ(decimal(x), c.value) << c.der;
    }
    mpz_clear(x);
  }
}

TEST(DerInteger, ShortestTwosComplement) {
  struct Case {
    const char *value;
    const char *bytes;
  } cases[] = {
      {"0", "00"},      {"127", "7f"},   {"128", "00 80"}, {"255", "00 ff"},
      {"256", "01 00"}, {"-1", "ff"},    {"-128", "80"},   {"-129", "ff 7f"},
      {"-256", "ff 00"}, {"32768", "00 80 00"},
  };
  for (const Case &c : cases) {
    mpz_t x;
    mpz_init_set_str(x, c.value, 10);
    std::vector<uint8_t> want = hex(c.bytes);
    // The size includes room for the sign: 128 needs 00 80, as 80 alone would be -128. Zero still
    // takes one byte.
    size_t n = orvik_mpz_sizeinbase_256_s(x);
    EXPECT_EQ(n, want.size()) << c.value;
    std::vector<uint8_t> got(n);
    orvik_mpz_get_str_256(n, got.data(), x);
    EXPECT_EQ(got, want) << c.value;
    // Wider fields are sign-extended.
    std::vector<uint8_t> wide(n + 2);
    // The two extra bytes come first, as the number is big-endian: -129 is ff 7f, and in four
    // bytes ff ff ff 7f.
    orvik_mpz_get_str_256(wide.size(), wide.data(), x);
    uint8_t fill = mpz_sgn(x) < 0 ? 0xff : 0x00;
    EXPECT_EQ(wide[0], fill);
    EXPECT_EQ(wide[1], fill);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), wide.begin() + 2)) << c.value;
    mpz_clear(x);
  }
}

}  // namespace
