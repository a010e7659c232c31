// SPDX-License-Identifier: MIT
// The elliptic-curve key checks, curve by curve: one scalar multiplication
// of the base point alone (the fixed-step ladder, with its set-up and the
// conversion to affine coordinates), the whole check and writing of a
// private key, with its public key given (Weierstrass: d G derived and
// compared) or derived (Edwards: the hash, d G and the encoding), the
// decompression of a point and the check of an uncompressed one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tarsel/ec_key.hpp"
#include "tarsel/sexp_key.hpp"

namespace {

// A scalar below n: random bytes, the top byte cleared.
void random_scalar(const ec_curve *curve, mpz_ptr k) {
  std::mt19937 gen(1);
  std::vector<uint8_t> b(curve->order_bytes);
  for (auto &x : b) x = static_cast<uint8_t>(gen());
  b[0] = 0;
  mpz_import(k, b.size(), 1, 1, 0, 0, b.data());
}

void scalar_mul(benchmark::State &state, ec_curve_id id) {
  const ec_curve *curve = orvik_ec_curve(id);
  mpz_t k, x, y;
  mpz_inits(k, x, y, nullptr);
  std::vector<uint8_t> encoding(EC_MAX_POINT_BYTES);
  // The ladder's steps are fixed: any scalar of the curve times the same.
  random_scalar(curve, k);
  if (curve->form == EC_WEIERSTRASS) {
    for (auto _ : state) benchmark::DoNotOptimize(orvik_ec_mul_base(curve, k, x, y));
  } else {
    for (auto _ : state) {
      orvik_eddsa_mul_base(curve, k, encoding.data());
      benchmark::DoNotOptimize(encoding.data());
    }
  }
  mpz_clears(k, x, y, nullptr);
}

// The private key's bytes and its public key, uncompressed and compressed.
struct key_pair {
  std::vector<uint8_t> d, q, compressed;
  bool ok;
};

key_pair make_pair(const ec_curve *curve) {
  key_pair kp;
  mpz_t k;
  mpz_init(k);
  random_scalar(curve, k);
  if (curve->form == EC_WEIERSTRASS) {
    kp.d.resize(curve->order_bytes);
    mpz_export(kp.d.data() + 1, nullptr, 1, 1, 0, 0, k);
  } else {
    kp.d.assign(curve->eddsa_bytes, 0x5a);
  }
  mpz_clear(k);
  ec_public_key pub;
  ec_private_key priv;
  orvik_ec_public_key_init(&pub);
  orvik_ec_private_key_init(&priv);
  kp.ok = orvik_ec_keypair_from_private(&pub, &priv, curve, kp.d.size(), kp.d.data()) ==
          EC_KEY_VALID;
  kp.q.assign(pub.q, pub.q + pub.length);
  if (curve->form == EC_WEIERSTRASS) {
    kp.compressed.assign(pub.q, pub.q + 1 + curve->field_bytes);
    kp.compressed[0] = static_cast<uint8_t>(0x02 | (pub.q[pub.length - 1] & 1));
  }
  orvik_ec_public_key_clear(&pub);
  orvik_ec_private_key_clear(&priv);
  return kp;
}

// What the conversion of a private key costs in tarsel: d checked, Q
// derived, for a Weierstrass key the Q it holds compared with it (as in
// the keys openssl writes), and the key's S-expression written. An
// Edwards key is taken as PKCS #8 version 1 holds it, without its Q.
void private_key(benchmark::State &state, ec_curve_id id) {
  const ec_curve *curve = orvik_ec_curve(id);
  key_pair kp = make_pair(curve);
  if (!kp.ok) {
    state.SkipWithError("no public key for this curve in this build");
    return;
  }
  orvik_buffer buffer;
  orvik_buffer_init(&buffer);
  for (auto _ : state) {
    ec_public_key pub;
    ec_private_key priv;
    orvik_ec_public_key_init(&pub);
    orvik_ec_private_key_init(&priv);
    ec_key_status s = orvik_ec_keypair_from_private(&pub, &priv, curve, kp.d.size(), kp.d.data());
    if (s == EC_KEY_VALID && curve->form == EC_WEIERSTRASS)
      s = orvik_ec_public_key_matches(&pub, kp.q.size(), kp.q.data());
    orvik_buffer_reset(&buffer);
    if (s == EC_KEY_VALID) orvik_ecc_keypair_to_sexp(&buffer, nullptr, &pub, &priv);
    benchmark::DoNotOptimize(buffer.size);
    orvik_ec_public_key_clear(&pub);
    orvik_ec_private_key_clear(&priv);
  }
  orvik_buffer_clear_wiping(&buffer);
}

// The public key read alone, in the given encoding.
void public_key(benchmark::State &state, ec_curve_id id, bool compressed) {
  const ec_curve *curve = orvik_ec_curve(id);
  key_pair kp = make_pair(curve);
  const std::vector<uint8_t> &q = compressed ? kp.compressed : kp.q;
  if (!kp.ok) {
    state.SkipWithError("no public key for this curve in this build");
    return;
  }
  for (auto _ : state) {
    ec_public_key pub;
    orvik_ec_public_key_init(&pub);
    benchmark::DoNotOptimize(orvik_ec_public_key_from_bytes(&pub, curve, q.size(), q.data()));
    orvik_ec_public_key_clear(&pub);
  }
}

#define EC_BENCH(id)                                 \
  BENCHMARK_CAPTURE(scalar_mul, id, id);             \
  BENCHMARK_CAPTURE(private_key, id, id);            \
  BENCHMARK_CAPTURE(public_key, id, id, false)

EC_BENCH(EC_NIST_P256);
EC_BENCH(EC_NIST_P384);
EC_BENCH(EC_NIST_P521);
EC_BENCH(EC_SECP256K1);
EC_BENCH(EC_BRAINPOOL_P256R1);
EC_BENCH(EC_BRAINPOOL_P384R1);
EC_BENCH(EC_BRAINPOOL_P512R1);
EC_BENCH(EC_ED25519);
EC_BENCH(EC_ED448);

// Decompression: one power modulo p.
BENCHMARK_CAPTURE(public_key, EC_NIST_P256_compressed, EC_NIST_P256, true);
BENCHMARK_CAPTURE(public_key, EC_NIST_P384_compressed, EC_NIST_P384, true);
BENCHMARK_CAPTURE(public_key, EC_NIST_P521_compressed, EC_NIST_P521, true);
BENCHMARK_CAPTURE(public_key, EC_SECP256K1_compressed, EC_SECP256K1, true);
BENCHMARK_CAPTURE(public_key, EC_BRAINPOOL_P512R1_compressed, EC_BRAINPOOL_P512R1, true);

}  // namespace
