// SPDX-License-Identifier: MIT
// The layout's frame stack; contract in layout.hpp.
#include "sexp/layout.hpp"

#include <cstdlib>

#include "orvik/buffer.hpp"

void sexp_layout_stack_init(sexp_layout_stack *stack) {
  stack->frames = nullptr;
  stack->alloc = 0;
  stack->size = 0;
}

void sexp_layout_stack_clear(sexp_layout_stack *stack) {
  std::free(stack->frames);
  // Resetting to null and zero lets a cleared stack be cleared again or grown afresh.
  sexp_layout_stack_init(stack);
}

void sexp_layout_stack_grow(sexp_layout_stack *stack) {
  // Counted in frames, not bytes: 0 becomes 64, then 128, 256; size stays as it was.
  const size_t grown = stack->alloc ? 2 * stack->alloc : 64;
  stack->frames = static_cast<sexp_layout_frame *>(
      orvik_xrealloc(nullptr, stack->frames, grown * sizeof(sexp_layout_frame)));
  stack->alloc = grown;
}
