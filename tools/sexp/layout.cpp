// SPDX-License-Identifier: MIT
// The layout's frame stack; contract in layout.hpp.
#include "sexp/layout.hpp"

#include <cstdlib>

#include "orvik/buffer.hpp"

// Allocates nothing: size equals alloc at 0, so the first push grows the stack.
void conv_stack_init(conv_stack *stack) {
  stack->frames = nullptr;
  stack->alloc = 0;
  stack->size = 0;
}

void conv_stack_clear(conv_stack *stack) {
  std::free(stack->frames);
  // Leaves no dangling pointer, so the stack can be pushed to again.
  conv_stack_init(stack);
}

// May move the frames, so a hold must reload its pointer afterwards.
void conv_stack_grow(conv_stack *stack) {
  const size_t grown = stack->alloc ? 2 * stack->alloc : 64;
  stack->frames = static_cast<conv_frame *>(orvik_xrealloc(nullptr, stack->frames, grown * sizeof(conv_frame)));
  stack->alloc = grown;
}
