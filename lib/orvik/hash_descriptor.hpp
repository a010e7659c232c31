// SPDX-License-Identifier: MIT
// An algorithm's descriptor (hash.hpp) made from its typed functions, so
// that every hash of the library states the same table in one line: the
// context size is that of the functions' context type. An algorithm whose
// digest of each length is its own function names its init_length last;
// the others leave it out, and their descriptors have none.
#ifndef ORVIK_HASH_DESCRIPTOR_HPP
#define ORVIK_HASH_DESCRIPTOR_HPP

#include <cstddef>
#include <type_traits>

#include "hash.hpp"
#include "thunk.hpp"

template <auto Init, auto Update, auto Digest, auto InitLength = nullptr>
constexpr orvik_hash orvik_hash_descriptor(const char *name, unsigned digest_size, unsigned block_size) {
  using context = typename orvik_thunk<Init>::context;
  orvik_hash_init_length_func *init_length = nullptr;
  if constexpr (!std::is_same_v<decltype(InitLength), std::nullptr_t>) {
    static_assert(std::is_same_v<typename orvik_thunk<InitLength>::context, context>);
    init_length = orvik_thunk<InitLength>::call;
  }
  return {name,
          sizeof(context),
          digest_size,
          block_size,
          orvik_thunk<Init>::call,
          orvik_thunk<Update>::call,
          orvik_thunk<Digest>::call,
          init_length};
}

#endif
