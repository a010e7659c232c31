// SPDX-License-Identifier: MIT
// trevex as a whole: standard output, standard error and exit status, byte
// for byte.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "run_tool.hpp"

namespace {

using namespace std::string_literals;

tool_result trevex(const std::vector<std::string> &args, const std::string &input = "") {
  tool_call call;
  call.program = "trevex";
  call.args = args;
  call.input = input;
  return run_tool(call);
}

struct Case {
  const char *name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

void check(const Case &c) {
  SCOPED_TRACE(c.name);
  tool_result r = trevex(c.args, c.input);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
}

const std::string prog = bin_path("trevex");

TEST(TrevexConversion, AdvancedLayout) {
  const Case cases[] = {
      {"empty input", {}, "", "", "", 0},
      {"white space only", {}, " \n\t \n", "", "", 0},
      {"one string", {}, "3:abc", "abc\n", "", 0},
      {"second element on the line, the rest under it", {}, "(a b c d)", "(a b\n   c\n   d)\n", "", 0},
      {"nested list as second element", {}, "(a (b c d) e)", "(a (b c\n      d)\n   e)\n", "", 0},
      {"list first stays on the line", {}, "((a b) c)", "((a b) c)\n", "", 0},
      {"empty lists", {}, "(()())", "(() ())\n", "", 0},
      {"each expression on its own line", {}, "(a)b\"c d\"", "(a)\nb\n\"c d\"\n", "", 0},
      {"display hint", {}, "[text/plain]abc ([\"x y\"]|AAE=| z)",
       "[text/plain]abc\n([\"x y\"]|AAE=| z)\n", "", 0},
      {"strings take their advanced form", {}, "(3:foo3:1232:\x00\x01 0:)"s,
       "(foo \"123\"\n     |AAE=|\n     \"\")\n", "", 0},
  };
  for (const Case &c : cases) check(c);
  // 30 bytes are 40 base64 characters; the region opens at column 4, so the
  // continuation lines are indented by four spaces and hold 16 characters.
  std::string b64;
  for (int i = 0; i < 10; i++) b64 += "gICA";
  tool_result r = trevex({"-w", "20"}, "(x |" + b64 + "|)");
  EXPECT_EQ(r.out, "(x |" + b64.substr(0, 16) + "\n    " + b64.substr(16, 16) + "\n    " + b64.substr(32) +
                       "|)\n");
  EXPECT_EQ(r.status, 0);
}

TEST(TrevexConversion, Comments) {
  const Case cases[] = {
      {"first in a list: indentation after the parenthesis, every element on its own line", {},
       "(; note\n a b)", "(; note\n a\n b)\n", "", 0},
      {"top level: its own line and exactly one line feed", {}, "; hi\n(a)\n; bye\n",
       "; hi\n(a)\n; bye\n", "", 0},
      {"second element", {}, "(a ; c\n b c)", "(a ; c\n   b\n   c)\n", "", 0},
      {"last element", {}, "(a b ; c\n)", "(a b\n   ; c\n   )\n", "", 0},
      {"two in a row", {}, "(a b ; c\n ; d\n e)", "(a b\n   ; c\n   ; d\n   e)\n", "", 0},
      {"dropped in the canonical syntax", {"-s", "canonical"}, "; x\n(a ; y\n b)", "(1:a1:b)", "", 0},
      {"empty region in the transport syntax", {"-s", "transport"}, "; x\n", "{}\n", "", 0},
  };
  for (const Case &c : cases) check(c);
}

TEST(TrevexConversion, OtherSyntaxes) {
  const Case cases[] = {
      {"canonical, back to back", {"-s", "canonical"}, "(a b)\n(c d)\n", "(1:a1:b)(1:c1:d)", "", 0},
      {"canonical display hint", {"-s", "canonical"}, "[text/plain]abc", "[10:text/plain]3:abc", "", 0},
      {"transport", {"-s", "transport"}, "(a b)", "{KDE6YTE6Yik=}\n", "", 0},
      {"transport input read in place", {}, "(x {KDM6Zm9vKQ==} {Mzpmb28=})", "(x (foo)\n   foo)\n", "", 0},
      {"hex", {"-s", "hex"}, "(|AAE=| foo)", "(#0001# foo)\n", "", 0},
      {"hex survives a later advanced", {"-s", "hex", "-s", "advanced"}, "|AAE=|", "#0001#\n", "", 0},
      {"advanced writes base64", {}, "#0001#", "|AAE=|\n", "", 0},
      {"last syntax wins", {"-s", "transport", "-s", "canonical"}, "(a b)", "(1:a1:b)", "", 0},
      {"abbreviated long option", {"--syn=canonical"}, "a", "1:a", "", 0},
  };
  for (const Case &c : cases) check(c);
}

TEST(TrevexConversion, TransportWrapsAt72) {
  std::string input = "(" + std::string(150, 'x') + ")";
  tool_result r = trevex({"-s", "transport"}, input);
  ASSERT_EQ(r.status, 0) << r.err;
  // 156 canonical bytes are 208 base64 characters: "{" and 71, then a space
  // and 71, then a space and the last 66 with the closing brace.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(r.out.substr(start, nl - start));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 72u);
  EXPECT_EQ(lines[0].substr(0, 5), "{KDE1");
  EXPECT_EQ(lines[1].size(), 72u);
  EXPECT_EQ(lines[1][0], ' ');
  EXPECT_EQ(lines[2].size(), 68u);
  EXPECT_EQ(lines[2][0], ' ');
  EXPECT_EQ(lines[2].back(), '}');
  EXPECT_EQ(start, r.out.size());
  tool_result back = trevex({"-s", "canonical"}, r.out);
  EXPECT_EQ(back.out, "(150:" + std::string(150, 'x') + ")");
}

TEST(TrevexConversion, ErrorsKeepWhatWasWritten) {
  const Case cases[] = {
      {"end of input inside a list", {}, "(a)(b", "(a)\n(b", "Unexpected end of file.\n", 1},
      {"unmatched end of list", {"-s", "canonical"}, "(a))", "(1:a)", "Unmatched end of list.\n", 1},
  };
  for (const Case &c : cases) check(c);
}

TEST(TrevexOnce, ReadsOneTokenPastTheFirstItem) {
  const Case cases[] = {
      {"first item only", {"--once"}, "(a)(b)", "(a)\n", "", 0},
      {"unmatched end of list after the first item", {"--once"}, "(a))", "(a)\n", "Unmatched end of list.\n", 1},
      {"a comment is an item", {"--once"}, "; c\n(a)", "; c\n", "", 0},
      {"no item", {"--once"}, "", "", "trevex: No input expression.\n", 1},
      {"white space only", {"--once"}, "  \n", "", "trevex: No input expression.\n", 1},
  };
  for (const Case &c : cases) check(c);
}

// Runs trevex with `args` and a regular file holding `input` on standard
// input, output discarded; returns what the next reader of the same open
// file reads, with the exit status in *status.
std::string rest_of_file_after(const std::vector<std::string> &args, const std::string &input, int *status) {
  std::string path = testing::TempDir() + "trevex_rest_XXXXXX";
  int fd = mkstemp(path.data());
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  lseek(fd, 0, SEEK_SET);
  std::vector<std::string> words = tool_command("trevex", args);
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  std::string rest;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) rest.append(buf, n);
  close(fd);
  std::remove(path.c_str());
  return rest;
}

// With --once on a file, whoever reads standard input next finds the rest
// of it: the input the item did not need is given back, however far ahead
// it was read (the expressions fill several of the buffers it is read in).
TEST(TrevexOnce, LeavesTheRestOfAFileToTheNextReader) {
  std::string plain;
  for (int i = 0; i < 5000; i++) plain += "(item " + std::to_string(i) + " |YWJjZGVm| 3:xyz)\n";
  // After the item its next token is read, and the character after it: the
  // "(" and the "i" of a list, or the "{" of a region and the "KD" and "E"
  // that decode to its "(" and its "1".
  const std::string region_first = "{KDE6YSk=} " + plain;
  const struct {
    const std::string &items;
    size_t read_after;
  } rests[] = {{plain, 2}, {region_first, 4}};
  for (const auto &rest_case : rests)
  for (const std::string &first : {std::string("(a (b c) d)"), std::string("{KDE6YSgxOmIxOmMpMTpkKQ==}"),
                                   std::string("(") + std::string(70000, 'x') + ")"}) {
    const std::string &items = rest_case.items;
    SCOPED_TRACE(first.substr(0, 20) + " then " + items.substr(0, 12));
    int status;
    std::string rest = rest_of_file_after({"--once", "-s", "canonical"}, first + " " + items, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(rest == items.substr(rest_case.read_after))
        << rest.size() << " bytes left, beginning " << rest.substr(0, 40);
  }
}

// A fatal error inside decoded text leaves the file where reading it one
// character at a time stops: just after the character the error was found
// at, or that completed the byte it was found in, whatever the reader had
// decoded ahead of it.
TEST(TrevexErrors, LeaveTheRestOfAFileAfterTheFailingCharacter) {
  const struct {
    std::string input, rest;
  } cases[] = {
      {"{KGEp}rest", "p}rest"},                // "(a)": the "a" is refused in a region
      {"{KDE6YSAxOmIp}rest", "xOmIp}rest"},    // "(1:a 1:b)": the space
      {"{KDE6YQ==  }rest", "est"},             // "(1:a": the region ends too early
      {"#6162zz63#rest", "z63#rest"},          // an invalid character
      {"|YWJj!ZGVm|rest", "ZGVm|rest"},
      {"2#616263  #rest", "  #rest"},          // a byte too many
      {"(a |YWJj\nZGVm\n!!|) rest", "!|) rest"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    int status;
    EXPECT_EQ(rest_of_file_after({}, c.input, &status), c.rest);
    EXPECT_EQ(status, 1);
  }
}

// Standard input made unbuffered by stdbuf, so that every byte takes the
// reader's one-byte path; only for programs run directly, as a wrapper's
// program may be built for another machine than the library.
bool have_stdbuf() { return !tool_wrapped() && access("/usr/libexec/coreutils/libstdbuf.so", R_OK) == 0; }
const std::vector<std::string> unbuffered_input = {"LD_PRELOAD=/usr/libexec/coreutils/libstdbuf.so",
                                                   "_STDBUF_I=0"};

// Runs trevex on `input` read from a regular file, which it takes in
// blocks of 64 KiB (the runs then take most of it), from a pipe, and where
// stdbuf is there, from an unbuffered pipe one byte at a time: the three
// must end alike. The file's result.
tool_result trevex_every_way(const std::vector<std::string> &args, const std::string &input) {
  std::string path = testing::TempDir() + "trevex_in_XXXXXX";
  int fd = mkstemp(path.data());
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fd);
  tool_call call;
  call.program = "trevex";
  call.args = args;
  call.stdin_path = path;
  const tool_result on_file = run_tool(call);
  std::remove(path.c_str());
  call.stdin_path.clear();
  call.input = input;
  const tool_result piped = run_tool(call);
  EXPECT_EQ(piped.out, on_file.out) << "piped";
  EXPECT_EQ(piped.err, on_file.err) << "piped";
  EXPECT_EQ(piped.status, on_file.status) << "piped";
  if (have_stdbuf()) {
    call.env = unbuffered_input;
    const tool_result one_byte = run_tool(call);
    EXPECT_EQ(one_byte.out, on_file.out) << "one byte at a time";
    EXPECT_EQ(one_byte.err, on_file.err) << "one byte at a time";
    EXPECT_EQ(one_byte.status, on_file.status) << "one byte at a time";
  }
  return on_file;
}

// With --positions every fault found in the input is preceded by the place
// of the character the reader was at: the one it refused, the byte after a
// token the parser refused, the place after the last byte at the end of
// input. In encoded text it is the raw character that completed the byte
// the fault was found in. Without the option the message stands alone.
TEST(TrevexPositions, EachFaultAtItsPlace) {
  const struct {
    const char *name;
    std::string input;
    std::string place;  // what precedes the message
    std::string message;
    std::vector<std::string> args = {};
  } cases[] = {
      // The canonical syntax.
      {"a verbatim string cut short", "(3:abc4:de)", "stdin:1:12: byte 11: ", "Unexpected end of file.\n"},
      {"a bad marker", "(3:abc3x:def)", "stdin:1:8: byte 7: ", "Invalid string.\n"},
      {"a length that overflows at its tenth digit", "(99999999999:a)", "stdin:1:11: byte 10: ",
       "String length too large.\n"},
      {"an unmatched end of list, found after it", "(1:a))(1:b)", "stdin:1:7: byte 6: ",
       "Unmatched end of list.\n"},
      {"a short quoted string", "(3\"ab\")", "stdin:1:6: byte 5: ", "Unexpected end of string.\n"},
      {"a coded string too long", "2#616263  #", "stdin:1:8: byte 7: ", "Coded string too long.\n"},
      // The advanced syntax, over several lines.
      {"an octal escape that is not one", "(a\n (b c)\n \"x\\qy\" \"\\o\")", "stdin:3:11: byte 20: ",
       "Invalid octal escape.\n"},
      {"a hexadecimal escape ended by a line feed", "(a\n\"\\x4\n\")", "stdin:2:5: byte 7: ",
       "Invalid hexadecimal escape.\n"},
      {"a length without a marker", "(a\n  12x)", "stdin:2:5: byte 7: ", "Invalid string.\n"},
      {"a byte that starts no token", "(a \x01)", "stdin:1:4: byte 3: ", "Invalid token.\n"},
      {"a display hint of two strings", "([a b]c)", "stdin:1:6: byte 5: ", "Syntax error.\n"},
      {"an unmatched end of display hint", "(a])", "stdin:1:4: byte 3: ", "Unmatched end of display hint.\n"},
      {"end of input in a quoted string", "(a\nb\n\"abc", "stdin:3:5: byte 9: ", "Unexpected end of file.\n"},
      {"end of input after a comment", "; note\n(a b\n", "stdin:3:1: byte 12: ", "Unexpected end of file.\n"},
      {"no item", "  \n  ", "stdin:2:3: byte 5: ", "trevex: No input expression.\n", {"--once"}},
      // Hexadecimal and base64 strings.
      {"an invalid hexadecimal digit", "(a #6162zz63#)", "stdin:1:9: byte 8: ", "Invalid coded data.\n"},
      {"an invalid base64 digit on the third line", "(a |YWJj\nZGVm\n!!|) rest", "stdin:3:1: byte 14: ",
       "Invalid coded data.\n"},
      {"an incomplete base64 group, found at the terminator", "|YWJ|", "stdin:1:5: byte 4: ",
       "Invalid coded data.\n"},
      {"end of input in a hexadecimal string", "(a #6162", "stdin:1:9: byte 8: ",
       "Unexpected end of file in coded data.\n"},
      // Transport regions: "(a)", "(1:a 1:b)", "(1:a", "(1:", "(1#61#)".
      {"an advanced string in the second region", "{KDE6YSk=}\n{KGEp}", "stdin:2:4: byte 14: ",
       "Encountered advanced string in canonical mode.\n"},
      {"white space in a region", "{KDE6YSAxOmIp}", "stdin:1:8: byte 7: ",
       "Whitespace encountered in canonical mode.\n"},
      {"a region that ends inside a list", "{KDE6YQ==}rest", "stdin:1:11: byte 10: ",
       "Unexpected end of transport encoding.\n"},
      {"an invalid character in a region", "{KDE6*}", "stdin:1:6: byte 5: ", "Invalid coded data.\n"},
      {"a coded string in a region", "{KDEjNjEjKQ==}", "stdin:1:5: byte 4: ",
       "Coded string inside transport data is not supported.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back("--positions");
    tool_result with = trevex_every_way(args, c.input);
    EXPECT_EQ(with.err, c.place + c.message);
    EXPECT_EQ(with.status, 1);
    tool_result without = trevex_every_way(c.args, c.input);
    EXPECT_EQ(without.err, c.message);
    EXPECT_EQ(without.out, with.out);
    EXPECT_EQ(without.status, 1);
  }
}

// Places far into the input: after many buffers of the file, and after a
// verbatim string longer than a buffer, which is read past it, its line
// feeds counted with the rest.
TEST(TrevexPositions, FarIntoTheInput) {
  std::string lines;
  for (int i = 0; i < 20000; i++) lines += "(item n" + std::to_string(i) + " |YWJjZGVm| 3:xyz)\n";
  std::string long_string;
  for (int i = 0; i < 3000; i++) long_string += std::string(99, 'a' + i % 26) + "\n";
  const struct {
    std::string before, fault, message;
  } cases[] = {
      {lines + "(last 3", "x)", "Invalid string.\n"},
      {lines + "(" + std::to_string(long_string.size()) + ":" + long_string + "\n  #6", "z#)",
       "Invalid coded data.\n"},
      {"(" + std::to_string(long_string.size()) + ":" + long_string, "", "Unexpected end of file.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    // The reader refuses the first byte of `fault`, or meets the end of
    // input there.
    const size_t offset = c.before.size();
    const size_t line_feeds = std::count(c.before.begin(), c.before.end(), '\n');
    const size_t column = offset - (c.before.rfind('\n') + 1) + 1;
    tool_result r = trevex_every_way({"--positions", "-s", "canonical"}, c.before + c.fault);
    EXPECT_EQ(r.err, "stdin:" + std::to_string(line_feeds + 1) + ":" + std::to_string(column) + ": byte " +
                         std::to_string(offset) + ": " + c.message);
    EXPECT_EQ(r.status, 1);
  }
}

TEST(TrevexHash, Fingerprints) {
  const std::string sha1_ab = "1ed4d7f588563c22c1e18d176214f89bbbc2b183\n";  // (1:a1:b)
  const std::string sha1_empty = "da39a3ee5e6b4b0d3255bfef95601890afd80709\n";
  const std::string warning = "trevex: Combining --hash and -s usually makes no sense.\n";
  const Case cases[] = {
      {"default sha1", {"--hash"}, "(a b)", sha1_ab, "", 0},
      {"one line per expression", {"--hash"}, "(a b)\n(1:a1:b)", sha1_ab + sha1_ab, "", 0},
      {"explicit sha1", {"--hash=sha1"}, "(a b)", sha1_ab, "", 0},
      {"alias", {"--raw-hash"}, "(a b)", sha1_ab, "", 0},
      {"abbreviated", {"--ha"}, "(a b)", sha1_ab, "", 0},
      {"md5", {"--hash=md5"}, "(a \"b c\" #0001#)", "b2a5319a99f783afdbd844782bf10e4d\n", "", 0},
      {"sha256", {"--hash=sha256"}, "(a \"b c\" #0001#)",
       "82e7b93352b419682a7dcac5f599dbc5bd34987eeac2dddc0c924dc1631532c5\n", "", 0},
      {"top-level comment hashes empty input", {"--hash"}, "; c\n(a b)", sha1_empty + sha1_ab, "", 0},
      {"width 8: lines of ten digits", {"-w", "8", "--hash"}, "(a b)",
       "1ed4d7f588\n563c22c1e1\n8d176214f8\n9bbbc2b183\n", "", 0},
      {"hash overrides an earlier syntax, silently", {"-s", "transport", "--hash"}, "(a b)", sha1_ab, "", 0},
      {"canonical after hash: warning, same digest", {"--hash", "-s", "canonical"}, "(a b)", sha1_ab, warning,
       0},
      // The layout's line breaks reach the stream; the rest is hashed, and
      // the column stays 0, so the breaks are not indented.
      {"advanced after hash hashes the advanced text", {"--hash", "-s", "advanced"}, "(a b c)",
       "\nbf992c575d7a1cd8178112fa095661dc3ef69668\n", warning, 0},
      // The region's characters reach the stream; "{", its final "k=" and
      // "}" are hashed.
      {"transport after hash", {"--hash", "-s", "transport"}, "(a b)",
       "KDE6YTE6Yib1d7d1a0279dd249e87c6ca0e1623609f4546c9a\n", warning, 0},
      {"algorithm as a separate word", {"--hash", "sha1"}, "(a b)", "",
       "trevex: Command line takes no arguments, only options.\n", 1},
      {"names are case-sensitive", {"--hash=SHA1"}, "(a b)", "", "trevex: Unknown hash algorithm `SHA1'\n", 1},
      {"unknown algorithm", {"--hash=sha513"}, "", "", "trevex: Unknown hash algorithm `sha513'\n", 1},
  };
  for (const Case &c : cases) check(c);
}

// Every algorithm orvik-sum lists, each at its whole digest, is offered for
// --hash, named in the help text, and gives orvik-sum's digest of the
// expression's canonical form.
TEST(TrevexHash, EveryAlgorithmOfTheLibrary) {
  tool_call list;
  list.program = "orvik-sum";
  list.args = {"--list"};
  const tool_result listed = run_tool(list);
  ASSERT_EQ(listed.status, 0);
  std::vector<std::string> names;
  for (size_t at = listed.out.find('\n') + 1; at < listed.out.size(); at = listed.out.find('\n', at) + 1) {
    const size_t start = listed.out.find_first_not_of(' ', at);
    names.push_back(listed.out.substr(start, listed.out.find(' ', start) - start));
  }
  ASSERT_GE(names.size(), 6u);
  const tool_result help = trevex({"--help"});
  std::string offered;  // the names of the help text, one line
  for (size_t at = help.out.find("algorithms:\n") + 12; help.out.compare(at, 28, std::string(28, ' ')) == 0;
       at = help.out.find('\n', at) + 1)
    offered += (offered.empty() ? "" : " ") + help.out.substr(at + 28, help.out.find('\n', at) - at - 28);
  std::string expected_offered = "md5, sha1, sha256";
  for (const std::string &name : names)
    if (name != "md5" && name != "sha1" && name != "sha256") expected_offered += ", " + name;
  EXPECT_EQ(offered, expected_offered + " (default is sha1).");

  const std::string input = "(3:abc [text/plain]\"a b\" (#00ff# |YWJj|) ; c\n x)\n(y)";
  const std::string canonical = trevex({"-s", "canonical"}, input).out;
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    tool_call sum;
    sum.program = "orvik-sum";
    sum.args = {"-a", name, "--untagged"};
    std::string expected;
    for (const std::string &item : {canonical.substr(0, canonical.find(")(") + 1),
                                    canonical.substr(canonical.find(")(") + 1)}) {
      sum.input = item;
      const tool_result digest = run_tool(sum);
      ASSERT_EQ(digest.status, 0);
      expected += digest.out.substr(0, digest.out.find(' ')) + "\n";
    }
    const tool_result r = trevex({"-w", "0", "--hash=" + name}, input);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(TrevexHash, SameExpressionInEverySyntax) {
  // (1:a3:b c2:\x00\x01) written in each syntax, and in mixtures of them.
  const std::string expected = "049b80b273caf6035c29fc42073c07b69113e9c1\n";
  const std::string inputs[] = {
      "(1:a3:b c2:\x00\x01)"s,
      "(a \"b c\" |AAE=|)",
      "(a \"b c\" #0001#)",
      "( a\n  ; a comment\n  3\"b c\"\n  2#00 01# )",
      "{KDE6YTM6YiBjMjoAASk=}",
      "{KDE6YTM6\n YiBjMjoAASk=}",
      "(a {MzpiIGM=} #0001#)",
  };
  for (const std::string &in : inputs) {
    tool_result r = trevex({"--hash"}, in);
    EXPECT_EQ(r.out, expected) << testing::PrintToString(in) << "\n" << r.err;
    EXPECT_EQ(r.status, 0);
  }
}

TEST(TrevexOptions, Width) {
  // A 20-byte digest at column 0 shows the width: lines of max(width, 10).
  const std::string digest = "1ed4d7f588563c22c1e18d176214f89bbbc2b183";
  auto lines_of = [&](size_t n) {
    std::string s;
    for (size_t at = 0; at < digest.size(); at += n) s += digest.substr(at, n) + "\n";
    return s;
  };
  const std::pair<const char *, std::string> valid[] = {
      {"0", lines_of(40)},      {"8", lines_of(10)},           {"010", lines_of(10)},
      {"020", lines_of(16)},    {"0x20", lines_of(32)},        {"0X14", lines_of(20)},
      {" +16", lines_of(16)},   {"-0", lines_of(40)},          {"2147483647", lines_of(40)},
  };
  for (const auto &[width, out] : valid) {
    tool_result r = trevex({"--hash", "-w", width}, "(a b)");
    EXPECT_EQ(r.out, out) << "width " << width;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  const char *invalid[] = {"-1", "7x", "4294967296", "2147483648", "", "0x", "9999999999999999999999", "8 "};
  for (const char *width : invalid) {
    tool_result r = trevex({"-w", width}, "(a b)");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "trevex: Invalid width `"s + width + "'.\n");
    EXPECT_EQ(r.status, 1);
  }
  tool_result r = trevex({"--width=0x10", "--hash"}, "(a b)");
  EXPECT_EQ(r.out, lines_of(16));
}

TEST(TrevexOptions, ErrorsAndOrder) {
  const std::string version = "trevex (orvik " ORVIK_VERSION ")\n";
  const Case cases[] = {
      {"version", {"-V"}, "", version, "", 0},
      {"long version", {"--version"}, "", version, "", 0},
      {"version before an invalid option", {"-V", "--bogus"}, "", version, "", 0},
      {"version before an invalid width", {"--version", "-w", "x"}, "", version, "", 0},
      {"invalid option before version", {"--bogus", "-V"}, "", "", prog + ": unrecognized option '--bogus'\n", 1},
      {"invalid width before version", {"-w", "x", "-V"}, "", "", "trevex: Invalid width `x'.\n", 1},
      {"unknown syntax", {"-s", "Advanced"}, "(a)", "",
       "Available syntax variants: advanced, transport, canonical\n", 1},
      {"extra argument", {"file"}, "(a)", "", "trevex: Command line takes no arguments, only options.\n", 1},
      {"options are permuted past arguments", {"file", "-V"}, "", version, "", 0},
      {"-- ends the options", {"--", "-V"}, "", "", "trevex: Command line takes no arguments, only options.\n",
       1},
      {"unknown short option", {"-x"}, "", "", prog + ": invalid option -- 'x'\n", 1},
      {"missing argument", {"-s"}, "", "", prog + ": option requires an argument -- 's'\n", 1},
      {"missing long argument", {"--width"}, "", "", prog + ": option '--width' requires an argument\n", 1},
      {"unwanted argument", {"--once=1"}, "", "", prog + ": option '--once' doesn't allow an argument\n", 1},
      {"ambiguous abbreviation", {"--h"}, "", "",
       prog + ": option '--h' is ambiguous; possibilities: '--help' '--hash'\n", 1},
  };
  for (const Case &c : cases) check(c);

  tool_result r = trevex({"--help", "--bogus"});
  EXPECT_EQ(r.out.substr(0, 26), "Usage: trevex [OPTION...]\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(TrevexOptions, PosixlyCorrectStopsAtTheFirstArgument) {
  tool_call call;
  call.program = "trevex";
  call.args = {"file", "-V"};
  call.env = {"POSIXLY_CORRECT=1"};
  tool_result r = run_tool(call);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "trevex: Command line takes no arguments, only options.\n");
  EXPECT_EQ(r.status, 1);
}

TEST(TrevexOptions, Help) {
  tool_result r = trevex({"--help"});
  const std::string head =
      "Usage: trevex [OPTION...]\n"
      "  Conversion:     trevex [OPTION...] <INPUT-SEXP\n"
      "  Fingerprinting: trevex --hash=HASH <INPUT-SEXP\n"
      "\n"
      "Reads an s-expression on stdin, and outputs the same\n"
      "sexp on stdout, possibly with a different syntax.\n"
      "\n"
      "       --hash[=ALGORITHM]   Outputs only the hash of the expression.\n"
      "                            Available hash algorithms:\n"
      // The names, as many lines as they take (TrevexHash tests them).
      "@"
      "   -s, --syntax=SYNTAX      The syntax used for the output. Available\n"
      "                            variants: advanced, hex, transport, canonical\n"
      "       --once               Process only the first s-expression.\n"
      "   -w, --width=WIDTH        Linewidth for base64 encoded data.\n"
      "                            Zero means no limit.\n"
      "       --lock               Lock output file.\n"
      "       --positions          Precede each error in the input with\n"
      "                            where it was found: line, column, byte.\n"
      "       --raw-hash           Alias for --hash, for compatibility\n"
      "                            with yarrel-1.x.\n"
      "\n"
      "Report bugs to ";
  // The names' lines: indented by 28 columns, none wider than 79, the last
  // one ending with the default.
  const size_t names_at = head.find('@');
  const size_t names_end = r.out.find("   -s, --syntax");
  ASSERT_NE(names_end, std::string::npos);
  const std::string names = r.out.substr(names_at, names_end - names_at);
  for (size_t at = 0; at < names.size(); at = names.find('\n', at) + 1) {
    EXPECT_EQ(names.compare(at, 28, std::string(28, ' ')), 0) << names;
    EXPECT_LE(names.find('\n', at) - at, 79u) << names;
  }
  EXPECT_EQ(names.substr(names.size() - 20), " (default is sha1).\n");
  const std::string out = r.out.substr(0, names_at) + "@" + r.out.substr(names_end);
  ASSERT_GT(out.size(), head.size());
  EXPECT_EQ(out.substr(0, head.size()), head);
  // The address is set at build time: one line, ending in a full stop.
  std::string address = out.substr(head.size());
  EXPECT_GT(address.size(), 2u);
  EXPECT_EQ(address.find('\n'), address.size() - 1);
  EXPECT_EQ(address.substr(address.size() - 2), ".\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(TrevexOutput, FullDevice) {
  // A small output fits the stdio buffer: the final flush fails.
  tool_call small;
  small.program = "trevex";
  small.input = "(a b)";
  small.stdout_path = "/dev/full";
  tool_result r = run_tool(small);
  EXPECT_EQ(r.err, "Final fflush failed: No space left on device.\n");
  EXPECT_EQ(r.status, 1);

  // A large one fails on the way.
  tool_call large = small;
  large.input = "(" + std::string(100000, 'x') + ")";
  r = run_tool(large);
  EXPECT_EQ(r.err, "Write failed: No space left on device\n");
  EXPECT_EQ(r.status, 1);
}

TEST(TrevexOutput, ClosedStandardOutput) {
  tool_call call;
  call.program = "trevex";
  call.input = "(a b)";
  call.close_stdout = true;
  tool_result r = run_tool(call);
  EXPECT_EQ(r.err, "Final fflush failed: Bad file descriptor.\n");
  EXPECT_EQ(r.status, 1);

  call.args = {"--lock"};
  r = run_tool(call);
  EXPECT_EQ(r.err, "Locking output file failed: Bad file descriptor\n");
  EXPECT_EQ(r.status, 1);
}

std::string temp_path(const char *name) {
  return testing::TempDir() + "trevex_" + name + "_" + std::to_string(getpid());
}

TEST(TrevexOutput, LockWaitsForTheHolder) {
  const std::string path = temp_path("lock");
  std::remove(path.c_str());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Take the same lock trevex asks for, hold it a moment, write a line
    // and end, which releases it.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLKW, &fl) != 0) _exit(2);
    (void)!write(ready[1], "x", 1);
    usleep(400000);
    (void)!write(fd, "holder\n", 7);
    _exit(0);
  }
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);

  tool_call call;
  call.program = "trevex";
  call.args = {"--lock"};
  call.input = "(a b)";
  call.stdout_path = path;
  auto start = std::chrono::steady_clock::now();
  tool_result r = run_tool(call);
  auto waited = std::chrono::steady_clock::now() - start;
  int ws;
  waitpid(holder, &ws, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file_bytes(path), "holder\n(a b)\n");
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  std::remove(path.c_str());
}

TEST(TrevexNesting, AMillionListsInEverySyntax) {
  const size_t depth = 1000000;
  const std::string input = std::string(depth, '(') + std::string(depth, ')');
  tool_result adv = trevex({}, input);
  EXPECT_EQ(adv.status, 0) << adv.err.substr(0, 200);
  EXPECT_TRUE(adv.out == input + "\n") << adv.out.size();

  tool_result canon = trevex({"-s", "canonical"}, input);
  EXPECT_EQ(canon.status, 0) << canon.err.substr(0, 200);
  EXPECT_TRUE(canon.out == input) << canon.out.size();

  tool_result transport = trevex({"-s", "transport"}, input);
  EXPECT_EQ(transport.status, 0) << transport.err.substr(0, 200);
  EXPECT_EQ(transport.out.substr(0, 5), "{KCgo");
  // Read back in place, the region gives the same lists.
  tool_result back = trevex({"-s", "canonical"}, transport.out);
  EXPECT_EQ(back.status, 0) << back.err.substr(0, 200);
  EXPECT_TRUE(back.out == input) << back.out.size();

  tool_result hash = trevex({"--hash"}, input);
  EXPECT_EQ(hash.status, 0);
  EXPECT_EQ(hash.out.size(), 41u);

  // Nested with several elements per list, so that every level keeps its
  // own indentation (which grows by three columns a level: the output grows
  // with the square of the depth).
  std::string wide;
  for (size_t i = 0; i < 1000; i++) wide += "(a b c ";
  wide += std::string(1000, ')');
  tool_result w = trevex({"-s", "canonical"}, wide);
  EXPECT_EQ(w.status, 0);
  tool_result wa = trevex({}, wide);
  EXPECT_EQ(wa.status, 0);
  tool_result wb = trevex({"-s", "canonical"}, wa.out);
  EXPECT_TRUE(wb.out == w.out);
}

// Every fixture reads back to the same canonical form from each syntax and
// width, and the advanced output is a fixed point of the conversion. (A
// top-level comment is left out of the corpus: in the transport syntax it
// becomes an empty region, which does not read back.)
TEST(TrevexRoundTrip, Corpus) {
  const char *fixtures[] = {
      "tokens.sexp",  "display.sexp",      "comments.sexp",     "escapes.sexp",
      "nested.sexp",  "transport.sexp",    "binary.canonical",  "rsa-key.canonical",
  };
  for (const char *name : fixtures) {
    SCOPED_TRACE(name);
    const std::string input = read_file_bytes(fixture_path("sexp/"s + name));
    ASSERT_FALSE(input.empty());
    tool_result canon = trevex({"-s", "canonical"}, input);
    ASSERT_EQ(canon.status, 0) << canon.err;
    ASSERT_FALSE(canon.out.empty());
    for (const char *width : {"0", "8", "72"}) {
      for (const char *syntax : {"advanced", "transport", "hex"}) {
        SCOPED_TRACE("-s "s + syntax + " -w " + width);
        tool_result once = trevex({"-s", syntax, "-w", width}, input);
        ASSERT_EQ(once.status, 0) << once.err;
        tool_result back = trevex({"-s", "canonical"}, once.out);
        EXPECT_EQ(back.err, "");
        EXPECT_EQ(back.out, canon.out);
        if (syntax != "transport"s) {
          tool_result again = trevex({"-s", syntax, "-w", width}, once.out);
          EXPECT_EQ(again.out, once.out);
        }
      }
    }
  }
}

}  // namespace
