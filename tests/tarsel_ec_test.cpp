// SPDX-License-Identifier: MIT
// The elliptic-curve keys: the curve tables, the public keys that private
// keys give (RFC 8032's test vectors for the Edwards curves, key pairs
// made with openssl for the Weierstrass curves), points read in both
// encodings, one table of the keys and points refused with the reason,
// and the key writer byte for byte.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarsel/ec_key.hpp"
#include "tarsel/ec_point.hpp"
#include "tarsel/sexp_key.hpp"

namespace {

using bytes = std::vector<uint8_t>;

// Checks elliptic-curve keys against values that come from elsewhere: openssl's key pairs, the
// vectors of RFC 8032, plain GNU MP arithmetic, and S-expressions put together by hand. Byte
// strings are vectors joined with operator+, made from hex or from GNU MP integers through be and
// le. A records object holds one public and one private record; set_private fills both, set_public
// fills the public one, and matches compares an encoding with the public key already stored, so it
// needs one of the others first. The vector tables are read by several tests, some by row number.
bytes from_hex(const std::string &hex) {
  bytes b;
  for (size_t k = 0; k + 1 < hex.size(); k += 2)
    b.push_back(static_cast<uint8_t>(std::stoul(hex.substr(k, 2), nullptr, 16)));
  return b;
}

// The left operand is taken by value and extended, so chains such as bytes{0x04} + x + y leave the
// vectors they name unchanged.
bytes operator+(bytes a, const bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// x big-endian in exactly `size` bytes.
bytes be(mpz_srcptr x, size_t size) {
  bytes b(size);
  // mpz_sizeinbase gives 1 for zero, so zero is handled apart and leaves the vector all zero
  // bytes. x must fit in `size` bytes, or the offset below would wrap around.
  size_t count = mpz_sgn(x) ? (mpz_sizeinbase(x, 2) + 7) / 8 : 0;
  // The number is written against the right end, most significant byte first: 256 in four bytes is
  // 00 00 01 00.
  if (count) mpz_export(b.data() + size - count, nullptr, 1, 1, 0, 0, x);
  return b;
}

// Goes through an integer instead of from_hex, so a constant with an odd number of digits, or
// without its leading zeros, still fills `size` bytes.
bytes be_hex(const char *hex, size_t size) {
  mpz_t x;
  mpz_init_set_str(x, hex, 16);
  bytes b = be(x, size);
  mpz_clear(x);
  return b;
}

// x little-endian in exactly `size` bytes.
bytes le(mpz_srcptr x, size_t size) {
  bytes b = be(x, size);
  return bytes(b.rbegin(), b.rend());
}

// The base point, uncompressed.
bytes base_point(const ec_curve *c) {
  // The leading 04 marks an uncompressed point, with x and then y, each of the field's full width.
  return bytes{0x04} + be_hex(c->gx, c->field_bytes) + be_hex(c->gy, c->field_bytes);
}

// The compressed form of an uncompressed point.
bytes compress(const bytes &q) {
  // One byte of form and two coordinates of equal size: 65 bytes give 32.
  size_t size = (q.size() - 1) / 2;
  bytes c(q.begin(), q.begin() + 1 + static_cast<long>(size));
  // The form byte keeps y's parity, 02 for even and 03 for odd. A Q ending in 88 therefore starts
  // with 02 when compressed.
  c[0] = static_cast<uint8_t>(0x02 | (q.back() & 1));
  return c;
}

// A fresh public and private record for one test, cleared at its end.
struct records {
  ec_public_key pub;
  ec_private_key priv;
  records() {
    orvik_ec_public_key_init(&pub);
    orvik_ec_private_key_init(&priv);
  }
  ~records() {
    orvik_ec_public_key_clear(&pub);
    orvik_ec_private_key_clear(&priv);
  }
  // Copying is ruled out so that each init is matched by exactly one clear.
  records(const records &) = delete;
  records &operator=(const records &) = delete;
  // For a Weierstrass curve the stored form is the uncompressed one, even when the point was read
  // compressed.
  bytes q() const { return bytes(pub.q, pub.q + pub.length); }
  // Derives the public key from d, so one call fills pub and priv alike.
  ec_key_status set_private(const ec_curve *c, const bytes &d) {
    return orvik_ec_keypair_from_private(&pub, &priv, c, static_cast<uint32_t>(d.size()),
                                         d.data());
  }
  ec_key_status set_public(const ec_curve *c, const bytes &q) {
    return orvik_ec_public_key_from_bytes(&pub, c, static_cast<uint32_t>(q.size()), q.data());
  }
  ec_key_status matches(const bytes &q) const {
    return orvik_ec_public_key_matches(&pub, static_cast<uint32_t>(q.size()), q.data());
  }
};

// Each curve's table row agrees with itself and with the standards' names
// and identifiers: G is on the curve, p = 3 mod 4 for the Weierstrass
// curves, the lengths are those of p and n, and (n - 1) G is -G, which
// only the right n gives.
TEST(EcCurves, TableRows) {
  struct Row {
    ec_curve_id id;
    const char *name;
    const char *oid;
  } rows[] = {
      {EC_NIST_P256, "NIST P-256", "2a8648ce3d030107"},
      {EC_NIST_P384, "NIST P-384", "2b81040022"},
      {EC_NIST_P521, "NIST P-521", "2b81040023"},
      {EC_SECP256K1, "secp256k1", "2b8104000a"},
      {EC_BRAINPOOL_P256R1, "brainpoolP256r1", "2b2403030208010107"},
      {EC_BRAINPOOL_P384R1, "brainpoolP384r1", "2b240303020801010b"},
      {EC_BRAINPOOL_P512R1, "brainpoolP512r1", "2b240303020801010d"},
      {EC_ED25519, "Ed25519", "2b6570"},
      {EC_ED448, "Ed448", "2b6571"},
  };
  for (const Row &row : rows) {
    const ec_curve *c = orvik_ec_curve(row.id);
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(c->name, row.name);
    bytes oid = from_hex(row.oid);
    // The lookup takes the form as well as the identifier, so the right identifier under the wrong
    // form must find nothing.
    ec_curve_form other = c->form == EC_WEIERSTRASS ? EC_EDWARDS : EC_WEIERSTRASS;
    EXPECT_EQ(orvik_ec_curve_from_oid(c->form, oid.size(), oid.data()), c);
    EXPECT_EQ(orvik_ec_curve_from_oid(other, oid.size(), oid.data()), nullptr);
    // With its last byte gone the identifier is a prefix of a valid one, and a prefix must not
    // match.
    oid.pop_back();
    EXPECT_EQ(orvik_ec_curve_from_oid(c->form, oid.size(), oid.data()), nullptr);

    mpz_t p, n, x, y;
    mpz_inits(p, n, x, y, nullptr);
    mpz_set_str(p, c->p, 16);
    mpz_set_str(n, c->n, 16);
    EXPECT_EQ(mpz_sizeinbase(p, 2), c->field_bits);
    // Bits are rounded up to whole bytes: P-521's 521 bits take 66.
    EXPECT_EQ((c->field_bits + 7) / 8, c->field_bytes);
    EXPECT_EQ((mpz_sizeinbase(n, 2) + 7) / 8, c->order_bytes);
    // The function returns 0 for a number it finds composite; 1 and 2 stand for probably and
    // certainly prime.
    EXPECT_NE(mpz_probab_prime_p(p, 30), 0);
    EXPECT_NE(mpz_probab_prime_p(n, 30), 0);
    records g, minus_g;
    // From here on n holds n - 1, which is the largest private key a Weierstrass curve accepts.
    mpz_sub_ui(n, n, 1);
    if (c->form == EC_WEIERSTRASS) {
      // With p = 3 mod 4 a square root is a single power, a^((p + 1) / 4), which is what reading a
      // compressed point comes down to.
      EXPECT_EQ(mpz_fdiv_ui(p, 4), 3u);
      // Taking 1 from an odd n leaves its bit length alone, so this is the length of n too.
      EXPECT_EQ(mpz_sizeinbase(n, 2), c->ladder_bits);
      EXPECT_EQ(g.set_public(c, base_point(c)), EC_KEY_VALID);
      ASSERT_EQ(minus_g.set_private(c, be(n, c->order_bytes)), EC_KEY_VALID);
      mpz_set_str(y, c->gy, 16);
      // Negating a point keeps x and replaces y by p - y.
      mpz_sub(y, p, y);
      EXPECT_EQ(minus_g.q(), bytes{0x04} + be_hex(c->gx, c->field_bytes) + be(y, c->field_bytes));
    } else {
      mpz_set_str(x, c->gx, 16);
      mpz_set_str(y, c->gy, 16);
      // An Edwards point is y in little-endian order, with the parity of x in the top bit of the
      // last byte. That it is accepted shows the row's G to be on the curve.
      bytes encoding = le(y, c->eddsa_bytes);
      if (mpz_odd_p(x)) encoding.back() |= 0x80;
      EXPECT_EQ(g.set_public(c, encoding), EC_KEY_VALID);
    }
    mpz_clears(p, n, x, y, nullptr);
  }
}

// d and Q (uncompressed) of two keys of each curve, from `openssl genpkey`
// and `openssl pkey -text -noout`.
struct ec_pair {
  ec_curve_id id;
  // d is big-endian at the full width of the order, leading zeros included, and q is 04, x, y.
  // Other tests pick rows by number: 0 and 1 must stay two different P-256 keys, and 4 a P-521
  // key.
  const char *d, *q;
} const openssl_pairs[] = {
    {EC_NIST_P256,
         "eb9658162fe1fd39879f3406abf73e24ba4d78e7e3f80125454e2fb6bdee0db5",
         "04c655e01bce4687912090c9503116ff470341e77a083c49ea83ec80d2b7fb67"
         "98285971318545fb28fb6d405f70e14a581853e5551e67a06ceefac012094014"
         "88"},
    {EC_NIST_P256,
         "451e2ebe395914b837f5a43f9b883da0d90c701f6834f5a3af135285f251f464",
         "042396e9bea7207a0f853b2214ae814882deb4ec138ad6591f5a6c0eec09c952"
         "c84a441269504493f3a6e829cd4e95a42b63fd10c05cabca8cbe996691851b54"
         "8b"},
    {EC_NIST_P384,
         "7ab2cb3d6f7f78f66c73de45473f636e593bf0e7f7e8b02561d5db1ef532afca"
         "f1b94bfc78b555f3e2815d78ada5b937",
         "048ff139451866e8f1af27992c16641868db82539fcc680b510c0db8a59ab8af"
         "c4da7f8a987bade9fd0c4a0d8c827e257df5b24e4473ed8b976af8ed7b089e85"
         "e8a8f6bfe2e5150daff05939f370130beabc218b207ac351baf0e5cea532d1a9"
         "92"},
    {EC_NIST_P384,
         "a7c43eaa7d2da9549b356819e160e0fed6978845af4d7f21aaef3466de01582b"
         "179d77e938a708a6208ef1e63a815a3b",
         "04519b73ab9d87aa428b25aa44b92ed9a847707201f1ee23a1e7f6d8f93553ab"
         "49c6715b2abb797fad10ae48a6aa7e9c39e279b897b6055373d7b6c1898cadd3"
         "32a44263facf08dad9b147c4fcc74d44924da0048eb150cbfdb36eedb138c7f2"
         "86"},
    {EC_NIST_P521,
         "01e0a6e2315cfd17b0b894c0a8d8c8b4e45be7e4669b560d41a5f163bfb4b103"
         "5e5b056b3383b9ff0787ba1a5bda6a37d0d59c78d524031d7b41573686ac6726"
         "e25d",
         "040143515b496ad78ec47fa6efcfeed5958df2fb7972ea9433fa5ee8fa1dc89b"
         "6cbfaffd0c357d482483e3f9d432db877277de1887b365ad2f64735508ef69e4"
         "224963018ee37a393cd181bdeb1a0df43985b8eb5a5442fd648d4d894ce63154"
         "8d5cdb91142df24d0e44fba1a254279bc99931e66f1404e3deaad7f36bcfda06"
         "b6c1fe9d05"},
    {EC_NIST_P521,
         "00036181f80a45308d11c706adc26b1da7a9bea49d5d8b9ceb1aa517b5d301b7"
         "21553d1584e36dfac2c636092a1f0988814d7d293dc2044329e86f31aae193a0"
         "df41",
         "0400960721876001f3adde8244937f90e915182a25ddf047911e9d068e273225"
         "3ce5a892e4f4614f2b4478e7ddbd50780bae2538e839aab196d5177c2528ae28"
         "2a9c9500d2a7dff5bf958d065130756596a3afc619eb07639809cdcf06bbf4c5"
         "5dbbdf49faaacd95fc65029d6f2063fe1b55fa25a8b9f5bbc6aa0d20764a7d81"
         "b439f2596f"},
    {EC_SECP256K1,
         "019d1f2b9ef4b209537b864e53f98aa7f289891ad7b7b1fab09aec7aa33e440c",
         "04631580c28039edc8a11d176c67007a3c874b7d4fcbb3df310e04231a32b2ca"
         "315deb6f8bfb2b73cc39440ab41b0aee0529f155a459a174dd829c4e80eea7c9"
         "7f"},
    {EC_SECP256K1,
         "60e971a64efb68b79bf9ff50505cd3e1dfbfc8463b62ca7413113f5f33f2fb8d",
         "0401302a9312f91d6b1c83433c17e75deeac1c6b9c956f77c5426694c9ee81ee"
         "c49441d1817f0fc29528e2cfab01f2291b908ce479d2e57f042ff0147540a214"
         "95"},
    {EC_BRAINPOOL_P256R1,
         "0a9dbc3f1cdcbdf2fc31908d1b708463e6c383d9e2e2ccddd4c8821bed074290",
         "0486fc60979eb41a003c9fc26a84dae8883b2fe891cb73ef48845a2c2f03bd6d"
         "2c74d4ca7ecf1d969d3c86c663ebca6dde9485d9015b53170b4f6e2eb0919411"
         "1c"},
    {EC_BRAINPOOL_P256R1,
         "2c36dcb1bf6f7a2e7b8fbf78a8b7f7310956e99575bb674499d2c827732a7968",
         "041c2216794ebc8affc1f9654e1b99be681f018efff47a801d11e744865bf0c0"
         "d3a907006a8dd62aa158dce78714cf30a6c9d6cba169a5d1c27af7961a5040ce"
         "bd"},
    {EC_BRAINPOOL_P384R1,
         "65d877d60677ccf409ef87b648e7e369bb249c3e70de7d8cc609dc3bcc191153"
         "5667f4d97ea173a8bf9b2649ff53214c",
         "041e3e8b9d0838221cd46a862a3bffdb6070851bc0708b0aa0d719b0958956e5"
         "cb065d18da1d895f16e254d8b24ec45a440450f9dbab1f792538a11aef6436b3"
         "b72a1adc737138880275e7027f91e35a01efc8b59839445bc7137e334e61c284"
         "23"},
    {EC_BRAINPOOL_P384R1,
         "098388f01d42dd4c194a9de3465a0f18cf30598ad1c415233d30e41208643fe6"
         "068d0c610acbe71ad91f998fd483b016",
         "048c7f8d0926ad9e33070fc5c4797c956d083d1afe75b6368f9950bf41fd4c92"
         "1062e77c4f62bf127ddef0d7b8c8c883d42f590bee37f80a3a6d3e7064f60427"
         "ff0ab5f7673d9ce7dbb11cbec98df08e0cf1b5a92e67d7e96bd5fbe8db2b88b1"
         "87"},
    {EC_BRAINPOOL_P512R1,
         "1a410206187f15adf9494428b5af485d4d96630c7d1e97493dc97db6dff5ba53"
         "95871d304241561329d7a03f66ce4491072269f1c7774aa25770c48e6ed702e9",
         "04162ed91663eb432ca2f6624754cf727fc02a7d8b523ba0db166f4d0daea0f3"
         "80049bf80b7928e5e11d3b7cc8aec5583afa4704bca0d126fe9cd5e6d8776bc1"
         "d9658d35ffe6d262721a7ed3fa21c88e9e4068a5a01199d802754f8bd8592379"
         "6839deb026f6abdd328c79ca942ff0acd91fd875cb7fa0e0738d847f32af026a"
         "73"},
    {EC_BRAINPOOL_P512R1,
         "072923887266168eb53e2336f241228b4536139e7652cd90a37e6ea8f89b0136"
         "4b19c4826fbb346f1a3378b732455db294d23f63ffd707925dade423ad573769",
         "0411328fa422eee498f316fd07383f0f7334778d31f42f6b76606fcb039f3050"
         "1773bfb8879c8bfb5f289ff3be9a61f997bdc161d7c8d07dd5bc3e66ae80ef27"
         "7e2369d59215c6e70376b2fa309fdbbf60d299f979f7abeeb000ce0dc8d409ce"
         "eebd044db8f7c5a68612b136adfed1c9e9ba2b3f6be70856fd27c58c8a5d55a7"
         "a2"},
};

// d G is the key's Q; Q is read in both encodings, to the same point; the
// private key matches its Q in both.
TEST(EcKeys, OpensslPairs) {
  for (const ec_pair &pair : openssl_pairs) {
    const ec_curve *c = orvik_ec_curve(pair.id);
    SCOPED_TRACE(std::string(c->name) + " " + pair.d);
    bytes d = from_hex(pair.d), q = from_hex(pair.q);
    // Catches a row with digits lost or under the wrong curve before its values are used: P-521
    // needs 1 + 2 * 66 = 133 bytes.
    ASSERT_EQ(q.size(), 1 + 2 * c->field_bytes);
    records key;
    ASSERT_EQ(key.set_private(c, d), EC_KEY_VALID);
    EXPECT_EQ(key.q(), q);
    EXPECT_EQ(key.pub.curve, c);
    EXPECT_EQ(key.priv.curve, c);
    EXPECT_EQ(key.matches(q), EC_KEY_VALID);
    EXPECT_EQ(key.matches(compress(q)), EC_KEY_VALID);
    // A compressed point has to have its y worked out again, and comes back as the same full
    // encoding.
    for (const bytes &form : {q, compress(q)}) {
      records pub;
      ASSERT_EQ(pub.set_public(c, form), EC_KEY_VALID);
      EXPECT_EQ(pub.q(), q);
    }
    // Without its leading zero bytes d is the same key.
    bytes shorter = d;
    while (shorter.size() > 1 && shorter[0] == 0) shorter.erase(shorter.begin());
    // The first significant byte goes too, so that the key is shorter than the order on each row.
    // What remains is a different number from d, which is why the two results below are compared
    // with each other and not with q.
    shorter.erase(shorter.begin());
    // The same number again, filled up with zeros to the order's full width.
    bytes zeros = bytes(c->order_bytes - shorter.size(), 0) + shorter;
    records again, padded;
    ASSERT_EQ(again.set_private(c, shorter), EC_KEY_VALID);
    ASSERT_EQ(padded.set_private(c, zeros), EC_KEY_VALID);
    EXPECT_EQ(again.q(), padded.q());
  }
}

// RFC 8032 section 7.1 (tests 1, 2, 3 and 1024) and section 7.4 ("-----
// Blank" and "1 octet"): secret key, public key.
struct eddsa_vector {
  ec_curve_id id;
  // Both are the raw bytes of the RFC, not numbers. The Ed448 rows must stay at 4 and 5, where the
  // ladder test looks for them, and rows 0 and 1 must be two different Ed25519 keys.
  const char *secret, *pub;
} const rfc8032_vectors[] = {
    {EC_ED25519, "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"},
    {EC_ED25519, "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"},
    {EC_ED25519, "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025"},
    {EC_ED25519, "f5e5767cf153319517630f226876b86c8160cc583bc013744c6bf255f5cc0ee5",
     "278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e"},
    {EC_ED448,
     "6c82a562cb808d10d632be89c8513ebf6c929f34ddfa8c9f63c9960ef6e348a3"
     "528c8a3fcc2f044e39a3fc5b94492f8f032e7549a20098f95b",
     "5fd7449b59b461fd2ce787ec616ad46a1da1342485a70e1f8a0ea75d80e96778"
     "edf124769b46c7061bd6783df1e50f6cd1fa1abeafe8256180"},
    {EC_ED448,
     "c4eab05d357007c632f3dbb48489924d552b08fe0c353a0d4a1f00acda2c463a"
     "fbea67c5e8d2877c5e3bc397a659949ef8021e954e0a12274e",
     "43ba28f430cdff456ae531545f7ecd0ac834a55d9358c0372bfa0c6c6798c086"
     "6aea01eb00742802b8438ea4cb82169c235160627b4c3a9480"},
};

TEST(EcKeys, Rfc8032Vectors) {
  for (const eddsa_vector &v : rfc8032_vectors) {
    const ec_curve *c = orvik_ec_curve(v.id);
    SCOPED_TRACE(std::string(c->name) + " " + v.secret);
    bytes secret = from_hex(v.secret), pub = from_hex(v.pub);
    records key, given;
    // Reading the public key on its own checks the decoding, apart from the derivation that
    // follows.
    EXPECT_EQ(given.set_public(c, pub), EC_KEY_VALID);
    EXPECT_EQ(given.q(), pub);
    ASSERT_EQ(key.set_private(c, secret), EC_KEY_VALID);
    EXPECT_EQ(key.q(), pub);
    EXPECT_EQ(key.matches(pub), EC_KEY_VALID);
    // The private record keeps the secret as it was given, not the scalar derived from it.
    EXPECT_EQ(bytes(key.priv.key, key.priv.key + key.priv.length), secret);
  }
}

// Ed448's ladder on the scalars of section 7.4's two keys, clamped from
// their SHAKE256 by python3's hashlib: it tests the arithmetic whether or
// not this build has SHAKE256 for the whole derivation.
TEST(EcKeys, Ed448LadderOnRfc8032Scalars) {
  const char *scalars[] = {
      "b7bbc01fa70105a74feece1566f5f98374d1ee1ed836c005b99c51381d5e0275"
      "eef3a45b54f011b488a572f46766edc78e80a0cea03039e8",
      "f2fe3ad28fad21358ff9c369c24b14dc010e8e041603deaf515195aac6dc63f7"
      "45ecfe4b76e07715c6c0ba822c7c79c3234f7035905ea988",
  };
  const ec_curve *c = orvik_ec_curve(EC_ED448);
  for (size_t k = 0; k < 2; k++) {
    // Row 4 + k is the Ed448 key whose scalar is scalars[k].
    const eddsa_vector &v = rfc8032_vectors[4 + k];
    mpz_t s, derived;
    mpz_init_set_str(s, scalars[k], 16);
    mpz_init(derived);
    bytes pub(c->eddsa_bytes);
    // The scalar goes straight into the multiplication, with no hashing before it.
    orvik_eddsa_mul_base(c, s, pub.data());
    EXPECT_EQ(pub, from_hex(v.pub)) << k;
    // The derivation from the secret must reach the same integer. If this fails while the check
    // above holds, the trouble is in the hashing or clamping and not in the ladder.
    orvik_eddsa_scalar(c, from_hex(v.secret).data(), derived);
    EXPECT_EQ(mpz_cmp(derived, s), 0) << k;
    mpz_clears(s, derived, nullptr);
  }
}

// The ladder against the plainest affine double-and-add, on GNU MP
// integers, for scalars at its edges (1, 2, powers of 2, n - 1, every bit
// set below n's top) and random ones, on every Weierstrass curve.
struct affine {
  mpz_t x, y;
  // When set, the point is the neutral element and x and y mean nothing.
  bool infinity;
};

// Coordinates must be reduced modulo p, as they are compared as plain integers. r may be the same
// object as p or q, or both, which is how the caller doubles.
void affine_add(const ec_curve *c, affine *r, const affine *p, const affine *q) {
  mpz_t m, a, l, t, x;
  mpz_inits(m, a, l, t, x, nullptr);
  mpz_set_str(m, c->p, 16);
  mpz_set_str(a, c->a, 16);
  if (p->infinity || q->infinity) {
    // Adding infinity gives the other operand. If both are infinite, s is q and the result is
    // infinite as well.
    const affine *s = p->infinity ? q : p;
    mpz_set(x, s->x);
    mpz_set(r->y, s->y);
    mpz_set(r->x, x);
    r->infinity = s->infinity;
  } else {
    mpz_add(t, p->y, q->y);
    // Equal x with y1 + y2 = 0 mod p means opposite points, whose sum is infinity. Sorting this
    // out first also keeps the denominators below from being 0 mod p, so the inverse exists.
    if (mpz_cmp(p->x, q->x) == 0 && mpz_divisible_p(t, m)) {
      r->infinity = true;
    } else {
      if (mpz_cmp(p->x, q->x) == 0) {  // l = (3 x^2 + a) / 2 y
        mpz_mul(l, p->x, p->x);
        mpz_mul_ui(l, l, 3);
        mpz_add(l, l, a);
        mpz_mul_ui(t, p->y, 2);
      } else {  // l = (y2 - y1) / (x2 - x1)
        mpz_sub(l, q->y, p->y);
        mpz_sub(t, q->x, p->x);
      }
      mpz_invert(t, t, m);
      mpz_mul(l, l, t);
      mpz_mod(l, l, m);
      // The new x stays in the temporary until the end, since r may be p and the old p->x and p->y
      // are still needed for the new y.
      mpz_mul(x, l, l);
      mpz_sub(x, x, p->x);
      mpz_sub(x, x, q->x);
      mpz_mod(x, x, m);
      // The new y is l (x1 - x3) - y1.
      mpz_sub(t, p->x, x);
      mpz_mul(t, t, l);
      mpz_sub(t, t, p->y);
      mpz_mod(r->y, t, m);
      mpz_set(r->x, x);
      r->infinity = false;
    }
  }
  mpz_clears(m, a, l, t, x, nullptr);
}

TEST(EcKeys, LadderAgainstAffineArithmetic) {
  gmp_randstate_t random;
  gmp_randinit_default(random);
  // A fixed seed gives the same scalars on each run, so a failure can be repeated.
  gmp_randseed_ui(random, 1);
  affine g, r;
  mpz_inits(g.x, g.y, r.x, r.y, nullptr);
  mpz_t n, k, x, y;
  mpz_inits(n, k, x, y, nullptr);
  // Counts on the Weierstrass curves having consecutive values in the enumeration, between these
  // two.
  for (int id = EC_NIST_P256; id <= EC_BRAINPOOL_P512R1; id++) {
    const ec_curve *c = orvik_ec_curve(static_cast<ec_curve_id>(id));
    mpz_set_str(n, c->n, 16);
    mpz_set_str(g.x, c->gx, 16);
    mpz_set_str(g.y, c->gy, 16);
    g.infinity = false;
    // ladder_bits is the bit length of n, so top is the index of its highest bit.
    unsigned top = c->ladder_bits - 1;
    // Nine chosen scalars and then five random ones, numbers 9 to 13.
    for (int which = 0; which < 14; which++) {
      switch (which) {
        case 0: mpz_set_ui(k, 1); break;
        case 1: mpz_set_ui(k, 2); break;
        case 2: mpz_set_ui(k, 3); break;
        case 3: mpz_set_ui(k, 0); mpz_setbit(k, 64); break;
        case 4: mpz_set_ui(k, 0); mpz_setbit(k, top - 1); break;
        // 2^top is still below n, which is a prime with that bit set and so larger than the power
        // itself.
        case 5: mpz_set_ui(k, 0); mpz_setbit(k, top); break;
        case 6: mpz_set_ui(k, 0); mpz_setbit(k, top); mpz_sub_ui(k, k, 1); break;
        case 7: mpz_sub_ui(k, n, 1); break;
        case 8: mpz_sub_ui(k, n, 2); break;
        default: mpz_urandomm(k, random, n); break;
      }
      // Into storage of the test's own: a string GNU MP allocates is never
      // freed here.
      std::vector<char> hex(mpz_sizeinbase(k, 16) + 2);
      SCOPED_TRACE(std::string(c->name) + " k = " + mpz_get_str(hex.data(), 16, k));
      r.infinity = true;
      // Runs from the highest set bit down to bit 0. For k = 3, binary 11, r goes from infinity to
      // G, then to 2G and 3G.
      for (size_t bit = mpz_sizeinbase(k, 2); bit-- > 0;) {
        affine_add(c, &r, &r, &r);
        if (mpz_tstbit(k, bit)) affine_add(c, &r, &r, &g);
      }
      ASSERT_TRUE(orvik_ec_mul_base(c, k, x, y));
      // An infinite r would have no coordinates to compare. No multiple k G with 0 < k < n is
      // infinite.
      ASSERT_FALSE(r.infinity);
      EXPECT_EQ(mpz_cmp(x, r.x), 0);
      EXPECT_EQ(mpz_cmp(y, r.y), 0);
    }
  }
  mpz_clears(n, k, x, y, g.x, g.y, r.x, r.y, nullptr);
  gmp_randclear(random);
}

// Points and keys refused, each with the check that refuses it.
TEST(EcKeys, Refusals) {
  const ec_curve *p256 = orvik_ec_curve(EC_NIST_P256);
  const ec_curve *p521 = orvik_ec_curve(EC_NIST_P521);
  const ec_curve *k256 = orvik_ec_curve(EC_SECP256K1);
  const ec_curve *ed25519 = orvik_ec_curve(EC_ED25519);
  const ec_curve *ed448 = orvik_ec_curve(EC_ED448);
  const bytes q = from_hex(openssl_pairs[0].q);
  const bytes d = from_hex(openssl_pairs[0].d);
  const bytes other_q = from_hex(openssl_pairs[1].q);
  const size_t L = p256->field_bytes;
  // For P-256, x is bytes 1 to 32 of q and y is bytes 33 to 64.
  const bytes x(q.begin() + 1, q.begin() + 1 + static_cast<long>(L));
  const bytes y(q.begin() + 1 + static_cast<long>(L), q.end());

  mpz_t p, t, u;
  mpz_inits(p, t, u, nullptr);
  // An x of P-256 with no y: x^3 + a x + b is no square.
  mpz_set_str(p, p256->p, 16);
  mpz_set_ui(t, 0);
  for (;; mpz_add_ui(t, t, 1)) {
    mpz_t a, b;
    mpz_init_set_str(a, p256->a, 16);
    mpz_init_set_str(b, p256->b, 16);
    mpz_powm_ui(u, t, 3, p);
    mpz_addmul(u, a, t);
    mpz_add(u, u, b);
    mpz_mod(u, u, p);
    mpz_clears(a, b, nullptr);
    // -1 stands for a non-residue. About half of all x give one, so the search is short.
    if (mpz_legendre(u, p) == -1) break;
  }
  const bytes no_root_x = be(t, L);
  const bytes p_bytes = be(p, L);
  // An Ed25519 y with no x: (y^2 - 1)/(d y^2 + 1) is no square.
  mpz_set_str(p, ed25519->p, 16);
  // Starts at 2 because y = 0 and y = 1 do have an x: they are the point of order 4 and the
  // neutral element used further down.
  mpz_set_ui(t, 2);
  for (;; mpz_add_ui(t, t, 1)) {
    mpz_t dd, v;
    mpz_init_set_str(dd, ed25519->d, 16);
    mpz_init(v);
    mpz_mul(u, t, t);
    mpz_mul(v, u, dd);
    mpz_add_ui(v, v, 1);
    mpz_sub_ui(u, u, 1);
    // u v is (u / v) v^2, and a square factor doesn't change whether the number is a square, so no
    // inverse is needed.
    mpz_mul(u, u, v);  // a square exactly when u/v is
    mpz_mod(u, u, p);
    mpz_clears(dd, v, nullptr);
    if (mpz_legendre(u, p) == -1) break;
  }
  const bytes ed25519_no_root = le(t, 32);
  const bytes ed25519_p = le(p, 32);
  // p - 1 is -1 modulo p, the y of the point (0, -1).
  mpz_sub_ui(t, p, 1);
  const bytes ed25519_minus_one = le(t, 32);  // (0, -1), of order 2
  mpz_set_str(p, ed448->p, 16);
  // Ed448 encodings have 57 bytes although y needs 56; the last one carries the sign bit of x.
  const bytes ed448_p = le(p, 57);
  mpz_sub_ui(t, p, 1);
  const bytes ed448_minus_one = le(t, 57);
  mpz_set_str(t, p256->n, 16);
  const bytes n = be(t, 32);
  mpz_add_ui(t, t, 1);
  const bytes n_plus_1 = be(t, 32);
  mpz_clears(p, t, u, nullptr);

  // Takes its argument by value, so the encoding without the sign stays usable for a case of its
  // own.
  auto with_sign = [](bytes b) {
    b.back() |= 0x80;
    return b;
  };
  bytes ed25519_one(32), ed448_one(57);
  // y = 1 in little-endian order, which with x = 0 is the neutral element.
  ed25519_one[0] = ed448_one[0] = 1;
  bytes ed448_top(57);  // y with a bit of the last byte other than the sign
  ed448_top[56] = 0x01;
  // An x has at most the two values y and p - y. Flipping y's lowest bit, here 88 to 89, gives
  // neither.
  bytes q_off = q;
  q_off.back() ^= 1;
  // With the other parity the encoding is still a valid point, -Q, so it has to be refused as a
  // mismatch and not as a bad point.
  bytes q_wrong_parity = compress(q);
  q_wrong_parity[0] ^= 1;
  const bytes ed25519_secret = from_hex(rfc8032_vectors[0].secret);
  const bytes ed25519_other = from_hex(rfc8032_vectors[1].pub);

  // PUBLIC reads `key` as a point and PRIVATE reads it as a private key, both expecting refusal.
  // PAIR loads `key` as a valid private key and then expects `given` to be refused as its public
  // key.
  enum kind { PUBLIC, PRIVATE, PAIR };
  struct Case {
    const char *what;
    kind k;
    const ec_curve *curve;
    bytes key;    // the point, or the private key
    bytes given;  // a PAIR's public key
    // Where an input has several defects the table fixes which one is reported. 00 with
    // coordinates is a bad form and not a bad length, and y = p with the sign bit set is out of
    // range before the sign is looked at.
    ec_key_status status;
  } cases[] = {
      {"point off the curve", PUBLIC, p256, q_off, {}, EC_KEY_NOT_ON_CURVE},
      {"point at infinity", PUBLIC, p256, {0x00}, {}, EC_KEY_INFINITY},
      {"00 and coordinates", PUBLIC, p256, bytes{0x00} + x + y, {}, EC_KEY_BAD_FORM},
      {"hybrid 06", PUBLIC, p256, bytes{0x06} + x + y, {}, EC_KEY_BAD_FORM},
      {"hybrid 07", PUBLIC, p256, bytes{0x07} + x + y, {}, EC_KEY_BAD_FORM},
      {"05", PUBLIC, p256, bytes{0x05} + x, {}, EC_KEY_BAD_FORM},
      {"empty", PUBLIC, p256, {}, {}, EC_KEY_BAD_LENGTH},
      {"04 and x alone", PUBLIC, p256, bytes{0x04} + x, {}, EC_KEY_BAD_LENGTH},
      {"04, a byte short", PUBLIC, p256, bytes(q.begin(), q.end() - 1), {}, EC_KEY_BAD_LENGTH},
      {"04, a byte over", PUBLIC, p256, q + bytes{0}, {}, EC_KEY_BAD_LENGTH},
      {"02 and x and y", PUBLIC, p256, bytes{0x02} + x + y, {}, EC_KEY_BAD_LENGTH},
      {"P-256 point as P-521's", PUBLIC, p521, q, {}, EC_KEY_BAD_LENGTH},
      {"compressed x without a root", PUBLIC, p256, bytes{0x02} + no_root_x, {},
       EC_KEY_NO_SQUARE_ROOT},
      {"compressed x = p", PUBLIC, p256, bytes{0x03} + p_bytes, {}, EC_KEY_COORDINATE_RANGE},
      {"x = p", PUBLIC, p256, bytes{0x04} + p_bytes + y, {}, EC_KEY_COORDINATE_RANGE},
      {"y = p", PUBLIC, p256, bytes{0x04} + x + p_bytes, {}, EC_KEY_COORDINATE_RANGE},
      {"P-256 point on secp256k1", PUBLIC, k256, q, {}, EC_KEY_NOT_ON_CURVE},
      {"Ed25519 y = p", PUBLIC, ed25519, ed25519_p, {}, EC_KEY_COORDINATE_RANGE},
      {"Ed25519 y = p, sign 1", PUBLIC, ed25519, with_sign(ed25519_p), {},
       EC_KEY_COORDINATE_RANGE},
      {"Ed25519 y without x", PUBLIC, ed25519, ed25519_no_root, {}, EC_KEY_NO_SQUARE_ROOT},
      {"Ed25519 x = 0, sign 1", PUBLIC, ed25519, with_sign(ed25519_one), {}, EC_KEY_BAD_SIGN},
      {"Ed25519 neutral element", PUBLIC, ed25519, ed25519_one, {}, EC_KEY_INFINITY},
      {"Ed25519 (0, -1), order 2", PUBLIC, ed25519, ed25519_minus_one, {}, EC_KEY_SMALL_ORDER},
      {"Ed25519 y = 0, order 4", PUBLIC, ed25519, bytes(32), {}, EC_KEY_SMALL_ORDER},
      {"Ed25519 point of order 8", PUBLIC, ed25519,
       from_hex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"), {},
       EC_KEY_SMALL_ORDER},
      {"Ed25519 31 bytes", PUBLIC, ed25519, bytes(31, 1), {}, EC_KEY_BAD_LENGTH},
      {"Ed25519 33 bytes", PUBLIC, ed25519, ed25519_one + bytes{0}, {}, EC_KEY_BAD_LENGTH},
      {"Ed448 y = p", PUBLIC, ed448, ed448_p, {}, EC_KEY_COORDINATE_RANGE},
      {"Ed448 y over 448 bits", PUBLIC, ed448, ed448_top, {}, EC_KEY_COORDINATE_RANGE},
      {"Ed448 x = 0, sign 1", PUBLIC, ed448, with_sign(ed448_one), {}, EC_KEY_BAD_SIGN},
      {"Ed448 neutral element", PUBLIC, ed448, ed448_one, {}, EC_KEY_INFINITY},
      {"Ed448 (0, -1), order 2", PUBLIC, ed448, ed448_minus_one, {}, EC_KEY_SMALL_ORDER},
      {"Ed448 56 bytes", PUBLIC, ed448, bytes(56, 1), {}, EC_KEY_BAD_LENGTH},
      {"d = 0", PRIVATE, p256, bytes(32), {}, EC_KEY_PRIVATE_RANGE},
      {"d = n", PRIVATE, p256, n, {}, EC_KEY_PRIVATE_RANGE},
      {"d = n + 1", PRIVATE, p256, n_plus_1, {}, EC_KEY_PRIVATE_RANGE},
      {"d of 33 bytes", PRIVATE, p256, bytes{0} + d, {}, EC_KEY_BAD_LENGTH},
      {"d empty", PRIVATE, p256, {}, {}, EC_KEY_BAD_LENGTH},
      {"Ed25519 key of 31 bytes", PRIVATE, ed25519, bytes(31, 7), {}, EC_KEY_BAD_LENGTH},
      {"Ed25519 key of 33 bytes", PRIVATE, ed25519, bytes(33, 7), {}, EC_KEY_BAD_LENGTH},
      {"Ed448 key of 56 bytes", PRIVATE, ed448, bytes(56, 7), {}, EC_KEY_BAD_LENGTH},
      {"Ed448 key of 58 bytes", PRIVATE, ed448, bytes(58, 7), {}, EC_KEY_BAD_LENGTH},
      {"another key's Q", PAIR, p256, d, other_q, EC_KEY_MISMATCH},
      {"-Q, compressed", PAIR, p256, d, q_wrong_parity, EC_KEY_MISMATCH},
      {"Q off the curve", PAIR, p256, d, q_off, EC_KEY_NOT_ON_CURVE},
      {"Q at infinity", PAIR, p256, d, {0x00}, EC_KEY_INFINITY},
      {"Q hybrid", PAIR, p256, d, bytes{static_cast<uint8_t>(0x06 | (q.back() & 1))} + x + y, EC_KEY_BAD_FORM},
      {"another Ed25519 key", PAIR, ed25519, ed25519_secret, ed25519_other, EC_KEY_MISMATCH},
      {"Ed25519 key, neutral element", PAIR, ed25519, ed25519_secret, ed25519_one,
       EC_KEY_INFINITY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    records r;
    if (c.k == PUBLIC) {
      EXPECT_EQ(r.set_public(c.curve, c.key), c.status);
      // A refused key must leave the record without a curve, so that it can't pass for a loaded
      // one.
      EXPECT_EQ(r.pub.curve, nullptr);
    } else if (c.k == PRIVATE) {
      EXPECT_EQ(r.set_private(c.curve, c.key), c.status);
      EXPECT_EQ(r.pub.curve, nullptr);
      EXPECT_EQ(r.priv.curve, nullptr);
    } else {
      // The private key has to load here, so that the status below comes from the public key
      // alone.
      ASSERT_EQ(r.set_private(c.curve, c.key), EC_KEY_VALID);
      EXPECT_EQ(r.matches(c.given), c.status);
    }
  }
}

std::string str(const orvik_buffer &b) {
  return std::string(reinterpret_cast<const char *>(b.contents), b.size);
}

std::string chars(const bytes &b) { return std::string(b.begin(), b.end()); }

// A canonical string.
std::string canonical(const std::string &s) { return std::to_string(s.size()) + ":" + s; }

// The writer's output, built here from the key's values: Q whole, a
// Weierstrass d in its shortest two's complement, an Edwards key as given.
TEST(EcKeyWriter, ByteForByte) {
  struct Case {
    const ec_curve *curve;
    bytes d, q;
  } cases[] = {
      {orvik_ec_curve(EC_NIST_P256), from_hex(openssl_pairs[0].d), from_hex(openssl_pairs[0].q)},
      {orvik_ec_curve(EC_NIST_P521), from_hex(openssl_pairs[4].d), from_hex(openssl_pairs[4].q)},
      {orvik_ec_curve(EC_ED25519), from_hex(rfc8032_vectors[0].secret),
       from_hex(rfc8032_vectors[0].pub)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.curve->name);
    records key;
    ASSERT_EQ(key.set_private(c.curve, c.d), EC_KEY_VALID);
    bool edwards = c.curve->form == EC_EDWARDS;
    std::string number = chars(c.d);
    if (!edwards) {
      // Strips the leading zeros of the fixed-width d. A valid d isn't zero, so at least one byte
      // remains.
      number.erase(0, number.find_first_not_of('\0'));
      // A set top bit would make the number negative in two's complement. The P-256 d starts with
      // eb and gets a 00 in front, 33 bytes in all; the P-521 d starts with 01 and stays as it is.
      if (static_cast<uint8_t>(number[0]) & 0x80) number.insert(0, 1, '\0');
    }
    // The part that the private and the public expression share. Each string has its length in
    // front, as in (5:curve10:NIST P-256), and the flags appear for Edwards curves alone.
    std::string body = "(" + canonical("curve") + canonical(c.curve->name) + ")" +
                       (edwards ? "(5:flags5:eddsa)" : "") + "(1:q" + canonical(chars(c.q)) + ")";
    orvik_buffer b;
    orvik_buffer_init(&b);
    EXPECT_EQ(orvik_ecc_keypair_to_sexp(&b, nullptr, &key.pub, &key.priv), 1);
    EXPECT_EQ(str(b), "(11:private-key(3:ecc" + body + "(1:d" + canonical(number) + ")))");
    // The writer adds to what the buffer holds, so the private expression has to go before the
    // public one is compared.
    orvik_buffer_reset(&b);
    // Without a private key the same call writes the public expression, which has no d.
    EXPECT_EQ(orvik_ecc_keypair_to_sexp(&b, nullptr, &key.pub, nullptr), 1);
    EXPECT_EQ(str(b), "(10:public-key(3:ecc" + body + "))");
    orvik_buffer_clear(&b);
  }
}

// A reallocation function that refuses to grow past a fixed size.
void *limited_realloc(void *ctx, void *block, size_t length) {
  // ctx is the address of the test's own limit, which must therefore live as long as the buffer
  // does.
  if (length > *static_cast<size_t *>(ctx)) return nullptr;
  return orvik_realloc(nullptr, block, length);
}

// With room for k bytes short of its output the writer fails and leaves
// the buffer's size as it was.
TEST(EcKeyWriter, FailureLeavesBufferAsItWas) {
  records key;
  ASSERT_EQ(key.set_private(orvik_ec_curve(EC_ED25519), from_hex(rfc8032_vectors[0].secret)),
            EC_KEY_VALID);
  orvik_buffer whole;
  orvik_buffer_init(&whole);
  ASSERT_EQ(orvik_ecc_keypair_to_sexp(&whole, nullptr, &key.pub, &key.priv), 1);
  // A first run with room to spare measures the output, 137 bytes for this key.
  size_t length = whole.size;
  orvik_buffer_clear(&whole);
  // Each value of room is at least one byte too small, so the writer runs out at every possible
  // point of its output.
  for (size_t room = 0; room < length; room++) {
    // Larger than the output, so that limit - room can't go below zero: the sizes run from 256
    // down to 120.
    size_t limit = 256;
    orvik_buffer b;
    orvik_buffer_init_realloc(&b, &limit, limited_realloc);
    // Takes the whole allowance at once. Any further growth then asks for more than the limit and
    // is refused.
    ASSERT_TRUE(orvik_buffer_grow(&b, limit));
    // Makes all but `room` bytes count as used. Their contents are left unset, as the test looks
    // at the size alone.
    b.size = limit - room;
    EXPECT_EQ(orvik_ecc_keypair_to_sexp(&b, nullptr, &key.pub, &key.priv), 0) << room;
    // Whatever was written before the space ran out must no longer count.
    EXPECT_EQ(b.size, limit - room);
    orvik_buffer_clear(&b);
  }
}

}  // namespace
