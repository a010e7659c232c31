// SPDX-License-Identifier: MIT
// The character layer, driven from in-memory input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "orvik/buffer.hpp"
#include "reader_support.hpp"
#include "sexp/input.hpp"
#include "sexp/input_internal.hpp"
#include "stream_support.hpp"

namespace {

// -- Character layer --------------------------------------------------------

TEST(CharacterLayer, ReadsEveryByteValueRaw) {
  Reader empty("");
  sexp_get_char(&empty.input);
  EXPECT_EQ(empty.input.ctype, SEXP_EOF_CHAR);

  Reader r(std::string("\xff\0a", 3));
  for (int expected : {0xff, 0x00, int{'a'}}) {
    sexp_get_char(&r.input);
    EXPECT_EQ(r.input.ctype, SEXP_NORMAL_CHAR);
    EXPECT_EQ(r.input.c, expected);
  }
  sexp_get_char(&r.input);
  EXPECT_EQ(r.input.ctype, SEXP_EOF_CHAR);
  EXPECT_EQ(r.input.c, 'a') << "end of input leaves c as it was";
}

TEST(CharacterLayer, DecodesARegionUpToItsTerminator) {
  struct Case {
    const orvik_armor *coding;
    char terminator;
    std::string raw;      // the region's raw bytes, terminator, then one raw byte
    std::string decoded;  // what the advances before the terminator give
  };
  const Case cases[] = {
      {&orvik_base64, '|', "YWJj|x", "abc"},
      {&orvik_base16, '#', "61#x", "a"},
      {&orvik_base16, '#', "#x", ""},  // the terminator first: nothing reaches the codec
      {&orvik_base64, '}', "}x", ""},
      // Line breaks and spaces inside the data produce nothing.
      {&orvik_base16, '#', "6 1\n62\r\n 63#x", "abc"},
      {&orvik_base64, '|', "YW\nJj\n  |x", "abc"},
      // The terminator is matched before decoding, even where the codec
      // would take the byte.
      {&orvik_base16, 'a', "61ax", "a"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.raw);
    Reader r(k.raw);
    sexp_input_start_coding(&r.input, k.coding, k.terminator);
    std::string got;
    for (sexp_get_char(&r.input); r.input.ctype == SEXP_NORMAL_CHAR; sexp_get_char(&r.input))
      got += static_cast<char>(r.input.c);
    EXPECT_EQ(got, k.decoded);
    EXPECT_EQ(r.input.ctype, SEXP_END_CHAR);
    EXPECT_EQ(r.input.c, k.terminator);

    sexp_input_end_coding(&r.input);
    EXPECT_EQ(r.input.coding, nullptr);
    EXPECT_EQ(r.input.ctype, SEXP_END_CHAR) << "closing reads nothing";
    sexp_get_char(&r.input);
    EXPECT_EQ(r.input.ctype, SEXP_NORMAL_CHAR);
    EXPECT_EQ(r.input.c, 'x') << "read raw after the region";
  }
}

TEST(CharacterLayer, NextCharRequiresANormalCharacter) {
  Reader r("ab");
  EXPECT_EQ(sexp_next_char(&r.input), 'a');
  EXPECT_EQ(sexp_next_char(&r.input), 'b');
  EXPECT_EXIT(sexp_next_char(&r.input), ::testing::ExitedWithCode(1), exact("Unexpected end of file.\n"));

  Reader region("61#");
  sexp_input_start_coding(&region.input, &orvik_base16, '#');
  EXPECT_EQ(sexp_next_char(&region.input), 'a');
  EXPECT_EXIT(sexp_next_char(&region.input), ::testing::ExitedWithCode(1),
              exact("Unexpected end of file.\n"));
}

TEST(CharacterLayer, RegionFailures) {
  struct Case {
    const orvik_armor *coding;
    std::string raw;  // read to the terminator "#", then the region is closed
    std::string message;
  };
  const Case cases[] = {
      // End of input is fatal in a region, even when the data so far is whole.
      {&orvik_base64, "YWJj", "Unexpected end of file in coded data.\n"},
      {&orvik_base16, "", "Unexpected end of file in coded data.\n"},
      {&orvik_base16, "6g#", "Invalid coded data.\n"},
      {&orvik_base64, "YW*j#", "Invalid coded data.\n"},
      // The final checks: half a hex pair, an incomplete base64 group.
      {&orvik_base16, "616#", "Invalid coded data.\n"},
      {&orvik_base64, "YWJ#", "Invalid coded data.\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.raw);
    EXPECT_EXIT(
        {
          Reader r(k.raw);
          sexp_input_start_coding(&r.input, k.coding, '#');
          do sexp_get_char(&r.input);
          while (r.input.ctype == SEXP_NORMAL_CHAR);
          sexp_input_end_coding(&r.input);
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), exact(k.message));
  }
}

TEST(CharacterLayer, RawReadBypassesTheOpenRegion) {
  Reader r("6;1#");
  sexp_input_start_coding(&r.input, &orvik_base16, '#');
  sexp_get_raw_char(&r.input);
  EXPECT_EQ(r.input.c, '6');
  sexp_get_raw_char(&r.input);
  EXPECT_EQ(r.input.c, ';');
}

TEST(CharacterLayer, ReadErrorNamesTheSystemError) {
  FILE *dir = std::fopen("/", "r");
  ASSERT_NE(dir, nullptr);
  sexp_input input;
  sexp_input_init(&input, dir);
  EXPECT_EXIT(sexp_get_char(&input), ::testing::ExitedWithCode(1), exact("Read error: Is a directory\n"));
  std::fclose(dir);
}

void *no_memory(void *, void *, size_t) { return nullptr; }

TEST(CharacterLayer, PushCharFailsWhenTheBufferCannotGrow) {
  Reader r("a");
  sexp_get_char(&r.input);
  orvik_buffer starved;
  orvik_buffer_init_realloc(&starved, nullptr, no_memory);
  EXPECT_EXIT(sexp_push_char(&r.input, &starved), ::testing::ExitedWithCode(1),
              exact("Virtual memory exhasuted.\n"));
}

// -- Positions --------------------------------------------------------------

// A read-only stream over bytes that hands out at most `chunk` bytes a
// read, or one at a time unbuffered when chunk is 0, so that the stream's
// buffer is used up and refilled at every place of the input.
struct chunked_bytes {
  std::string bytes;
  size_t chunk;
  size_t pos = 0;
};

ssize_t read_chunk(void *cookie, char *buf, size_t size) {
  auto *src = static_cast<chunked_bytes *>(cookie);
  const size_t n = std::min({size, src->chunk ? src->chunk : 1, src->bytes.size() - src->pos});
  std::memcpy(buf, src->bytes.data() + src->pos, n);
  src->pos += n;
  return static_cast<ssize_t>(n);
}

FILE *open_chunked(chunked_bytes *src) {
  cookie_io_functions_t io{};
  io.read = read_chunk;
  FILE *f = fopencookie(src, "r", io);
  if (!src->chunk) std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

// The place of the byte at `offset` in `text`, counted the plain way.
sexp_position place_in(const std::string &text, size_t offset) {
  sexp_position p{offset, 1, 1};
  for (size_t i = 0; i < offset; i++) {
    p.column++;
    if (text[i] == '\n') {
      p.line++;
      p.column = 1;
    }
  }
  return p;
}

void expect_place(const sexp_input &input, const std::string &text, size_t offset) {
  const sexp_position got = sexp_input_position(&input), want = place_in(text, offset);
  EXPECT_EQ(got.offset, want.offset);
  EXPECT_EQ(got.line, want.line) << "at " << offset;
  EXPECT_EQ(got.column, want.column) << "at " << offset;
}

const size_t chunks[] = {0, 1, 2, 3, 5, 64};

// The input of src's bytes, with positions counted.
FILE *open_counted(chunked_bytes *src, sexp_input *input) {
  FILE *f = open_chunked(src);
  sexp_input_init(input, f);
  sexp_input_count_positions(input, "stdin");
  return f;
}

TEST(Positions, EveryRawCharacterAtEveryBufferEdge) {
  const std::string text = "ab\ncd\n\n\nefg\n;x\n";
  for (size_t chunk : chunks) {
    SCOPED_TRACE(chunk);
    chunked_bytes src{text, chunk};
    sexp_input input;
    FILE *f = open_counted(&src, &input);
    expect_place(input, text, 0);
    for (size_t i = 0; i < text.size(); i++) {
      sexp_get_char(&input);
      ASSERT_EQ(input.ctype, SEXP_NORMAL_CHAR);
      expect_place(input, text, i);
    }
    sexp_get_char(&input);
    EXPECT_EQ(input.ctype, SEXP_EOF_CHAR);
    expect_place(input, text, text.size());
    std::fclose(f);
  }
}

// In a region each decoded byte is at the raw character that completed it,
// whether the layer decoded it alone or ahead of it from the window.
TEST(Positions, DecodedBytesAtTheCharacterThatCompletedThem) {
  const std::string text = "|YWJj\nZGVm|y";
  const size_t completed_at[] = {2, 3, 4, 7, 8, 9};  // "abcdef"
  for (size_t chunk : chunks) {
    SCOPED_TRACE(chunk);
    chunked_bytes src{text, chunk};
    sexp_input input;
    FILE *f = open_counted(&src, &input);
    sexp_get_char(&input);
    sexp_input_start_coding(&input, &orvik_base64, '|');
    for (size_t at : completed_at) {
      sexp_get_char(&input);
      ASSERT_EQ(input.ctype, SEXP_NORMAL_CHAR);
      expect_place(input, text, at);
    }
    sexp_get_char(&input);
    EXPECT_EQ(input.ctype, SEXP_END_CHAR);
    expect_place(input, text, 10);
    sexp_input_end_coding(&input);
    sexp_get_char(&input);
    expect_place(input, text, 11);
    std::fclose(f);
  }
}

// The message is preceded by its place; memory running out is no fault
// of the input's and has none.
TEST(Positions, PrecedeTheMessagesAboutTheInput) {
  Reader r("a\nbc");
  sexp_input_count_positions(&r.input, "in");
  for (int i = 0; i < 3; i++) sexp_get_char(&r.input);
  EXPECT_EXIT(sexp_input_fail(&r.input, "Bad.\n"), ::testing::ExitedWithCode(1), exact("in:2:1: byte 2: Bad.\n"));
  orvik_buffer starved;
  orvik_buffer_init_realloc(&starved, nullptr, no_memory);
  EXPECT_EXIT(sexp_push_char(&r.input, &starved), ::testing::ExitedWithCode(1),
              exact("Virtual memory exhasuted.\n"));
}

}  // namespace
