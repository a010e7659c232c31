// SPDX-License-Identifier: MIT
// GNU MP's memory functions set so that the limbs of every integer are
// zeroed before their memory goes back: the key records hold private
// values in GNU MP integers, and so do the temporaries the library and GNU
// MP itself compute from them.
#ifndef TARSEL_GMP_MEMORY_HPP
#define TARSEL_GMP_MEMORY_HPP

#include "orvik/buffer.hpp"

// Sets GNU MP's memory functions for the whole process, so it is the
// program's call, made once at its start before any integer holds memory
// (a block GNU MP allocated before would be handed to `realloc`). Every
// block is allocated and freed through `realloc` with `realloc_ctx`, as an
// orvik_buffer's: a block is zeroed before it is freed, and a block that
// grows or shrinks moves to a fresh one, the old one zeroed, rather than
// being resized in place. `realloc` must not return null for a new block
// (orvik_xrealloc aborts instead); if it does, the process aborts, as GNU
// MP cannot go on without the memory.
void orvik_gmp_set_wiping_memory(void *realloc_ctx, orvik_realloc_func *realloc);

#endif
