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
#include <cstring>

#include "sexp/output.hpp"
#include "sexp/short_copy.hpp"

// The bytes a stage holds. A stage handed to a fully buffered stream that
// is larger than the stream's buffer is written through in whole buffers
// at once (stdio_write): 32 KiB go out in two system calls where a 4 KiB
// buffer (the library's for a pipe or /dev/null) takes eight, and the
// stage still fits the first-level cache beside the input's window.
struct run_stage {
  uint8_t bytes[32768];  // left uninitialised: only what the text stored is read
};

// Hands the writer the size bytes of a stage, of which the last line (when
// any line feed is among them) begins at line; out of line, as it is rare.
[[gnu::noinline]] inline void run_text_hand_over(sexp_output *output, const uint8_t *bytes, size_t size,
                                                 const uint8_t *line) {
  if (!line)
    sexp_put_data(output, static_cast<uint32_t>(size), bytes);
  else
    sexp_put_lines(output, static_cast<uint32_t>(size), bytes, static_cast<uint32_t>(line - bytes));
}

// Where a staged text ends: its next byte, and its last line (or null).
struct run_text_end {
  uint8_t *at;
  uint8_t *line;
};

// The text collected in a stage held apart from it: the text's own fields
// are a few pointers, which a run that keeps the text in a local of its own
// keeps in registers, however many bytes it stores in the stage.
struct run_staged_text {
  sexp_output *output;
  uint8_t *bytes;  // the stage
  uint8_t *at;     // where the next byte goes
  // Where the line after the last line break in the stage begins, or null.
  uint8_t *line;

  static constexpr size_t stage_size = sizeof(run_stage::bytes);
  static constexpr size_t direct_min = 8192;
  static_assert(direct_min <= stage_size);

  run_staged_text(sexp_output *o, run_stage *stage) : output(o), bytes(stage->bytes), at(bytes), line(nullptr) {}

  [[gnu::always_inline]] void flush() {
    run_text_hand_over(output, bytes, static_cast<size_t>(at - bytes), line);
    at = bytes;
    line = nullptr;
  }
  // The writer's column after the text so far, counted as it counts it.
  [[gnu::always_inline]] uint32_t column() const {
    return line ? static_cast<uint32_t>(at - line) : sexp_output_column(output) + static_cast<uint32_t>(at - bytes);
  }
  size_t room_left() const { return static_cast<size_t>(bytes + stage_size - at); }
  // Room for n bytes (at most the stage's size) at the stage's end; what
  // is stored there is taken with commit.
  [[gnu::always_inline]] uint8_t *room(size_t n) {
    if (room_left() < n) flush();
    return at;
  }
  size_t room_after(const uint8_t *p) const { return static_cast<size_t>(bytes + stage_size - p); }
  void commit(uint8_t *end) { at = end; }

  [[gnu::always_inline]] void put(uint8_t c) {
    if (at == bytes + stage_size) flush();
    *at++ = c;
  }
  // The n bytes at data, of which `readable` may be read (sexp_copy_short).
  // Beyond direct_min they go to the writer at once, after the text before
  // them: copying them through the stage would cost more than the call.
  [[gnu::always_inline]] void put(const uint8_t *data, size_t n, size_t readable) {
    if (n > room_left() || n > direct_min) {
      flush();
      if (n > direct_min) {
        sexp_put_data(output, static_cast<uint32_t>(n), data);
        return;
      }
    }
    sexp_copy_short(at, room_left(), data, readable, n);
    at += n;
  }
  // Where the text ends, handed to and taken back from a step out of line
  // that works on a copy of the text.
  run_text_end end() const { return {at, line}; }
  void set_end(run_text_end e) {
    at = e.at;
    line = e.line;
  }
  // Room for n bytes (at most the stage's size) for the stores below,
  // which test for none: one test for all that a whole element stores.
  [[gnu::always_inline]] void reserve(size_t n) {
    if (room_left() < n) flush();
  }
  [[gnu::always_inline]] void store(uint8_t c) { *at++ = c; }
  // A line feed and indent spaces (indent below sexp_newline_spaces.size()),
  // in room that reserve gave for that size: 32 bytes of the table, or the
  // whole of it, are copied, so that the copy's size is a constant, and the
  // bytes past the spaces are where the next bytes go.
  [[gnu::always_inline]] void store_newline(uint32_t indent) {
    if (indent < 32)
      std::memcpy(at, sexp_newline_spaces.data(), 32);
    else
      std::memcpy(at, sexp_newline_spaces.data(), sexp_newline_spaces.size());
    line = at + 1;
    at = line + indent;
  }
  // Text formatted at `at` in reserved room: n bytes, of which the last
  // line begins at offset `last_line` where that is not 0.
  [[gnu::always_inline]] void stored(size_t n, size_t last_line) {
    if (last_line) line = at + last_line;
    at += n;
  }
  // A line feed and indent spaces, copied from sexp_newline_spaces; as
  // sexp_put_lines, only where no region is open and no hash set.
  [[gnu::always_inline]] void put_newline(size_t indent) {
    if (indent >= sexp_newline_spaces.size()) {
      // Beyond the spaces one copy holds, the writer's own line break.
      flush();
      sexp_put_newline(output, static_cast<uint32_t>(indent));
      return;
    }
    reserve(sexp_newline_spaces.size());
    store_newline(static_cast<uint32_t>(indent));
  }
};

// A staged text with a stage of its own.
struct run_text : run_stage, run_staged_text {
  explicit run_text(sexp_output *o) : run_staged_text(o, this) {}
};

#endif
