// SPDX-License-Identifier: MIT
// The list of hash algorithms the library offers; see hash.hpp.
#include "hash.hpp"

const orvik_hash *const orvik_hashes[] = {
    &orvik_md5,        &orvik_sha1,       &orvik_sha224,   &orvik_sha256,   &orvik_sha384,   &orvik_sha512,
    &orvik_sha512_224, &orvik_sha512_256, &orvik_blake2b,  &orvik_blake2s,  &orvik_sha3_224, &orvik_sha3_256,
    &orvik_sha3_384,   &orvik_sha3_512,   &orvik_shake128, &orvik_shake256, nullptr,
};
