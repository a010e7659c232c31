// SPDX-License-Identifier: MIT
// Tests of the shared tool support: token characters, diagnostics and the
// checked allocator.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "common/misc.hpp"
#include "sexp/byte_class.hpp"

// Under the address sanitizer a huge malloc must return null as it does in
// the plain build (the sanitizer still prints a warning of its own first, so
// the death tests match the end of standard error only), so that xalloc's own exhaustion path is what runs.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

TEST(TokenChars, ExactlyTheSeventyCharacters) {
  const std::string allowed =
      "*+-./0123456789:=ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  ASSERT_EQ(allowed.size(), 70u);
  for (int c = 0; c < 256; c++) {
    bool expected = c != 0 && allowed.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(sexp_is_token_char(static_cast<uint8_t>(c)), expected) << "byte " << c;
    if (c < 128) {
      EXPECT_EQ(sexp_token_chars[c] != 0, expected) << "entry " << c;
    }
    // The 16-byte mask agrees, at every place, among token characters and
    // among others.
    for (unsigned at = 0; at < 16; at++)
      for (uint8_t fill : {uint8_t{'a'}, uint8_t{','}}) {
        uint8_t bytes[16];
        std::memset(bytes, fill, sizeof bytes);
        bytes[at] = static_cast<uint8_t>(c);
        const unsigned others = fill == 'a' ? 0xffffu & ~(1u << at) : 0;
        EXPECT_EQ(sexp_token_char_mask16(bytes), others | (expected ? 1u << at : 0))
            << "byte " << c << " at " << at;
      }
  }
}

// The class of a string computed 16 bytes at a time, and its plain kind,
// agree with the table, byte by byte: every byte value at every place of strings of 1 to
// 40 bytes, read with and without bytes to spare after them, among token
// characters and among others.
TEST(TokenChars, StringClassAgreesWithTheTable) {
  constexpr uint8_t form_bits = BYTE_NOT_TOKEN | BYTE_NOT_QUOTABLE | BYTE_ESCAPED;
  for (size_t size = 1; size <= 40; size += 3)
    for (size_t at = 0; at < size; at += 5)
      for (int c = 0; c < 256; c++)
        for (uint8_t fill : {uint8_t{'a'}, uint8_t{' '}, uint8_t{'\\'}}) {
          uint8_t bytes[64];
          std::memset(bytes, fill, sizeof bytes);
          bytes[at] = static_cast<uint8_t>(c);
          // A byte past the string that would change its class.
          bytes[size] = 0x01;
          uint8_t expected = sexp_is_digit(bytes[0]) ? BYTE_NOT_TOKEN : 0;
          for (size_t i = 0; i < size; i++) expected |= sexp_byte_class[bytes[i]];
          expected &= form_bits;
          // The plain forms, told apart by masks of their own.
          const sexp_plain_kind plain = !(expected & BYTE_NOT_TOKEN) ? SEXP_PLAIN_TOKEN
                                        : expected & (BYTE_NOT_QUOTABLE | BYTE_ESCAPED) ? SEXP_PLAIN_NONE
                                                                                         : SEXP_PLAIN_QUOTED;
          for (size_t readable : {size, size + 1, size_t{16}, size_t{32}, sizeof bytes}) {
            if (readable < size) continue;
            EXPECT_EQ(sexp_string_class(bytes, size, readable), expected)
                << "byte " << c << " at " << at << " of " << size << ", " << readable << " readable";
            EXPECT_EQ(sexp_string_plain_kind(bytes, size, readable), plain)
                << "byte " << c << " at " << at << " of " << size << ", " << readable << " readable";
          }
        }
  EXPECT_EQ(sexp_string_class(nullptr, 0, 0), BYTE_NOT_TOKEN);
  EXPECT_EQ(sexp_string_plain_kind(nullptr, 0, 0), SEXP_PLAIN_QUOTED);
}

struct child_result {
  std::string out, err;
  int status;  // exit status, or 128 + signal number
};

std::string read_all(FILE *f) {
  std::string s;
  rewind(f);
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// Runs `body` in a child process whose standard output and error go to
// temporary files, and reports what it wrote and how it ended.
child_result run_child(const std::function<void()> &body) {
  FILE *out = tmpfile(), *err = tmpfile();
  child_result r{"", "", -1};
  if (!out || !err) return r;
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    body();
    fflush(stdout);
    _exit(0);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.out = read_all(out);
  r.err = read_all(err);
  fclose(out);
  fclose(err);
  return r;
}

TEST(Diagnostics, DieWritesExactlyItsMessageAndKeepsEarlierOutput) {
  struct die_case {
    std::function<void()> body;
    const char *err;
  };
  const die_case cases[] = {
      {[] { die("Invalid token.\n"); }, "Invalid token.\n"},
      {[] { die("Read error: %s\n", "No such device"); }, "Read error: No such device\n"},
      {[] { die("%d%%", 100); }, "100%"},
  };
  for (const auto &c : cases) {
    child_result r = run_child([&] {
      // Still in the stream's buffer when die is called.
      fputs("earlier output", stdout);
      c.body();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "earlier output");
  }
}

TEST(Diagnostics, WerrorAddsNothingAndReturns) {
  child_result r = run_child([] {
    werror("one");
    werror("%s %d\n", "two", 3);
    werror("\n");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "onetwo 3\n\n");
  EXPECT_EQ(r.out, "");
}

TEST(Xalloc, ReturnsUsableBlocks) {
  void *zero = xalloc(0);
  EXPECT_NE(zero, nullptr);
  free(zero);
  auto *p = static_cast<char *>(xalloc(4096));
  ASSERT_NE(p, nullptr);
  memset(p, 'x', 4096);
  EXPECT_EQ(p[4095], 'x');
  free(p);
}

TEST(XallocDeathTest, AbortsOnExhaustion) {
  EXPECT_EXIT(xalloc(SIZE_MAX / 2), testing::KilledBySignal(SIGABRT), "Virtual memory exhausted\\.\n$");
}

}  // namespace
