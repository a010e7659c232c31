// SPDX-License-Identifier: MIT
// The advanced syntax's layout of list elements: one frame per open list,
// and the rule that places each element of a list after the one before.
// The converter's element-by-element path and its runs (advanced_run.hpp)
// both place elements here, each writing the separator it is told.
#ifndef TOOLS_LAYOUT_HPP
#define TOOLS_LAYOUT_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>

// What the layout keeps for one open list: the column its later elements
// are indented to, and how many elements it has placed, counted up to 2
// (the layout tells only the first, the second and the rest apart).
struct conv_frame {
  uint32_t indent;
  uint32_t item;
};

// A growable stack of conv_frame, one per open list.
struct conv_stack {
  conv_frame *frames;
  size_t alloc;
  size_t size;
};

void conv_stack_init(conv_stack *stack);
void conv_stack_clear(conv_stack *stack);
// Doubles the room for frames; out of line, for conv_stack_push.
void conv_stack_grow(conv_stack *stack);

// Opens a list whose elements begin at indent until its second one is
// placed.
inline void conv_stack_push(conv_stack *stack, uint32_t indent) {
  if (stack->size == stack->alloc) conv_stack_grow(stack);
  stack->frames[stack->size++] = {indent, 0};
}

// Closes the innermost list.
inline void conv_stack_pop(conv_stack *stack) {
  assert(stack->size > 0);
  stack->size--;
}

// Closes every list, keeping the storage for the next item.
inline void conv_stack_empty(conv_stack *stack) { stack->size = 0; }

// The column the elements of the innermost list are indented to.
inline uint32_t conv_stack_indent(const conv_stack *stack) {
  assert(stack->size > 0);
  return stack->frames[stack->size - 1].indent;
}

// Places the next element of the innermost list and counts it, writing
// with `writer` what the layout puts before it: nothing before the first,
// a space before the second (whose column the later elements are indented
// to), a line break to that column before each later one. A comment as
// the first element gets nothing before it, fixes the indentation at the
// column just after the "(" and makes the element after it a third one,
// on a line of its own. The writer has column(), the column it has
// reached; space(), which writes a space; and newline(indent), which
// writes a line break to indent. Returns the indentation the element is
// placed at, which its own lists begin at.
template <class Writer>
inline uint32_t conv_stack_place(conv_stack *stack, Writer &writer, bool comment) {
  assert(stack->size > 0);
  conv_frame &list = stack->frames[stack->size - 1];
  if (list.item == 0 && comment) {
    list.indent = writer.column();
    list.item = 2;
  } else if (list.item >= 2) {
    writer.newline(list.indent);
  } else if (list.item++ == 1) {
    writer.space();
    list.indent = writer.column();
  }
  return list.indent;
}

#endif
