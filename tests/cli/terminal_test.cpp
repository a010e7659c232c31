// SPDX-License-Identifier: MIT
// The programs with their output on a terminal (a pseudo-terminal that
// changes no byte), on a line-buffered stream (as stdbuf -oL sets it) and
// with standard error in each buffering mode: the same bytes, messages and
// status as with the output on a file, for short and long output and for
// runs that fail after writing. And a user typing at trevex gets each
// answer as soon as the expression is complete.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_tool.hpp"

namespace {

using namespace std::string_literals;

struct Case {
  const char *name;
  const char *program;
  std::vector<std::string> args;
  std::string input;
};

// Output long enough to fill a terminal's buffer many times over, with
// strings of every form and length around the writer's run sizes.
std::string long_input() {
  std::string s;
  for (int i = 0; i < 400; i++) {
    s += "(a b c) (" + std::string(i % 40 + 1, 'k') + " \"quoted " + std::to_string(i) + "\" #00ff" +
         std::string(i % 7 * 2, 'a') + "# |" + std::string((i % 5 + 1) * 4, 'Q') + "| ";
    s += std::to_string(i % 30 + 1) + ":" + std::string(i % 30 + 1, static_cast<char>('A' + i % 26)) + ")\n";
  }
  s += "(" + std::string(17, 'a') + " " + std::string(1100, 'b') + ")\n";
  return s;
}

std::vector<Case> cases() {
  const std::string lots = long_input();
  const std::string sample = "(greeting [text/plain]\"hello world\" (n #00ff10#))\n";
  std::vector<Case> v = {
      {"advanced, short", "trevex", {}, sample},
      {"advanced, three lists", "trevex", {}, "(a b c)\n(a b c)\n(a b c)\n"},
      {"a long token after a short one", "trevex", {}, "a" + std::string(16, 'a') + " " + std::string(1100, 'b') + "\n"},
      {"advanced, long", "trevex", {}, lots},
      {"canonical, long", "trevex", {"-s", "canonical"}, lots},
      {"transport, long", "trevex", {"-s", "transport"}, lots},
      {"hex, long", "trevex", {"-s", "hex"}, lots},
      {"narrow width", "trevex", {"-w", "8"}, lots},
      {"no wrapping", "trevex", {"-w", "0", "-s", "transport"}, lots},
      {"hashes after long output", "trevex", {"--hash"}, lots},
      {"sha256 hashes", "trevex", {"--hash=sha256"}, lots},
      {"once", "trevex", {"--once"}, lots},
      {"fails after writing", "trevex", {}, lots + "(unfinished ) )"},
      {"fails after writing, canonical", "trevex", {"-s", "canonical"}, lots + "{bad!}"},
      {"fails at once", "trevex", {}, ")"},
      {"help", "trevex", {"--help"}, ""},
      {"version", "trevex", {"--version"}, ""},
      {"digests", "orvik-sum", {"-a", "sha1", fixture_path("keys/rsa512.pem"), fixture_path("keys/multi.pem")}, ""},
      {"digest, raw", "orvik-sum", {"-a", "md5", "--raw"}, lots},
      {"digest of a missing file after one written", "orvik-sum", {"-a", "md5", fixture_path("keys/rsa512.pem"), "/nonexistent"}, ""},
      {"algorithms", "orvik-sum", {"--list"}, ""},
      {"keys", "keyvex", {fixture_path("keys/multi.pem")}, ""},
      {"a key, then a broken block", "keyvex", {fixture_path("keys/rsa512.pem"), "-"},
       "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n"},
  };
  return v;
}

// The case run with standard output on a terminal, or through a pipe, or
// on a file (the reference) when tty is false and no pipe is wanted.
tool_result run_case(const Case &c, bool tty, bool on_file, const std::vector<std::string> &env = {}) {
  std::string path;
  tool_call call;
  call.program = c.program;
  call.args = c.args;
  call.input = c.input;
  call.stdout_tty = tty;
  call.env = env;
  if (on_file) {
    path = testing::TempDir() + "terminal_out_XXXXXX";
    close(mkstemp(path.data()));
    call.stdout_path = path;
  }
  tool_result r = run_tool(call);
  if (on_file) {
    r.out = read_file_bytes(path);
    std::remove(path.c_str());
  }
  return r;
}

tool_result on_file(const Case &c) { return run_case(c, false, true); }
tool_result through(const Case &c, bool tty, const std::vector<std::string> &env) { return run_case(c, tty, false, env); }

void expect_same(const tool_result &got, const tool_result &want, const std::string &what) {
  EXPECT_EQ(got.out, want.out) << what;
  EXPECT_EQ(got.err, want.err) << what;
  EXPECT_EQ(got.status, want.status) << what;
}

// The buffering that stdbuf sets for the program's own streams.
std::vector<std::string> stdbuf(const std::string &setting) {
  return {"LD_PRELOAD=/usr/libexec/coreutils/libstdbuf.so", setting};
}
// Only for programs run directly: a wrapper's program may be built for
// another machine than the library.
bool have_stdbuf() { return !tool_wrapped() && access("/usr/libexec/coreutils/libstdbuf.so", R_OK) == 0; }

TEST(Terminal, OutputOnATerminalAsOnAFile) {
  for (const Case &c : cases()) {
    tool_result want = on_file(c);
    expect_same(through(c, true, {}), want, "terminal: "s + c.name);
  }
}

TEST(Terminal, LineBufferedAndUnbufferedOutputAsOnAFile) {
  if (!have_stdbuf()) GTEST_SKIP() << "no stdbuf library for the programs run here";
  for (const Case &c : cases()) {
    tool_result want = on_file(c);
    expect_same(through(c, false, stdbuf("_STDBUF_O=L")), want, "line-buffered: "s + c.name);
    expect_same(through(c, false, stdbuf("_STDBUF_O=0")), want, "unbuffered: "s + c.name);
    expect_same(through(c, false, stdbuf("_STDBUF_O=7")), want, "7-byte buffer: "s + c.name);
  }
}

TEST(Terminal, StandardErrorInEveryBufferingMode) {
  if (!have_stdbuf()) GTEST_SKIP() << "no stdbuf library for the programs run here";
  for (const Case &c : cases()) {
    tool_result want = on_file(c);
    for (const char *mode : {"_STDBUF_E=L", "_STDBUF_E=0", "_STDBUF_E=65536"})
      expect_same(through(c, false, stdbuf(mode)), want, "standard error "s + mode + ": " + c.name);
  }
}

// A user types one expression at a time: the answer to each comes before
// the next is typed, as from a line-buffered filter.
TEST(Terminal, AnswersEachExpressionAsItIsTyped) {
  struct Step {
    std::string typed;
    std::string answer;
  };
  const struct {
    std::vector<std::string> args;
    std::vector<Step> steps;
  } dialogues[] = {
      {{}, {{"(a b c)\n", "(a b\n   c)\n"}, {"\"hello world\"\n", "\"hello world\"\n"}}},
      {{"-s", "canonical"}, {{"(a b c)\n", "(1:a1:b1:c)"}, {"(d)\n", "(1:d)"}}},
      {{"--hash"}, {{"(a b c)\n", "9765d872175137b11ad01dabd0b0890444b4069f\n"}}},
  };
  for (const auto &d : dialogues) {
    tty_session s;
    ASSERT_TRUE(tty_start(&s, "trevex", d.args));
    std::string all;
    for (const Step &step : d.steps) {
      tty_type(&s, step.typed);
      all += step.answer;
      EXPECT_TRUE(tty_wait_for(&s, all, 10)) << "typed " << step.typed << ", got so far: " << s.out;
    }
    tool_result r = tty_finish(&s);
    EXPECT_EQ(r.out.substr(0, all.size()), all);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
