// SPDX-License-Identifier: MIT
// An algorithm's descriptor (hash.hpp) made from its typed functions, so
// that every hash of the library states the same table in one line: the
// context size is that of the functions' context type.
#ifndef ORVIK_HASH_DESCRIPTOR_HPP
#define ORVIK_HASH_DESCRIPTOR_HPP

#include "hash.hpp"
#include "thunk.hpp"

template <auto Init, auto Update, auto Digest>
constexpr orvik_hash orvik_hash_descriptor(const char *name, unsigned digest_size, unsigned block_size) {
  return {name,
          sizeof(typename orvik_thunk<Init>::context),
          digest_size,
          block_size,
          orvik_thunk<Init>::call,
          orvik_thunk<Update>::call,
          orvik_thunk<Digest>::call};
}

#endif
