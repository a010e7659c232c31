// SPDX-License-Identifier: MIT
// Tests of the shared tool support: diagnostics and the checked allocator.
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

// Under the address sanitizer a huge malloc must return null as it does in
// the plain build (the sanitizer still prints a warning of its own first, so
// the death tests match the end of standard error only), so that xalloc's own exhaustion path is what runs.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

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
