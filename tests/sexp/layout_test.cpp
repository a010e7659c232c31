// SPDX-License-Identifier: MIT
// The advanced syntax's list layout: the separators placed before each
// element, and the stack of frames held in a run's locals against the
// same stack used call by call.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sexp/layout.hpp"

namespace {

// A writer that only counts columns and records the separators it is told
// to write: " " for a space, "/N" for a line break to column N.
struct recording_writer {
  uint32_t col = 0;
  std::string text;
  uint32_t column() const { return col; }
  void space() {
    text += ' ';
    col++;
  }
  void newline(uint32_t indent) {
    text += "/" + std::to_string(indent);
    col = indent;
  }
};

// Places the elements of one list opened at column 1 (just after its "("),
// each `width` columns wide, 'c' for a comment and 'e' for any other
// element, and returns the separators and the indentation of each.
std::string place_all(const std::string &elements, uint32_t width) {
  sexp_layout_stack stack;
  sexp_layout_stack_init(&stack);
  sexp_layout_stack_push(&stack, 1);
  recording_writer w;
  w.col = 1;
  std::string out;
  for (char e : elements) {
    w.text.clear();
    const uint32_t indent = sexp_layout_stack_place(&stack, w, e == 'c');
    out += "[" + w.text + "]" + std::to_string(indent) + " ";
    w.col += width;
  }
  sexp_layout_stack_clear(&stack);
  return out;
}

TEST(Layout, SeparatorsBeforeEachElement) {
  struct Case {
    std::string elements;
    uint32_t width;
    std::string expected;
  };
  const Case cases[] = {
      // Nothing before the first, a space before the second, whose column
      // the later ones are indented to.
      {"e", 3, "[]1 "},
      {"eee", 3, "[]1 [ ]5 [/5]5 "},
      {"eeee", 1, "[]1 [ ]3 [/3]3 [/3]3 "},
      // A comment first: the indentation is the column after the "(", and
      // the element after it goes on a line of its own.
      {"cee", 4, "[]1 [/1]1 [/1]1 "},
      // A comment later is placed as any other element.
      {"ecee", 2, "[]1 [ ]4 [/4]4 [/4]4 "},
  };
  for (const Case &c : cases) EXPECT_EQ(place_all(c.elements, c.width), c.expected) << c.elements;
}

// The same random pushes, pops and placements, with the frame stack taken
// call by call and held in a local the way a run holds it, give the same
// indentations, the same separators and the same stack after the release,
// also where the hold grows the stack past its first room.
TEST(Layout, HeldStackMatchesTheStack) {
  std::mt19937 gen(11);
  for (int round = 0; round < 20; round++) {
    sexp_layout_stack plain, held_stack;
    sexp_layout_stack_init(&plain);
    sexp_layout_stack_init(&held_stack);
    sexp_layout_stack_push(&plain, 0);
    sexp_layout_stack_push(&held_stack, 0);
    recording_writer wp, wh;
    sexp_layout_held held = sexp_layout_hold(&held_stack);
    // More pushes than pops, so that the stack outgrows its first room.
    for (int step = 0; step < 1000; step++) {
      const unsigned op = gen() % 8;
      if (op < 3 || (op < 5 && plain.size == 1)) {
        const uint32_t indent = gen() % 50;
        sexp_layout_stack_push(&plain, indent);
        sexp_layout_held_push(&held, indent);
      } else if (op < 5) {
        sexp_layout_stack_pop(&plain);
        sexp_layout_held_pop(&held);
      } else {
        const bool comment = gen() % 5 == 0;
        const uint32_t a = sexp_layout_stack_place(&plain, wp, comment);
        const uint32_t b = sexp_layout_held_place(&held, wh, comment);
        ASSERT_EQ(a, b) << "round " << round << " step " << step;
        wp.col += gen() % 7;
        wh.col = wp.col;
      }
    }
    sexp_layout_release(held);
    EXPECT_GT(plain.alloc, 64u) << "the stack grew";
    EXPECT_EQ(wh.text, wp.text);
    ASSERT_EQ(held_stack.size, plain.size);
    for (size_t i = 0; i < plain.size; i++) {
      EXPECT_EQ(held_stack.frames[i].indent, plain.frames[i].indent) << "frame " << i;
      EXPECT_EQ(held_stack.frames[i].item, plain.frames[i].item) << "frame " << i;
    }
    sexp_layout_stack_clear(&plain);
    sexp_layout_stack_clear(&held_stack);
  }
}

}  // namespace
