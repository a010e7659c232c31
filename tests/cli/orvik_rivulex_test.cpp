// SPDX-License-Identifier: MIT
// Command-line tests of orvik-rivulex. The stream never ends, so most tests
// start the tool on a pipe, read a prefix, and close the pipe; the tool must
// then end with status 1 through its failed write, not by a signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "run_tool.hpp"

namespace {

const std::string usage_line = "Usage: rivulex [SEED]\n";

struct stream_run {
  std::string out;  // the first bytes of the stream
  int status = -1;  // exit status, 128 + signal, or -2 when it had to be killed
};

// Waits for the child, killing it if it has not ended after some seconds.
int wait_for(pid_t pid) {
  int ws = 0;
  for (int tries = 0;; tries++) {
    pid_t r = waitpid(pid, &ws, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (tries == 1000) {
      kill(pid, SIGKILL);
      waitpid(pid, &ws, 0);
      return -2;
    }
    usleep(10000);
  }
  if (WIFEXITED(ws)) return WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) return 128 + WTERMSIG(ws);
  return -1;
}

// Runs the tool with its standard output on a pipe (standard error on
// /dev/null), reads `count` bytes, then closes the reading end.
stream_run read_stream(const std::vector<std::string> &args, size_t count) {
  stream_run r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return r;
  std::vector<std::string> argv_s = tool_command("orvik-rivulex", args);
  std::vector<char *> argv;
  for (auto &a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The tool must cope with the default disposition of SIGPIPE itself.
    signal(SIGPIPE, SIG_DFL);
    dup2(fds[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[4096];
  while (r.out.size() < count) {
    ssize_t got = read(fds[0], buf, std::min(sizeof buf, count - r.out.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    r.out.append(buf, static_cast<size_t>(got));
  }
  close(fds[0]);
  r.status = wait_for(pid);
  return r;
}

// A call of the tool that is expected to end by itself.
tool_call quick_call(const std::vector<std::string> &args) {
  tool_call call;
  call.program = "orvik-rivulex";
  call.args = args;
  call.timeout_seconds = 10;
  return call;
}

std::string fixture(const char *name) { return read_file_bytes(fixture_path(std::string("rivulex/") + name)); }

TEST(Rivulex, StreamMatchesTheGenerator) {
  // Prefixes of the generator's output, made with the library itself.
  struct stream_case {
    std::vector<std::string> args;
    const char *fixture;
  };
  const stream_case cases[] = {
      {{"1"}, "seed-1.bin"},
      {{"-1"}, "seed-4294967295.bin"},
      {{"4294967295"}, "seed-4294967295.bin"},
      {{" +1"}, "seed-1.bin"},
      {{"1x"}, "seed-1.bin"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::string expected = fixture(c.fixture);
    ASSERT_EQ(expected.size(), 1000u);
    stream_run r = read_stream(c.args, 1000);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 1);
  }
}

TEST(Rivulex, SameSeedSameStream) {
  stream_run a = read_stream({"12abc"}, 5000);
  stream_run b = read_stream({"12"}, 5000);
  stream_run c = read_stream({"13"}, 5000);
  ASSERT_EQ(a.out.size(), 5000u);
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out, c.out);
}

TEST(Rivulex, WithoutArgumentSeedsFromTheClock) {
  time_t before = time(nullptr);
  stream_run clock_run = read_stream({}, 500);
  time_t after = time(nullptr);
  ASSERT_EQ(clock_run.out.size(), 500u);
  EXPECT_EQ(clock_run.status, 1);
  bool found = false;
  for (time_t t = before; t <= after && !found; t++)
    found = read_stream({std::to_string(static_cast<uint32_t>(t))}, 500).out == clock_run.out;
  EXPECT_TRUE(found);
}

TEST(Rivulex, BadArgumentsPrintUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"0"}, {"abc"}, {""}, {"-0"}, {"4294967296"}, {"1", "2"}, {"0", "0"}, {"1", "2", "3"},
  };
  for (const auto &args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    tool_result r = run_tool(quick_call(args));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage_line);
    EXPECT_EQ(r.out, "");
  }
}

TEST(Rivulex, FailedWritesEndSilentlyWithStatusOne) {
  tool_call to_full = quick_call({"5"});
  to_full.stdout_path = "/dev/full";
  tool_result full = run_tool(to_full);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "");
  tool_call to_closed = quick_call({"5"});
  to_closed.close_stdout = true;
  tool_result closed = run_tool(to_closed);
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "");
}

TEST(Rivulex, ReaderThatGoesAwayEndsTheRunWithStatusOne) {
  // Also a reader that leaves in the middle of a 500-byte block, or at once.
  for (size_t count : {0, 1, 499, 500, 100000}) {
    stream_run r = read_stream({"5"}, count);
    EXPECT_EQ(r.out.size(), count);
    EXPECT_EQ(r.status, 1) << "after " << count << " bytes";
  }
}

}  // namespace
