// The text of a run of elements (canonical_run.hpp, advanced_run.hpp),
// collected in a stage of its own and handed to the writer with
// sexp_put_data a stage-full at a time and at the end, so that it reaches
// the stream, a region's encoder or the hash exactly as one sexp_put_char a
// byte would, whatever the stream's buffering.
#ifndef TOOLS_RUN_TEXT_HPP
#define TOOLS_RUN_TEXT_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "output.hpp"

// Every span put here lies in the input's window, which ends at
// `readable`: a short one is copied as 16 bytes at once where the window
// and the stage both have them, the bytes past it landing where the next
// piece goes.
struct run_text {
  sexp_output *output;
  const uint8_t *readable;
  size_t size;
  uint8_t bytes[8192];  // left uninitialised: only bytes[0, size) are read

  run_text(sexp_output *o, const uint8_t *end) : output(o), readable(end), size(0) {}

  void flush() {
    sexp_put_data(output, static_cast<uint32_t>(size), bytes);
    size = 0;
  }
  void put(uint8_t c) {
    if (size == sizeof bytes) flush();
    bytes[size++] = c;
  }
  void put(const uint8_t *data, size_t n) {
    if (n <= 16 && readable - data >= 16 && sizeof bytes - size >= 16) {
      std::memcpy(bytes + size, data, 16);
      size += n;
      return;
    }
    if (n > sizeof bytes - size) {
      flush();
      if (n > sizeof bytes) {
        sexp_put_data(output, static_cast<uint32_t>(n), data);
        return;
      }
    }
    std::memcpy(bytes + size, data, n);
    size += n;
  }
  // A line feed and indent spaces: copied at once from
  // sexp_newline_spaces when they are among its bytes.
  void put_newline(size_t indent) {
    constexpr size_t copied = sexp_newline_spaces.size();
    if (indent < copied && sizeof bytes - size >= copied) {
      std::memcpy(bytes + size, sexp_newline_spaces.data(), copied);
      size += 1 + indent;
      return;
    }
    put('\n');
    for (size_t left = indent; left > 0;) {
      const size_t take = left < copied - 1 ? left : copied - 1;
      put(sexp_newline_spaces.data() + 1, take);
      left -= take;
    }
  }
};

#endif
