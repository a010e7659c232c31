// SPDX-License-Identifier: MIT
// The curve parameters; contracts in ec_curve.hpp. Weierstrass curves from
// SEC 2 version 2 (sections 2.4.1, 2.4.2, 2.5.1, 2.6.1; the NIST curves are
// also FIPS 186-4's) and RFC 5639 (section 3.4, 3.6, 3.7); Edwards curves
// from RFC 8032 (sections 5.1 and 5.2).
#include "ec_curve.hpp"

#include <array>
#include <cstring>

namespace {

// Keeps the parameters of the named curves in one constant table and hands out pointers into it,
// either by id or by object identifier. The identifier arrays come first because each table entry
// stores the address and length of one of them. A helper fills the fields that the Weierstrass
// curves derive alike, while the two Edwards entries spell out every field. All of it is built at
// compile time with static storage, so a returned pointer stays valid for the whole program, needs
// no release and can be shared between threads.
constexpr std::array<uint8_t, 8> oid_p256{0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
// This identifier and the next two have the same length and differ only in their last byte, so the
// length alone can't tell these curves apart.
constexpr std::array<uint8_t, 5> oid_p384{0x2b, 0x81, 0x04, 0x00, 0x22};
constexpr std::array<uint8_t, 5> oid_p521{0x2b, 0x81, 0x04, 0x00, 0x23};
constexpr std::array<uint8_t, 5> oid_secp256k1{0x2b, 0x81, 0x04, 0x00, 0x0a};
// The three brainpool identifiers share their first eight bytes; the ninth alone selects the
// curve.
constexpr std::array<uint8_t, 9> oid_brainpool_p256r1{0x2b, 0x24, 0x03, 0x03, 0x02,
                                                      0x08, 0x01, 0x01, 0x07};
constexpr std::array<uint8_t, 9> oid_brainpool_p384r1{0x2b, 0x24, 0x03, 0x03, 0x02,
                                                      0x08, 0x01, 0x01, 0x0b};
constexpr std::array<uint8_t, 9> oid_brainpool_p512r1{0x2b, 0x24, 0x03, 0x03, 0x02,
                                                      0x08, 0x01, 0x01, 0x0d};
constexpr std::array<uint8_t, 3> oid_ed25519{0x2b, 0x65, 0x70};
constexpr std::array<uint8_t, 3> oid_ed448{0x2b, 0x65, 0x71};

// Takes the length from the array's type, 8 for oid_p256 and 3 for oid_ed25519, so no entry
// repeats it by hand. The declared size must equal the number of bytes written: a size too large
// would compile, pad the array with zeros and count them in the length.
template <size_t N>
constexpr uint32_t oid_length(const std::array<uint8_t, N> &) {
  return N;
}

// Rounds up to whole octets: 521 bits give 528 / 8 = 66, where a plain division would give 65 and
// lose the top bit. 256 bits give exactly 32.
constexpr unsigned bytes_of(unsigned bits) { return (bits + 7) / 8; }

// A Weierstrass curve of cofactor 1, n of as many bits as p.
constexpr ec_curve weierstrass(const char *name, unsigned bits, const char *p, const char *a,
                               const char *b, const char *gx, const char *gy, const char *n,
                               uint32_t oid_length, const uint8_t *oid) {
  // The values are positional and must follow the member order of ec_curve; several neighbours
  // share a type, so a swap would still compile. The one bit count serves as both field_bits and
  // ladder_bits, and its octets as both field_bytes and order_bytes, which holds only while n is
  // as long as p. A curve with a longer n would get a ladder that skips the top bits of its
  // scalars.
  return ec_curve{name, EC_WEIERSTRASS, bits, bytes_of(bits), bytes_of(bits), 0, bits, 1, 0,
                  p,    a,              b,    nullptr,        gx,             gy, n, oid_length,
                  oid};
}

// The rows must stand in the order of ec_curve_id, since the id is the index. A missing last row
// would still compile and leave a zeroed entry, whose form 0 reads as EC_WEIERSTRASS. In the
// Edwards rows the sizes differ by purpose: Ed448 has 56 octets for p but 57 for an encoded point,
// because its 448-bit y fills 56 octets and the sign of x needs one more, while Ed25519's 255-bit
// y leaves the top bit of octet 32 free.
constexpr std::array<ec_curve, EC_CURVE_COUNT> curves{
    weierstrass("NIST P-256", 256,
                "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff",
                "ffffffff00000001000000000000000000000000fffffffffffffffffffffffc",
                "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b",
                "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296",
                "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5",
                "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551",
                oid_length(oid_p256), oid_p256.data()),
    weierstrass("NIST P-384", 384,
                "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffe"
                "ffffffff0000000000000000ffffffff",
                "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffe"
                "ffffffff0000000000000000fffffffc",
                "b3312fa7e23ee7e4988e056be3f82d19181d9c6efe8141120314088f5013875a"
                "c656398d8a2ed19d2a85c8edd3ec2aef",
                "aa87ca22be8b05378eb1c71ef320ad746e1d3b628ba79b9859f741e082542a38"
                "5502f25dbf55296c3a545e3872760ab7",
                "3617de4a96262c6f5d9e98bf9292dc29f8f41dbd289a147ce9da3113b5f0b8c0"
                "0a60b1ce1d7e819d7a431d7c90ea0e5f",
                "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf"
                "581a0db248b0a77aecec196accc52973",
                oid_length(oid_p384), oid_p384.data()),
    weierstrass("NIST P-521", 521,
                "1ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
                "1ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffc",
                "051953eb9618e1c9a1f929a21a0b68540eea2da725b99b315f3b8b489918ef109"
                "e156193951ec7e937b1652c0bd3bb1bf073573df883d2c34f1ef451fd46b503f00",
                "0c6858e06b70404e9cd9e3ecb662395b4429c648139053fb521f828af606b4d3d"
                "baa14b5e77efe75928fe1dc127a2ffa8de3348b3c1856a429bf97e7e31c2e5bd66",
                "11839296a789a3bc0045c8a5fb42c7d1bd998f54449579b446817afbd17273e66"
                "2c97ee72995ef42640c550b9013fad0761353c7086a272c24088be94769fd16650",
                "1ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                "fa51868783bf2f966b7fcc0148f709a5d03bb5c9b8899c47aebb6fb71e91386409",
                oid_length(oid_p521), oid_p521.data()),
    weierstrass("secp256k1", 256,
                "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f", "0", "7",
                "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798",
                "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8",
                "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141",
                oid_length(oid_secp256k1), oid_secp256k1.data()),
    weierstrass("brainpoolP256r1", 256,
                "a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377",
                "7d5a0975fc2c3057eef67530417affe7fb8055c126dc5c6ce94a4b44f330b5d9",
                "26dc5c6ce94a4b44f330b5d9bbd77cbf958416295cf7e1ce6bccdc18ff8c07b6",
                "8bd2aeb9cb7e57cb2c4b482ffc81b7afb9de27e1e3bd23c23a4453bd9ace3262",
                "547ef835c3dac4fd97f8461a14611dc9c27745132ded8e545c1d54c72f046997",
                "a9fb57dba1eea9bc3e660a909d838d718c397aa3b561a6f7901e0e82974856a7",
                oid_length(oid_brainpool_p256r1), oid_brainpool_p256r1.data()),
    weierstrass("brainpoolP384r1", 384,
                "8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b412b1da197fb71123"
                "acd3a729901d1a71874700133107ec53",
                "7bc382c63d8c150c3c72080ace05afa0c2bea28e4fb22787139165efba91f90f"
                "8aa5814a503ad4eb04a8c7dd22ce2826",
                "04a8c7dd22ce28268b39b55416f0447c2fb77de107dcd2a62e880ea53eeb62d5"
                "7cb4390295dbc9943ab78696fa504c11",
                "1d1c64f068cf45ffa2a63a81b7c13f6b8847a3e77ef14fe3db7fcafe0cbd10e8"
                "e826e03436d646aaef87b2e247d4af1e",
                "8abe1d7520f9c2a45cb1eb8e95cfd55262b70b29feec5864e19c054ff9912928"
                "0e4646217791811142820341263c5315",
                "8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b31f166e6cac0425a7"
                "cf3ab6af6b7fc3103b883202e9046565",
                oid_length(oid_brainpool_p384r1), oid_brainpool_p384r1.data()),
    weierstrass("brainpoolP512r1", 512,
                "aadd9db8dbe9c48b3fd4e6ae33c9fc07cb308db3b3c9d20ed6639cca70330871"
                "7d4d9b009bc66842aecda12ae6a380e62881ff2f2d82c68528aa6056583a48f3",
                "7830a3318b603b89e2327145ac234cc594cbdd8d3df91610a83441caea9863bc"
                "2ded5d5aa8253aa10a2ef1c98b9ac8b57f1117a72bf2c7b9e7c1ac4d77fc94ca",
                "3df91610a83441caea9863bc2ded5d5aa8253aa10a2ef1c98b9ac8b57f1117a7"
                "2bf2c7b9e7c1ac4d77fc94cadc083e67984050b75ebae5dd2809bd638016f723",
                "81aee4bdd82ed9645a21322e9c4c6a9385ed9f70b5d916c1b43b62eef4d0098e"
                "ff3b1f78e2d0d48d50d1687b93b97d5f7c6d5047406a5e688b352209bcb9f822",
                "7dde385d566332ecc0eabfa9cf7822fdf209f70024a57b1aa000c55b881f8111"
                "b2dcde494a5f485e5bca4bd88a2763aed1ca2b2fa8f0540678cd1e0f3ad80892",
                "aadd9db8dbe9c48b3fd4e6ae33c9fc07cb308db3b3c9d20ed6639cca70330870"
                "553e5c414ca92619418661197fac10471db1d381085ddaddb58796829ca90069",
                oid_length(oid_brainpool_p512r1), oid_brainpool_p512r1.data()),
    // p = 2^255 - 19, d = -121665/121666; the clamped scalar has bit 254
    // set and none above it.
    ec_curve{"Ed25519", EC_EDWARDS, 255, 32, 32, 32, 255, 8, -1,
             "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed", nullptr,
             nullptr,
             "52036cee2b6ffe738cc740797779e89800700a4d4141d8ab75eb4dca135978a3",
             "216936d3cd6e53fec0a4e231fdd6dc5c692cc7609525a7b2c9562d608f25d51a",
             "6666666666666666666666666666666666666666666666666666666666666658",
             "1000000000000000000000000000000014def9dea2f79cd65812631a5cf5d3ed",
             oid_length(oid_ed25519), oid_ed25519.data()},
    // p = 2^448 - 2^224 - 1, d = -39081; the clamped scalar has bit 447 set
    // and none above it.
    ec_curve{"Ed448", EC_EDWARDS, 448, 56, 56, 57, 448, 4, 1,
             "fffffffffffffffffffffffffffffffffffffffffffffffffffffffe"
             "ffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
             nullptr, nullptr,
             "fffffffffffffffffffffffffffffffffffffffffffffffffffffffe"
             "ffffffffffffffffffffffffffffffffffffffffffffffffffff6756",
             "4f1970c66bed0ded221d15a622bf36da9e146570470f1767ea6de324a3d3a464"
             "12ae1af72ab66511433b80e18b00938e2626a82bc70cc05e",
             "693f46716eb6bc248876203756c9c7624bea73736ca3984087789c1e05a0c2d7"
             "3ad3ff1ce67c39c4fdbd132c4ed7c8ad9808795bf230fa14",
             "3fffffffffffffffffffffffffffffffffffffffffffffffffffffff7cca23e9"
             "c44edb49aed63690216cc2728dc58f552378c292ab5844f3",
             oid_length(oid_ed448), oid_ed448.data()},
};

// Ties the header's constant to the table and also fails if the P-521 row moves away from its id.
// It looks at this row only, so adding a curve with a larger field means changing both the
// constant and this check.
static_assert(curves[EC_NIST_P521].field_bytes == EC_MAX_FIELD_BYTES);
// orvik_eddsa_scalar sizes its hash buffer as twice this constant, 114 bytes, and fills all of it
// for Ed448; a smaller constant would let that output run past the buffer.
static_assert(curves[EC_ED448].eddsa_bytes == EC_MAX_EDDSA_BYTES);

}  // namespace

// The id is used as an index with no range check, so it must be below EC_CURVE_COUNT, which is
// itself not a curve.
const ec_curve *orvik_ec_curve(ec_curve_id id) { return &curves[id]; }

// Scans the table in order and needs form, length and bytes all to agree. Ed25519's three bytes
// looked up with EC_WEIERSTRASS therefore give null. A length of 0 matches no row, and then oid
// isn't read.
const ec_curve *orvik_ec_curve_from_oid(ec_curve_form form, uint32_t length, const uint8_t *oid) {
  // The loop variable has to be a reference, as its address is returned and a copy would be gone
  // by then. The length is compared before the bytes, so memcmp never reads past either
  // identifier. For secp256k1's five bytes, P-256 drops out by length, P-384 and P-521 by the last
  // byte, and the fourth row matches.
  for (const ec_curve &c : curves)
    if (c.form == form && c.oid_length == length && std::memcmp(c.oid, oid, length) == 0)
      return &c;
  // Null stands both for an unknown identifier and for a known one asked for under the other form;
  // the caller can't tell which it was.
  return nullptr;
}
