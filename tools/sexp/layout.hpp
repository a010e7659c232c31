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
struct sexp_layout_frame {
  uint32_t indent;
  uint32_t item;
};

// A growable stack of sexp_layout_frame, one per open list.
struct sexp_layout_stack {
  sexp_layout_frame *frames;
  size_t alloc;
  size_t size;
};

void sexp_layout_stack_init(sexp_layout_stack *stack);
void sexp_layout_stack_clear(sexp_layout_stack *stack);
// Doubles the room for frames; out of line, for sexp_layout_stack_push.
void sexp_layout_stack_grow(sexp_layout_stack *stack);

// Opens a list whose elements begin at indent until its second one is
// placed.
inline void sexp_layout_stack_push(sexp_layout_stack *stack, uint32_t indent) {
  if (stack->size == stack->alloc) sexp_layout_stack_grow(stack);
  stack->frames[stack->size++] = {indent, 0};
}

// Closes the innermost list.
inline void sexp_layout_stack_pop(sexp_layout_stack *stack) {
  assert(stack->size > 0);
  stack->size--;
}

// Closes every list, keeping the storage for the next item.
inline void sexp_layout_stack_empty(sexp_layout_stack *stack) { stack->size = 0; }

// The column the elements of the innermost list are indented to.
inline uint32_t sexp_layout_stack_indent(const sexp_layout_stack *stack) {
  assert(stack->size > 0);
  return stack->frames[stack->size - 1].indent;
}

// Places the next element of the list whose frame is `list` and counts
// it, writing with `writer` what the layout puts before it: nothing before
// the first, a space before the second (whose column the later elements
// are indented to), a line break to that column before each later one. A
// comment as the first element gets nothing before it, fixes the
// indentation at the column just after the "(" and makes the element after
// it a third one, on a line of its own. The writer has column(), the
// column it has reached; space(), which writes a space; and
// newline(indent), which writes a line break to indent. Returns the
// indentation the element is placed at, which its own lists begin at.
template <class Writer>
[[gnu::always_inline]] inline uint32_t sexp_layout_frame_place(sexp_layout_frame *list, Writer &writer,
                                                               bool comment) {
  if (list->item >= 2) {
    writer.newline(list->indent);
  } else if (list->item == 0 && comment) {
    list->indent = writer.column();
    list->item = 2;
  } else if (list->item++ == 1) {
    writer.space();
    list->indent = writer.column();
  }
  return list->indent;
}

// sexp_layout_frame_place in the innermost list.
template <class Writer>
inline uint32_t sexp_layout_stack_place(sexp_layout_stack *stack, Writer &writer, bool comment) {
  assert(stack->size > 0);
  return sexp_layout_frame_place(&stack->frames[stack->size - 1], writer, comment);
}

// The stack as a run of many placements in a row holds it: the innermost
// frame apart from the others, with the frames' storage and the number of
// open lists, in a local of the run's own, so that they can stay in
// registers while the run writes its text. sexp_layout_hold begins the
// hold, sexp_layout_release writes it back; in between only the calls on
// the hold touch the stack.
struct sexp_layout_held {
  sexp_layout_stack *stack;
  sexp_layout_frame *frames;  // the stack's, but for the innermost
  size_t alloc;
  size_t size;             // open lists
  sexp_layout_frame top;   // the innermost list's frame, while size > 0
};

inline sexp_layout_held sexp_layout_hold(sexp_layout_stack *stack) {
  sexp_layout_held held{stack, stack->frames, stack->alloc, stack->size, {0, 0}};
  if (held.size > 0) held.top = stack->frames[held.size - 1];
  return held;
}

inline void sexp_layout_release(const sexp_layout_held &held) {
  held.stack->size = held.size;
  if (held.size > 0) held.stack->frames[held.size - 1] = held.top;
}

// sexp_layout_stack_push on the hold.
[[gnu::always_inline]] inline void sexp_layout_held_push(sexp_layout_held *held, uint32_t indent) {
  // The frame pushed gets its room in the stack now, for the release.
  if (held->size == held->alloc) {
    sexp_layout_stack_grow(held->stack);
    held->frames = held->stack->frames;
    held->alloc = held->stack->alloc;
  }
  if (held->size > 0) held->frames[held->size - 1] = held->top;
  held->size++;
  held->top = {indent, 0};
}

// sexp_layout_stack_pop on the hold.
[[gnu::always_inline]] inline void sexp_layout_held_pop(sexp_layout_held *held) {
  assert(held->size > 0);
  if (--held->size > 0) held->top = held->frames[held->size - 1];
}

// sexp_layout_stack_place on the hold.
template <class Writer>
[[gnu::always_inline]] inline uint32_t sexp_layout_held_place(sexp_layout_held *held, Writer &writer,
                                                              bool comment) {
  return sexp_layout_frame_place(&held->top, writer, comment);
}

#endif
