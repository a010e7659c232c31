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
  // The column the writer would reach with the text stored up to p, in
  // room that room() gave and not yet committed.
  [[gnu::always_inline]] uint32_t column_at(const uint8_t *p) const {
    return line ? static_cast<uint32_t>(p - line) : sexp_output_column(output) + static_cast<uint32_t>(p - bytes);
  }
  // Stores at p, in room that room() gave for at least
  // sexp_newline_spaces.size() bytes, a line feed and indent spaces
  // (indent below that size), and returns the byte after them, which
  // begins the text's last line.
  [[gnu::always_inline]] uint8_t *store_newline(uint8_t *p, uint32_t indent) {
    sexp_copy_short(p, sexp_newline_spaces.size(), sexp_newline_spaces.data(), sexp_newline_spaces.size(),
                    1 + size_t{indent});
    line = p + 1;
    return line + indent;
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
    // Room for the whole table, so that the copy's bounds are constants.
    constexpr size_t table = sexp_newline_spaces.size();
    uint8_t *p = room(table);
    sexp_copy_short(p, table, sexp_newline_spaces.data(), table, 1 + indent);
    line = p + 1;
    at = p + 1 + indent;
  }
};

// A staged text with a stage of its own.
struct run_text : run_stage, run_staged_text {
  explicit run_text(sexp_output *o) : run_staged_text(o, this) {}
};

#endif
