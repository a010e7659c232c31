// SPDX-License-Identifier: MIT
// The key readers and writers on toy keys small enough to check by hand:
// consistency checks that reject tampered keys, the integer encoding rules,
// and the writers' output byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tarsel/der_key.hpp"
#include "tarsel/sexp_key.hpp"

namespace {

using bytes = std::vector<uint8_t>;

// Builds one DER element: tag, length, contents. A length below 128 takes a single octet; a longer
// one is written big-endian behind an octet of 0x80 plus the count of length octets. The tag is
// not checked, so the tests can also make elements that a reader must refuse.
bytes tlv(uint8_t tag, const bytes &contents) {
  bytes out{tag};
  size_t n = contents.size();
  if (n < 128) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    bytes len;
    // Each pass puts the lowest octet of what is left in front, so the octets end up most
    // significant first with no leading zero. 300 gives 2c, then 01 2c, and the header after the
    // tag is 82 01 2c.
    for (; n; n >>= 8) len.insert(len.begin(), static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

// An INTEGER in minimal two's complement.
bytes der_int(long v) {
  // The loop stops once the rest is pure sign and the top bit of the leading octet already shows
  // that sign. 128 gives 80, whose top bit would read as negative, so another pass makes it 00 80;
  // -17 stops at the single octet ef. Testing at the end gives zero its one octet 00.
  bytes b;
  do {
    b.insert(b.begin(), static_cast<uint8_t>(v & 0xff));
    v >>= 8;
  } while (!((v == 0 && !(b[0] & 0x80)) || (v == -1 && (b[0] & 0x80))));
  return tlv(0x02, b);
}

// Joins elements that are already encoded, in the given order, and wraps them in a SEQUENCE (tag
// 0x30). An empty item adds nothing, which private_key_info relies on when nothing follows the
// key.
bytes seq(const std::vector<bytes> &items) {
  bytes c;
  for (const bytes &i : items) c.insert(c.end(), i.begin(), i.end());
  return tlv(0x30, c);
}

// A SEQUENCE of INTEGERs in the order of the values. Lengths are computed afresh, so a key with a
// value changed, added or left out is still well-formed DER and can be refused only for what it
// holds.
bytes ints(const std::vector<long> &values) {
  std::vector<bytes> items;
  for (long v : values) items.push_back(der_int(v));
  return seq(items);
}

// Joins raw bytes without any header. It puts stray bytes behind a finished element, or sets
// elements side by side as the contents of a wrapper made by tlv.
bytes operator+(bytes a, const bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// p = 61, q = 53, n = 3233, e = 17, d = 413: a = d mod 60, b = d mod 52,
// c = 53^-1 mod 61.
const std::vector<long> rsa_toy{0, 3233, 17, 413, 61, 53, 53, 49, 38};
// p = 23, q = 11, g = 4 (of order 11), x = 3, y = 4^3 mod 23.
const std::vector<long> dsa_toy{0, 23, 11, 4, 18, 3};

// Reads a DER key pair with `from_der` into fresh records; its result.
template <int (*from_der)(rsa_public_key *, rsa_private_key *, unsigned, uint32_t, const uint8_t *)>
int read_rsa_keypair(const bytes &der) {
  // The records are initialised before the reader runs and cleared after it whatever it returns,
  // so rejected keys follow the same path as accepted ones. The size limit passed is 0, under
  // which even the DSA key with a p of 10,000 bits is accepted.
  rsa_public_key pub;
  rsa_private_key priv;
  orvik_rsa_public_key_init(&pub);
  orvik_rsa_private_key_init(&priv);
  int ok = from_der(&pub, &priv, 0, der.size(), der.data());
  orvik_rsa_public_key_clear(&pub);
  orvik_rsa_private_key_clear(&priv);
  return ok;
}
// The DSA counterpart of read_rsa_keypair. Taking the reader as a template argument lets the
// traditional and the PKCS #8 reader, which share a signature, run through the same body.
template <int (*from_der)(dsa_public_key *, dsa_private_key *, unsigned, uint32_t, const uint8_t *)>
int read_dsa_keypair(const bytes &der) {
  dsa_public_key pub;
  dsa_private_key priv;
  orvik_dsa_public_key_init(&pub);
  orvik_dsa_private_key_init(&priv);
  int ok = from_der(&pub, &priv, 0, der.size(), der.data());
  orvik_dsa_public_key_clear(&pub);
  orvik_dsa_private_key_clear(&priv);
  return ok;
}
constexpr auto read_rsa_private = read_rsa_keypair<orvik_rsa_keypair_from_der>;

// A null private record makes the reader expect the public layout, n and e alone. The nine
// integers of a private key are then refused, just as read_rsa_private refuses the two of a public
// key.
int read_rsa_public(const bytes &der) {
  rsa_public_key pub;
  orvik_rsa_public_key_init(&pub);
  int ok = orvik_rsa_keypair_from_der(&pub, nullptr, 0, der.size(), der.data());
  orvik_rsa_public_key_clear(&pub);
  return ok;
}

// The traditional DSA layout: version, p, q, g, y, x in one SEQUENCE, the order in which dsa_toy
// lists them.
constexpr auto read_dsa_private = read_dsa_keypair<orvik_openssl_provate_key_from_der>;

// A literal with its zero bytes.
template <size_t N>
std::string lit(const char (&s)[N]) {
  // N counts the terminating zero, hence N - 1. Building the string from the pointer alone would
  // stop at the first zero byte, and the expected output in TopBitNamesAndAppending has zeros
  // inside its numbers.
  return std::string(s, N - 1);
}

// Takes the length from the buffer's size, since the numbers in the output may contain zero bytes
// and nothing here relies on a terminator.
std::string str(const orvik_buffer &b) {
  return std::string(reinterpret_cast<const char *>(b.contents), b.size);
}

// The values of a key's SEQUENCE, and whether the reader accepts them.
struct values_case {
  const char *what;
  std::vector<long> values;
  // Compared with EXPECT_EQ, so an accepting reader has to return exactly 1, not just something
  // nonzero.
  int ok;
};

TEST(RsaPrivateKey, ReadsConsistentKey) {
  bytes der = ints(rsa_toy);
  rsa_public_key pub;
  rsa_private_key priv;
  orvik_rsa_public_key_init(&pub);
  orvik_rsa_private_key_init(&priv);
  // A failed ASSERT leaves the test at once, so the values below are compared only after a
  // successful read.
  ASSERT_TRUE(orvik_rsa_keypair_from_der(&pub, &priv, 0, der.size(), der.data()));
  // The size is the length of n in octets: 3233 is 0x0ca1, 12 bits, hence 2. The private record
  // must carry the same size.
  EXPECT_EQ(pub.size, 2u);
  EXPECT_EQ(priv.size, 2u);
  EXPECT_EQ(mpz_get_ui(pub.n), 3233u);
  EXPECT_EQ(mpz_get_ui(pub.e), 17u);
  EXPECT_EQ(mpz_get_ui(priv.d), 413u);
  EXPECT_EQ(mpz_get_ui(priv.p), 61u);
  EXPECT_EQ(mpz_get_ui(priv.q), 53u);
  EXPECT_EQ(mpz_get_ui(priv.a), 53u);
  EXPECT_EQ(mpz_get_ui(priv.b), 49u);
  EXPECT_EQ(mpz_get_ui(priv.c), 38u);
  orvik_rsa_public_key_clear(&pub);
  orvik_rsa_private_key_clear(&priv);
}

TEST(RsaPrivateKey, RejectsTamperedKeys) {
  struct Case {
    const char *what;
    // Index into rsa_toy, whose order is version, n, e, d, p, q, a, b, c.
    size_t field;
    long value;
  } cases[] = {
      {"version 1", 0, 1},     {"n not p q", 1, 3235}, {"e even", 2, 16},
      {"e negative", 2, -17},  {"d changed", 3, 414},  {"a changed", 6, 54},
      {"b changed", 7, 50},    {"c changed", 8, 39},   {"c zero", 8, 0},
      {"n zero", 1, 0},        {"d negative", 3, -413},
      {"p zero", 4, 0},        {"q zero", 5, 0},       {"q one", 5, 1},
      {"a zero", 6, 0},        {"b zero", 7, 0},       {"version 2^32", 0, 1L << 32},
  };
  for (const Case &c : cases) {
    // Each row starts from a fresh copy of the consistent key, so exactly one value is off. With n
    // at 3235, for example, p q is still 61 * 53 = 3233. The version 2^32 has 32 zero low bits, so
    // a reader that kept only those would take it for version 0.
    std::vector<long> v = rsa_toy;
    v[c.field] = c.value;
    EXPECT_FALSE(read_rsa_private(ints(v))) << c.what;
  }
  // The primes swapped, their exponents and coefficient left.
  EXPECT_FALSE(read_rsa_private(ints({0, 3233, 17, 413, 53, 61, 53, 49, 38})));
  // p = 1 gives n = p q but a modulus p - 1 of 0.
  EXPECT_FALSE(read_rsa_private(ints({0, 3233, 17, 413, 1, 3233, 1, 413, 1})));
}

TEST(RsaPrivateKey, DInvertsEModuloLcm) {
  // lcm(60, 52) = 780 and (p - 1)(q - 1) = 3120; 17 * 413 = 9 * 780 + 1.
  // Each row keeps a = d mod 60 and b = d mod 52, so d e alone decides.
  const values_case cases[] = {
      {"d the inverse modulo the lcm", rsa_toy, 1},
      {"d the inverse modulo (p - 1)(q - 1)", {0, 3233, 17, 2753, 61, 53, 53, 49, 38}, 1},
      {"d plus the lcm", {0, 3233, 17, 1193, 61, 53, 53, 49, 38}, 1},
      {"e changed alone", {0, 3233, 19, 413, 61, 53, 53, 49, 38}, 0},
      {"d changed, a and b from it", {0, 3233, 17, 414, 61, 53, 54, 50, 38}, 0},
      {"d the inverse modulo p - 1 only", {0, 3233, 17, 473, 61, 53, 53, 5, 38}, 0},
      {"d the inverse modulo q - 1 only", {0, 3233, 17, 465, 61, 53, 45, 49, 38}, 0},
  };
  // In the refused rows the product e d is not 1 modulo 780. With d = 473, 17 * 473 = 8041 leaves
  // 1 modulo 60 but 33 modulo 52; with d = 465, 7905 leaves 1 modulo 52 but 45 modulo 60.
  // Accepting either would mean that only one of the two primes was checked.
  for (const values_case &c : cases) EXPECT_EQ(read_rsa_private(ints(c.values)), c.ok) << c.what;
}

TEST(RsaPrivateKey, RejectsMalformedStructure) {
  bytes good = ints(rsa_toy);
  // The untouched key has to be accepted first; otherwise the refusals below would show nothing
  // about the single defect each row adds.
  ASSERT_TRUE(read_rsa_private(good));
  // Drops the last value, c. The SEQUENCE length is computed again, so the key is valid DER with
  // eight integers.
  std::vector<long> missing(rsa_toy.begin(), rsa_toy.end() - 1);
  // The integers are kept as separate elements so that one can be replaced or a tenth added inside
  // the outer SEQUENCE, with its length still right.
  std::vector<bytes> items;
  for (long v : rsa_toy) items.push_back(der_int(v));
  std::vector<bytes> other_primes = items;
  other_primes.push_back(seq({ints({7, 11, 13})}));
  // e written with a superfluous zero octet.
  std::vector<bytes> padded_e = items;
  // Written by hand because der_int yields only the shortest form. The value is still 17, and 0x11
  // has its top bit clear, so the zero in front carries no sign information and DER forbids it.
  padded_e[2] = bytes{0x02, 0x02, 0x00, 0x11};
  bytes set = good;
  // Only the outer tag changes, from SEQUENCE to SET; length and contents stay those of the good
  // key.
  set[0] = 0x31;

  struct Case {
    const char *what;
    bytes der;
  } cases[] = {
      {"missing c", ints(missing)},
      {"otherPrimeInfos", seq(other_primes)},
      {"trailing byte", good + bytes{0x00}},
      {"two keys", good + good},
      {"non-minimal integer", seq(padded_e)},
      {"SET, not SEQUENCE", set},
      {"empty", bytes{}},
      {"public key", ints({3233, 17})},
  };
  for (const Case &c : cases) EXPECT_FALSE(read_rsa_private(c.der)) << c.what;
}

TEST(RsaPublicKey, ChecksValues) {
  struct Case {
    const char *what;
    bytes der;
    int ok;
  } cases[] = {
      {"valid", ints({3233, 17}), 1},
      {"e even", ints({3233, 16}), 0},
      {"e zero", ints({3233, 0}), 0},
      {"n negative", ints({-3233, 17}), 0},
      {"extra integer", ints({3233, 17, 1}), 0},
      {"only n", ints({3233}), 0},
      {"trailing byte", ints({3233, 17}) + bytes{0x05}, 0},
      {"private key", ints(rsa_toy), 0},
      {"SET, not SEQUENCE", tlv(0x31, der_int(3233) + der_int(17)), 0},
      {"SEQUENCE inside", seq({ints({3233, 17})}), 0},
      {"e an OCTET STRING", seq({der_int(3233), tlv(0x04, {0x11})}), 0},
  };
  // In several refused rows the numbers themselves are fine and only their wrapping is wrong: the
  // same 3233 and 17 in a SET, one SEQUENCE too deep, or with the octet 0x11 tagged as an OCTET
  // STRING.
  for (const Case &c : cases) EXPECT_EQ(read_rsa_public(c.der), c.ok) << c.what;
}

TEST(RsaPublicKey, LimitBoundsSize) {
  bytes der = ints({3233, 17});  // n has 12 bits
  rsa_public_key pub;
  orvik_rsa_public_key_init(&pub);
  // The limit is in bits and inclusive: 3233 lies between 2^11 and 2^12, so 11 refuses it and 12
  // accepts it. One record serves all the calls and is cleared once at the end.
  EXPECT_FALSE(orvik_rsa_keypair_from_der(&pub, nullptr, 11, der.size(), der.data()));
  EXPECT_TRUE(orvik_rsa_keypair_from_der(&pub, nullptr, 12, der.size(), der.data()));
  // Refused from its octet count alone, before it is converted.
  EXPECT_FALSE(orvik_rsa_keypair_from_der(&pub, nullptr, 7, der.size(), der.data()));
  // Zero has no bits to count, and is refused as no positive integer.
  bytes zero_e = ints({3233, 0});
  // The limit of 12 already let this n through above, so it is the zero e that causes the refusal.
  EXPECT_FALSE(orvik_rsa_keypair_from_der(&pub, nullptr, 12, zero_e.size(), zero_e.data()));
  orvik_rsa_public_key_clear(&pub);
}

TEST(DsaPrivateKey, ChecksRanges) {
  EXPECT_TRUE(read_dsa_private(ints(dsa_toy)));
  struct Case {
    const char *what;
    // Index into dsa_toy: version, p, q, g, y, x. The rows sit on or past the ends of the allowed
    // ranges, which are 1 < g < p, 0 < y < p and 0 < x < q.
    size_t field;
    long value;
  } cases[] = {
      {"version 1", 0, 1}, {"g = 1", 3, 1},   {"g = p", 3, 23}, {"g = 0", 3, 0},
      {"y = p", 4, 23},    {"y = 0", 4, 0},   {"x = q", 5, 11}, {"x = 0", 5, 0},
      {"x > q", 5, 12},    {"p negative", 1, -23}, {"q = 0", 2, 0},
  };
  for (const Case &c : cases) {
    std::vector<long> v = dsa_toy;
    v[c.field] = c.value;
    EXPECT_FALSE(read_dsa_private(ints(v))) << c.what;
  }
  // The count of integers must be exact: x missing here, one integer too many on the next line,
  // then a byte behind a complete key.
  EXPECT_FALSE(read_dsa_private(ints({0, 23, 11, 4, 18})));
  EXPECT_FALSE(read_dsa_private(ints({0, 23, 11, 4, 18, 3, 1})));
  EXPECT_FALSE(read_dsa_private(ints(dsa_toy) + bytes{0x00}));
  // A SEQUENCE where p, or y, belongs.
  EXPECT_FALSE(read_dsa_private(seq({der_int(0), ints({23, 11, 4, 18, 3})})));
  // The wrapped y is still 18 and the others are the toy values, so the reader must look at the
  // type of each element and not just descend to the next integer.
  EXPECT_FALSE(read_dsa_private(seq({der_int(0), der_int(23), der_int(11), der_int(4), ints({18}), der_int(3)})));
}

TEST(DsaPrivateKey, ChecksConsistency) {
  const values_case cases[] = {
      {"consistent", dsa_toy, 1},
      {"y not g^x mod p", {0, 23, 11, 4, 19, 3}, 0},
      {"x changed, y left", {0, 23, 11, 4, 18, 4}, 0},
      {"q not dividing p - 1", {0, 23, 13, 4, 18, 3}, 0},
      // Primality is not tested: an even p passes when the rest agrees.
      {"even p", {0, 22, 7, 3, 9, 2}, 1},
  };
  // The toy key holds because 4^3 = 64 = 2 * 23 + 18. With x = 4 the power is 256 = 11 * 23 + 3,
  // not 18, and 13 does not divide 22. In the even row 7 divides 21 and 3^2 = 9, which is enough;
  // 3^7 is 9 modulo 22, not 1, so the order of g is not tested either.
  for (const values_case &c : cases) EXPECT_EQ(read_dsa_private(ints(c.values)), c.ok) << c.what;
}

TEST(DsaPublicKey, ParamsThenPublicValueFromIterators) {
  struct Case {
    const char *what;
    std::vector<long> params;
    long y;
    int params_ok;
    // Looked at only if the parameters were accepted; the rows with bad parameters just fill it
    // with 0.
    int y_ok;
  } cases[] = {
      {"valid", {23, 11, 4}, 18, 1, 1},
      {"y = p", {23, 11, 4}, 23, 1, 0},
      {"y negative", {23, 11, 4}, -18, 1, 0},
      {"g = p", {23, 11, 23}, 18, 0, 0},
      {"a fourth parameter", {23, 11, 4, 5}, 18, 0, 0},
      {"two parameters", {23, 11}, 18, 0, 0},
  };
  for (const Case &c : cases) {
    bytes params = ints(c.params);
    bytes y = der_int(c.y);
    dsa_public_key pub;
    orvik_dsa_public_key_init(&pub);
    asn1_der_iterator i, j;
    // Two iterators because the parameters and y are separate encodings here, as they can be in a
    // container format. j starts on the outer SEQUENCE and i later on a bare INTEGER.
    ASSERT_EQ(orvik_asn1_der_iterator_first(&j, params.size(), params.data()),
              ASN1_ITERATOR_CONSTRUCTED);
    // Steps into the SEQUENCE and leaves j on p, the first integer, which is where the parameter
    // reader takes over.
    ASSERT_EQ(orvik_asn1_der_decode_constructed_last(&j), ASN1_ITERATOR_PRIMITIVE);
    int params_ok = orvik_dsa_params_from_der_iterator(&pub, 0, &j);
    EXPECT_EQ(params_ok, c.params_ok) << c.what;
    // The order matters: y is checked against the p that the parameter reader has just stored in
    // the same record, so y = 23 is refused while 18 passes.
    if (params_ok) {
      ASSERT_EQ(orvik_asn1_der_iterator_first(&i, y.size(), y.data()), ASN1_ITERATOR_PRIMITIVE);
      EXPECT_EQ(orvik_dsa_public_key_from_der_iterator(&pub, 0, &i), c.y_ok) << c.what;
    }
    orvik_dsa_public_key_clear(&pub);
  }
}

// An INTEGER holding a positive mpz value.
bytes der_mpz(mpz_srcptr v) {
  // Bits rounded up to whole octets: 12 bits give (12 + 7) / 8 = 2. The buffer thus has exactly
  // the size mpz_export writes for a positive value, and count needs no further look.
  bytes b((mpz_sizeinbase(v, 2) + 7) / 8);
  size_t count;
  // One-octet words, most significant first, with no unused bits in them: the order DER wants.
  mpz_export(b.data(), &count, 1, 1, 1, 0, v);
  // A set top bit would make the INTEGER negative, so a zero octet goes in front: 128 becomes 00
  // 80.
  if (b[0] & 0x80) b.insert(b.begin(), 0);
  return tlv(0x02, b);
}

// The constants from here to dsa_toy_info are built from one another and from the toy values.
// Within one source file they are initialised in the order they are written, so each has to stand
// above its first use.
const bytes id_rsa = tlv(0x06, {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01});
const bytes id_dsa = tlv(0x06, {0x2a, 0x86, 0x48, 0xce, 0x38, 0x04, 0x01});
// NULL is a tag with length 0 and no contents. The RSA reader accepts it as the parameters, or
// none at all, but not two of them.
const bytes der_null{0x05, 0x00};

// PrivateKeyInfo { version, AlgorithmIdentifier, OCTET STRING { key } } and
// what follows the key.
bytes private_key_info(long version, const bytes &algorithm, const bytes &key,
                       const bytes &rest = {}) {
  // The rest is spliced in unwrapped behind the OCTET STRING, so it may hold no element, one, or
  // several joined with operator+, such as attributes and then a public key.
  return seq({der_int(version), algorithm, tlv(0x04, key), rest});
}

// The contents come to 51 octets, so the outer header is one tag and one length octet. The SET row
// below strips it with begin() + 2, which would no longer fit if this key grew to 128 octets or
// more.
const bytes rsa_toy_info = private_key_info(0, seq({id_rsa, der_null}), ints(rsa_toy));
// The toy DSA key: p, q and g in the parameters, x alone in the key.
const bytes dsa_toy_params = seq({id_dsa, ints({23, 11, 4})});
// y appears nowhere in this structure, so the reader has to compute it from g, x and p to fill the
// public record.
const bytes dsa_toy_info = private_key_info(0, dsa_toy_params, der_int(3));

constexpr auto read_pkcs8_rsa = read_rsa_keypair<orvik_pkcs8_rsa_keypair_from_der>;

constexpr auto read_pkcs8_dsa = read_dsa_keypair<orvik_pkcs8_dsa_keypair_from_der>;

TEST(Pkcs8PrivateKey, ReadsToyKeys) {
  rsa_public_key rpub;
  rsa_private_key rpriv;
  orvik_rsa_public_key_init(&rpub);
  orvik_rsa_private_key_init(&rpriv);
  // The public record is filled from the private key inside the OCTET STRING, as this version 0
  // structure holds no separate public key.
  ASSERT_TRUE(orvik_pkcs8_rsa_keypair_from_der(&rpub, &rpriv, 0, rsa_toy_info.size(),
                                               rsa_toy_info.data()));
  EXPECT_EQ(rpub.size, 2u);
  EXPECT_EQ(rpriv.size, 2u);
  EXPECT_EQ(mpz_get_ui(rpub.n), 3233u);
  EXPECT_EQ(mpz_get_ui(rpriv.c), 38u);
  orvik_rsa_public_key_clear(&rpub);
  orvik_rsa_private_key_clear(&rpriv);

  dsa_public_key dpub;
  dsa_private_key dpriv;
  orvik_dsa_public_key_init(&dpub);
  orvik_dsa_private_key_init(&dpriv);
  ASSERT_TRUE(orvik_pkcs8_dsa_keypair_from_der(&dpub, &dpriv, 0, dsa_toy_info.size(),
                                               dsa_toy_info.data()));
  EXPECT_EQ(mpz_get_ui(dpub.p), 23u);
  EXPECT_EQ(mpz_get_ui(dpub.y), 18u);  // 4^3 mod 23, computed
  EXPECT_EQ(mpz_get_ui(dpriv.x), 3u);
  orvik_dsa_public_key_clear(&dpub);
  orvik_dsa_private_key_clear(&dpriv);
}

// Each structure with the type it is judged to hold and whether the reader
// of that type accepts it.
TEST(Pkcs8PrivateKey, StructureAndChecks) {
  const bytes rsa_alg = seq({id_rsa, der_null});
  const bytes rsa_key = ints(rsa_toy);
  // 0xa0 is the context-specific tag [0] with the constructed bit set, holding one attribute: an
  // identifier and a SET of values. The row with 0x80 lacks that bit and is no longer a valid
  // structure.
  const bytes attributes = tlv(0xa0, seq({tlv(0x06, {0x2a, 0x03}), tlv(0x31, der_int(1))}));
  // [1] publicKey: a BIT STRING of whole octets holding the public key.
  auto public_key = [](const bytes &der) { return tlv(0x81, bytes{0x00} + der); };
  // Matches the toy key's n and e, so the version 1 rows that carry it pass. An e of 19 or an n of
  // 3235 contradicts the private key and is refused, though the structure is still judged to be
  // RSA.
  const bytes rsa_public = public_key(ints({3233, 17}));
  struct Case {
    const char *what;
    bytes der;
    // What orvik_pkcs8_key_type must return. It goes by the outer structure and the algorithm, not
    // the key inside: an RSA structure with an inconsistent key is still PKCS8_RSA with ok 0. A
    // version, element order or tag it does not allow gives PKCS8_INVALID, and a well-formed
    // structure with another algorithm PKCS8_UNSUPPORTED.
    pkcs8_key_type type;
    int ok;
  } cases[] = {
      {"RSA", rsa_toy_info, PKCS8_RSA, 1},
      {"RSA without parameters", private_key_info(0, seq({id_rsa}), rsa_key), PKCS8_RSA, 1},
      {"RSA with an INTEGER for parameters", private_key_info(0, seq({id_rsa, der_int(0)}), rsa_key),
       PKCS8_RSA, 0},
      {"RSA with two NULLs", private_key_info(0, seq({id_rsa, der_null, der_null}), rsa_key),
       PKCS8_RSA, 0},
      {"RSA key inconsistent", private_key_info(0, rsa_alg, ints({0, 3233, 17, 414, 61, 53, 53, 49, 38})),
       PKCS8_RSA, 0},
      {"RSA public key for a key", private_key_info(0, rsa_alg, ints({3233, 17})), PKCS8_RSA, 0},
      {"RSA key and a byte in the OCTET STRING", private_key_info(0, rsa_alg, rsa_key + bytes{0}),
       PKCS8_RSA, 0},
      {"attributes", private_key_info(0, rsa_alg, rsa_key, attributes), PKCS8_RSA, 1},
      {"version 1, public key", private_key_info(1, rsa_alg, rsa_key, rsa_public), PKCS8_RSA, 1},
      {"version 1, attributes and public key",
       private_key_info(1, rsa_alg, rsa_key, attributes + rsa_public), PKCS8_RSA, 1},
      {"version 1 alone", private_key_info(1, rsa_alg, rsa_key), PKCS8_RSA, 1},
      {"version 1, another public key",
       private_key_info(1, rsa_alg, rsa_key, public_key(ints({3233, 19}))), PKCS8_RSA, 0},
      {"version 1, public key of another modulus",
       private_key_info(1, rsa_alg, rsa_key, public_key(ints({3235, 17}))), PKCS8_RSA, 0},
      {"version 1, public key with unused bits",
       private_key_info(1, rsa_alg, rsa_key, tlv(0x81, bytes{0x01} + ints({3233, 17}))),
       PKCS8_RSA, 0},
      {"version 1, empty public key", private_key_info(1, rsa_alg, rsa_key, tlv(0x81, {})),
       PKCS8_RSA, 0},
      {"version 1, public key holding nothing",
       private_key_info(1, rsa_alg, rsa_key, public_key({})), PKCS8_RSA, 0},
      {"version 1, public key an INTEGER",
       private_key_info(1, rsa_alg, rsa_key, public_key(der_int(3233))), PKCS8_RSA, 0},
      {"version 1, public key and a NULL",
       private_key_info(1, rsa_alg, rsa_key, public_key(ints({3233, 17}) + der_null)), PKCS8_RSA,
       0},
      {"RSA with a NULL that has contents",
       private_key_info(0, seq({id_rsa, tlv(0x05, {0x00})}), rsa_key), PKCS8_RSA, 0},
      {"version 0, public key", private_key_info(0, rsa_alg, rsa_key, rsa_public), PKCS8_INVALID,
       0},
      {"primitive [0] attributes", private_key_info(1, rsa_alg, rsa_key, tlv(0x80, {})),
       PKCS8_INVALID, 0},
      {"SEQUENCE after the key", private_key_info(1, rsa_alg, rsa_key, seq({})), PKCS8_INVALID, 0},
      {"algorithm in a SET", private_key_info(0, tlv(0x31, id_rsa + der_null), rsa_key),
       PKCS8_INVALID, 0},
      {"empty algorithm", private_key_info(0, seq({}), rsa_key), PKCS8_INVALID, 0},
      {"algorithm starting with a SEQUENCE", private_key_info(0, seq({seq({id_rsa})}), rsa_key),
       PKCS8_INVALID, 0},
      {"algorithm starting with a NULL", private_key_info(0, seq({der_null, id_rsa}), rsa_key),
       PKCS8_INVALID, 0},
      {"public key before attributes",
       private_key_info(1, rsa_alg, rsa_key, rsa_public + attributes), PKCS8_INVALID, 0},
      {"version 2", private_key_info(2, rsa_alg, rsa_key), PKCS8_INVALID, 0},
      {"version -1", private_key_info(-1, rsa_alg, rsa_key), PKCS8_INVALID, 0},
      {"trailing byte", rsa_toy_info + bytes{0x00}, PKCS8_INVALID, 0},
      {"SET, not SEQUENCE", tlv(0x31, bytes(rsa_toy_info.begin() + 2, rsa_toy_info.end())),
       PKCS8_INVALID, 0},
      {"key in a BIT STRING", seq({der_int(0), rsa_alg, tlv(0x03, bytes{0x00} + rsa_key)}),
       PKCS8_INVALID, 0},
      {"no key", seq({der_int(0), rsa_alg}), PKCS8_INVALID, 0},
      {"empty", bytes{}, PKCS8_INVALID, 0},
      {"PKCS #1 key", rsa_key, PKCS8_INVALID, 0},
      {"other algorithm", private_key_info(0, seq({tlv(0x06, {0x2a, 0x03})}), bytes{0x04, 0x00}),
       PKCS8_UNSUPPORTED, 0},
      {"DSA", dsa_toy_info, PKCS8_DSA, 1},
      {"DSA, version 1 with y",
       private_key_info(1, dsa_toy_params, der_int(3), public_key(der_int(18))), PKCS8_DSA, 1},
      {"DSA, version 1 with another y",
       private_key_info(1, dsa_toy_params, der_int(3), public_key(der_int(17))), PKCS8_DSA, 0},
      {"DSA, version 1 with an empty public key",
       private_key_info(1, dsa_toy_params, der_int(3), tlv(0x81, {})), PKCS8_DSA, 0},
      {"DSA, version 1 with y in a SEQUENCE",
       private_key_info(1, dsa_toy_params, der_int(3), public_key(ints({18}))), PKCS8_DSA, 0},
      {"DSA, version 1 with y and another integer",
       private_key_info(1, dsa_toy_params, der_int(3), public_key(der_int(18) + der_int(18))),
       PKCS8_DSA, 0},
      {"DSA without parameters", private_key_info(0, seq({id_dsa}), der_int(3)), PKCS8_DSA, 0},
      {"DSA parameters in a SET",
       private_key_info(0, seq({id_dsa, tlv(0x31, der_int(23) + der_int(11) + der_int(4))}),
                        der_int(3)),
       PKCS8_DSA, 0},
      {"DSA parameters empty", private_key_info(0, seq({id_dsa, seq({})}), der_int(3)), PKCS8_DSA,
       0},
      {"DSA parameters and a NULL",
       private_key_info(0, seq({id_dsa, ints({23, 11, 4}), der_null}), der_int(3)), PKCS8_DSA, 0},
      {"DSA x in a SEQUENCE", private_key_info(0, dsa_toy_params, ints({3})), PKCS8_DSA, 0},
      {"DSA key empty", private_key_info(0, dsa_toy_params, {}), PKCS8_DSA, 0},
      {"DSA with NULL parameters", private_key_info(0, seq({id_dsa, der_null}), der_int(3)),
       PKCS8_DSA, 0},
      {"DSA x = q", private_key_info(0, dsa_toy_params, der_int(11)), PKCS8_DSA, 0},
      {"DSA x = 0", private_key_info(0, dsa_toy_params, der_int(0)), PKCS8_DSA, 0},
      {"DSA q not dividing p - 1", private_key_info(0, seq({id_dsa, ints({23, 13, 4})}), der_int(3)),
       PKCS8_DSA, 0},
      {"DSA g = p", private_key_info(0, seq({id_dsa, ints({23, 11, 23})}), der_int(3)), PKCS8_DSA,
       0},
      {"DSA x and another integer", private_key_info(0, dsa_toy_params, der_int(3) + der_int(3)),
       PKCS8_DSA, 0},
      // p is not tested for primality; with p = 8, g = 2 and x = 3, g^x mod p
      // is 0, which no traditional key could hold as y.
      {"DSA g^x = 0 mod p", private_key_info(0, seq({id_dsa, ints({8, 7, 2})}), der_int(3)),
       PKCS8_DSA, 0},
  };
  for (const Case &c : cases) {
    // Judged from the bytes alone, without any key records.
    EXPECT_EQ(orvik_pkcs8_key_type(c.der.size(), c.der.data()), c.type) << c.what;
    // Each reader refuses the other's keys and every structure it cannot read.
    EXPECT_EQ(read_pkcs8_rsa(c.der), c.type == PKCS8_RSA && c.ok) << c.what;
    // The expectation is 1 only if the type is DSA and the row is good. RSA, unsupported and
    // invalid rows therefore expect 0 here whatever their ok says.
    EXPECT_EQ(read_pkcs8_dsa(c.der), c.type == PKCS8_DSA && c.ok) << c.what;
  }
}

// DSA private keys, in both layouts, with q and p at and past their bounds.
// The two largest are of the kind that once cost seconds each: p = 2q + 1,
// g = 2, x = q - 1, y = 1. Every key past the bounds is refused before any
// power is taken, so in well under 10 ms whatever its size.
TEST(DsaPrivateKey, BoundsOnQAndPBeforeThePower) {
  struct Case {
    const char *what;
    unsigned q_bits;
    unsigned p_bits;
    int ok;
  } cases[] = {
      {"q of 256 bits, p of 10,000", 256, 10000, 1},
      {"q of 257 bits", 257, 1024, 0},
      {"p of 10,001 bits", 256, 10001, 0},
      {"p of 16,384 bits, q of 16,383", 16383, 16384, 0},
      {"p of 32,768 bits, q of 32,767", 32767, 32768, 0},
  };
  for (const Case &c : cases) {
    mpz_t p, q, x, y, g;
    // mpz_inits sets the numbers to 0, which setting a single bit of q below relies on. The list
    // of arguments has to end in a null pointer, here and in mpz_clears.
    mpz_inits(p, q, x, y, g, nullptr);
    mpz_set_ui(g, 2);
    // q = 2^(q_bits - 1) + 1 and p = q 2^k + 1 with p_bits bits, so that q
    // divides p - 1.
    mpz_setbit(q, c.q_bits - 1);
    // With small sizes, q_bits = 3 and p_bits = 5: q = 4 + 1 = 5, p = 5 * 2^2 + 1 = 21, which has
    // 5 bits, and p - 1 = 20 is a multiple of 5. Where p has just one bit more than q, the shift
    // is 1 and p = 2q + 1.
    mpz_add_ui(q, q, 1);
    mpz_mul_2exp(p, q, c.p_bits - c.q_bits);
    mpz_add_ui(p, p, 1);
    // The rows are about exact sizes, so a p one bit off would test the wrong side of the bound.
    ASSERT_EQ(mpz_sizeinbase(p, 2), c.p_bits) << c.what;
    // The largest x that the range check allows.
    mpz_sub_ui(x, q, 1);
    // Just past the bounds the keys are otherwise consistent, so only the
    // bounds refuse them; far past them y = g^x mod p would take seconds to
    // compute here, and y = 1 is wrong, so taking the power refuses them
    // too, only slowly.
    if (c.p_bits <= DSA_PRIVATE_MAX_P_BITS + 1)
      mpz_powm(y, g, x, p);
    else
      mpz_set_ui(y, 1);
    // These numbers are far too large for der_int, which takes a long. Both layouts are encoded
    // from the same values, so the bounds have to hold in either reader.
    bytes traditional = seq({der_int(0), der_mpz(p), der_mpz(q), der_mpz(g), der_mpz(y), der_mpz(x)});
    bytes pkcs8 = private_key_info(0, seq({id_dsa, seq({der_mpz(p), der_mpz(q), der_mpz(g)})}),
                                   der_mpz(x));
    // The encodings hold their own copies of the digits, so the numbers can go before the readers
    // run.
    mpz_clears(p, q, x, y, g, nullptr);

    for (bool in_pkcs8 : {false, true}) {
      std::string what = std::string(c.what) + (in_pkcs8 ? ", PKCS #8" : ", traditional");
      // A steady clock is not moved by changes to the system time. The measured span covers the
      // whole helper, with the records' setup and clearing as well as the read.
      auto start = std::chrono::steady_clock::now();
      int ok = in_pkcs8 ? read_pkcs8_dsa(pkcs8) : read_dsa_private(traditional);
      auto elapsed = std::chrono::steady_clock::now() - start;
      EXPECT_EQ(ok, c.ok) << what;
      // Only refusals are timed: the accepted key does have its power computed, which may take
      // longer.
      if (!c.ok) {
        EXPECT_LT(elapsed, std::chrono::milliseconds(10)) << what;
      }
    }
  }
}

// The toy RSA and DSA key pairs, read for the writers.
class KeyWriters : public ::testing::Test {
 protected:
  // All four records are initialised before the first ASSERT. GoogleTest still calls TearDown when
  // SetUp fails, and TearDown clears all four, so none of them may be left uninitialised by a
  // failed read.
  void SetUp() override {
    orvik_rsa_public_key_init(&rpub);
    orvik_rsa_private_key_init(&rpriv);
    orvik_dsa_public_key_init(&dpub);
    orvik_dsa_private_key_init(&dpriv);
    bytes rsa = ints(rsa_toy);
    bytes dsa = ints(dsa_toy);
    ASSERT_TRUE(orvik_rsa_keypair_from_der(&rpub, &rpriv, 0, rsa.size(), rsa.data()));
    ASSERT_TRUE(orvik_openssl_provate_key_from_der(&dpub, &dpriv, 0, dsa.size(), dsa.data()));
  }
  void TearDown() override {
    orvik_rsa_public_key_clear(&rpub);
    orvik_rsa_private_key_clear(&rpriv);
    orvik_dsa_public_key_clear(&dpub);
    orvik_dsa_private_key_clear(&dpriv);
  }
  rsa_public_key rpub;
  rsa_private_key rpriv;
  dsa_public_key dpub;
  dsa_private_key dpriv;
};

TEST_F(KeyWriters, ToyKeysByteForByte) {

  orvik_buffer b;
  orvik_buffer_init(&b);
  // A null name selects the default algorithm name, rsa-pkcs1-sha1 for RSA and dsa for DSA.
  EXPECT_EQ(orvik_rsa_keypair_to_sexp(&b, nullptr, &rpub, &rpriv), 1);
  // Each atom is its length in decimal, a colon and the raw bytes. 3233 is the two bytes 0c a1 and
  // 413 is 01 9d, while 61, 53, 53, 49 and 38 happen to be the printable characters =, 5, 5, 1 and
  // &.
  EXPECT_EQ(str(b), std::string("(11:private-key(14:rsa-pkcs1-sha1(1:n2:\x0c\xa1)(1:e1:\x11)"
                                "(1:d2:\x01\x9d)(1:p1:=)(1:q1:5)(1:a1:5)(1:b1:1)(1:c1:&)))"));
  // The writers append, so the buffer is emptied before each one to let the whole string be
  // compared.
  orvik_buffer_reset(&b);
  // Without a private record the writer changes the outer label to public-key and stops after e;
  // the DSA writer likewise stops after y.
  EXPECT_EQ(orvik_rsa_keypair_to_sexp(&b, nullptr, &rpub, nullptr), 1);
  EXPECT_EQ(str(b), std::string("(10:public-key(14:rsa-pkcs1-sha1(1:n2:\x0c\xa1)(1:e1:\x11)))"));
  orvik_buffer_reset(&b);
  EXPECT_EQ(orvik_dsa_keypair_to_sexp(&b, nullptr, &dpub, &dpriv), 1);
  EXPECT_EQ(str(b), std::string("(11:private-key(3:dsa(1:p1:\x17)(1:q1:\x0b)(1:g1:\x04)"
                                "(1:y1:\x12)(1:x1:\x03)))"));
  orvik_buffer_reset(&b);
  EXPECT_EQ(orvik_dsa_keypair_to_sexp(&b, nullptr, &dpub, nullptr), 1);
  EXPECT_EQ(str(b), std::string("(10:public-key(3:dsa(1:p1:\x17)(1:q1:\x0b)(1:g1:\x04)"
                                "(1:y1:\x12)))"));

  orvik_buffer_clear(&b);
}

TEST_F(KeyWriters, TopBitNamesAndAppending) {
  rsa_public_key pub;
  orvik_rsa_public_key_init(&pub);
  mpz_set_ui(pub.n, 0xc8a1);  // top bit set: a zero octet in front
  // Written as 01 00 01: the top bit is clear, so no zero is added, but the one inside must
  // survive.
  mpz_set_ui(pub.e, 0x10001);
  orvik_buffer b;
  orvik_buffer_init(&b);
  // Growing makes room without changing the size, so the two bytes are stored by hand and size
  // moves with each. They stand for earlier output that the writer must keep in front of its own.
  ASSERT_TRUE(orvik_buffer_grow(&b, 2));
  b.contents[b.size++] = 'x';
  b.contents[b.size++] = 'y';
  // A name that is given replaces the default, and its length prefix follows it: 13 for this one,
  // not 14.
  EXPECT_EQ(orvik_rsa_keypair_to_sexp(&b, "rsa-pkcs1-md5", &pub, nullptr), 1);
  EXPECT_EQ(str(b), lit("xy(10:public-key(13:rsa-pkcs1-md5(1:n3:\x00\xc8\xa1)"
                        "(1:e3:\x01\x00\x01)))"));
  orvik_buffer_clear(&b);
  orvik_rsa_public_key_clear(&pub);
}

// A reallocation function that refuses to grow past a fixed size.
void *limited_realloc(void *ctx, void *block, size_t length) {
  // The context points at the limit, which must therefore outlive the buffer that was given it.
  // Returning null leaves the old block untouched, as a failed realloc does. A length of 0 is
  // always within the limit and is passed on.
  if (length > *static_cast<size_t *>(ctx)) return nullptr;
  return orvik_realloc(nullptr, block, length);
}

TEST_F(KeyWriters, FailureLeavesBufferAsItWas) {
  dsa_public_key pub;
  orvik_dsa_public_key_init(&pub);
  mpz_set_ui(pub.p, 23);
  mpz_set_ui(pub.q, 11);
  mpz_set_ui(pub.g, 4);
  // Bit 1000 makes 1001 bits, and (1001 + 7) / 8 = 126. With the byte already stored and the
  // brackets, labels and p, q and g before it, y cannot fit in 128, so the writer fails after it
  // has had output to add.
  mpz_setbit(pub.y, 1000);  // 126 octets: past the limit below
  size_t limit = 128;
  orvik_buffer b;
  orvik_buffer_init_realloc(&b, &limit, limited_realloc);
  ASSERT_TRUE(orvik_buffer_grow(&b, 1));
  b.contents[b.size++] = 'k';
  EXPECT_EQ(orvik_dsa_keypair_to_sexp(&b, nullptr, &pub, nullptr), 0);
  // Checks both the size and the stored byte: whatever was appended before the failure no longer
  // counts as part of the buffer.
  EXPECT_EQ(str(b), "k");
  orvik_buffer_clear(&b);
  orvik_dsa_public_key_clear(&pub);
}

// Each writer, with room for only k more bytes, k short of its whole
// output: it fails at whichever part the room runs out in (a bracket, a
// length, a label, a number) and leaves the buffer's size as it was.
TEST_F(KeyWriters, FailureAtEveryByteLeavesBufferAsItWas) {
  struct Case {
    const char *what;
    // The writers take different records and names, so each is wrapped in a closure that needs
    // only the buffer. The closures use the fixture's records and are called only while the test
    // runs.
    std::function<int(orvik_buffer *)> write;
  } cases[] = {
      {"RSA private",
       [&](orvik_buffer *b) { return orvik_rsa_keypair_to_sexp(b, nullptr, &rpub, &rpriv); }},
      {"RSA public",
       [&](orvik_buffer *b) { return orvik_rsa_keypair_to_sexp(b, nullptr, &rpub, nullptr); }},
      // An empty name: the writer appends an empty run of bytes.
      {"RSA public, empty name",
       [&](orvik_buffer *b) { return orvik_rsa_keypair_to_sexp(b, "", &rpub, nullptr); }},
      {"DSA private",
       [&](orvik_buffer *b) { return orvik_dsa_keypair_to_sexp(b, nullptr, &dpub, &dpriv); }},
      {"DSA public",
       [&](orvik_buffer *b) { return orvik_dsa_keypair_to_sexp(b, nullptr, &dpub, nullptr); }},
      {"DSA public, named",
       [&](orvik_buffer *b) { return orvik_dsa_keypair_to_sexp(b, "dsa-sha256", &dpub, nullptr); }},
  };
  for (const Case &c : cases) {
    orvik_buffer whole;
    orvik_buffer_init(&whole);
    // A first run into an ordinary growing buffer measures the full output, so the lengths need
    // not be written down here. The private RSA key, for one, comes to 101 bytes.
    ASSERT_EQ(c.write(&whole), 1) << c.what;
    size_t length = whole.size;
    orvik_buffer_clear(&whole);
    // The upper end is included: every room below the length must fail, and room equal to the
    // length is the one exact fit that must succeed.
    for (size_t room = 0; room <= length; room++) {
      // Has to be at least as large as the longest output, or limit - room would wrap around
      // below.
      size_t limit = 256;
      orvik_buffer b;
      orvik_buffer_init_realloc(&b, &limit, limited_realloc);
      ASSERT_TRUE(orvik_buffer_grow(&b, limit));
      // The allocation must be exactly the limit. With a smaller one the buffer could still grow,
      // and the room left would not be the one under test.
      ASSERT_EQ(b.alloc, limit);
      // The bytes counted as used below get a known value instead of whatever the allocation held.
      std::memset(b.contents, 'k', limit);
      // Declares all but the last room bytes used. Going beyond them would need a block of more
      // than 256 bytes, which limited_realloc refuses, so the writer runs out at exactly that
      // point.
      b.size = limit - room;
      int res = c.write(&b);
      if (room < length) {
        EXPECT_EQ(res, 0) << c.what << ", room " << room;
        // A writer that had stored some parts before running out must put the size back, not leave
        // half an expression behind.
        EXPECT_EQ(b.size, limit - room) << c.what << ", room " << room;
      } else {
        EXPECT_EQ(res, 1) << c.what;
        // An exact fit uses the last free byte and needs no growth.
        EXPECT_EQ(b.size, limit) << c.what;
      }
      // Holds after success and failure alike: the block was never replaced by one of another
      // size.
      EXPECT_EQ(b.alloc, limit);
      orvik_buffer_clear(&b);
    }
  }
}

}  // namespace
