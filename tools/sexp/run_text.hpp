// SPDX-License-Identifier: MIT
// The text of a run of elements (canonical_run.hpp, advanced_run.hpp),
// collected in a stage of its own and handed to the writer a stage-full at
// a time, before a string that the writer formats itself, and at the end,
// so that it reaches the stream, a region's encoder
// or the hash exactly as one sexp_put_char a byte would, whatever the
// stream's buffering; the writer sets its column from what it is handed.
#ifndef TOOLS_RUN_TEXT_HPP
#define TOOLS_RUN_TEXT_HPP

#include <cstddef>
#include <cstdint>

#include "sexp/output.hpp"
#include "sexp/short_copy.hpp"

struct run_text {
  sexp_output *output;
  size_t size;
  // Where the line after the last line break in the stage begins, or
  // no_break.
  size_t line_start;
  uint8_t bytes[8192];  // left uninitialised: only bytes[0, size) are read

  static constexpr size_t no_break = SIZE_MAX;

  explicit run_text(sexp_output *o) : output(o), size(0), line_start(no_break) {}

  [[gnu::noinline]] void flush() {
    if (line_start == no_break)
      sexp_put_data(output, static_cast<uint32_t>(size), bytes);
    else
      sexp_put_lines(output, static_cast<uint32_t>(size), bytes, static_cast<uint32_t>(line_start));
    size = 0;
    line_start = no_break;
  }
  // The writer's column after the text so far, counted as it counts it.
  [[gnu::always_inline]] uint32_t column() const {
    return line_start == no_break ? output->pos + static_cast<uint32_t>(size)
                                  : static_cast<uint32_t>(size - line_start);
  }
  // Room for n bytes (at most the stage's size) at the stage's end; what
  // is stored there is taken with commit.
  [[gnu::always_inline]] uint8_t *room(size_t n) {
    if (sizeof bytes - size < n) flush();
    return bytes + size;
  }
  size_t room_after(const uint8_t *at) const { return static_cast<size_t>(bytes + sizeof bytes - at); }
  void commit(const uint8_t *end) { size = static_cast<size_t>(end - bytes); }

  [[gnu::always_inline]] void put(uint8_t c) {
    if (size == sizeof bytes) flush();
    bytes[size++] = c;
  }
  // The n bytes at data, of which `readable` may be read (sexp_copy_short).
  [[gnu::always_inline]] void put(const uint8_t *data, size_t n, size_t readable) {
    if (n > sizeof bytes - size) {
      flush();
      if (n > sizeof bytes) {
        sexp_put_data(output, static_cast<uint32_t>(n), data);
        return;
      }
    }
    sexp_copy_short(bytes + size, sizeof bytes - size, data, readable, n);
    size += n;
  }
  // A line feed and indent spaces, copied from sexp_newline_spaces.
  [[gnu::always_inline]] void put_newline(size_t indent) {
    if (indent < sexp_newline_spaces.size()) {
      uint8_t *p = room(1 + indent);
      sexp_copy_short(p, room_after(p), sexp_newline_spaces.data(), sexp_newline_spaces.size(), 1 + indent);
      line_start = size + 1;
      size += 1 + indent;
      return;
    }
    put_deep_newline(indent);
  }
  // put_newline beyond the spaces that one copy holds.
  [[gnu::noinline]] void put_deep_newline(size_t indent) {
    constexpr size_t spaces = sexp_newline_spaces.size() - 1;
    put('\n');
    line_start = size;
    for (size_t left = indent; left > 0;) {
      const size_t take = left < spaces ? left : spaces;
      put(sexp_newline_spaces.data() + 1, take, spaces);
      left -= take;
    }
  }
};

#endif
