// SPDX-License-Identifier: MIT
// orvik-sum from the outside: one row per command line, with its standard
// input and the exact standard output, standard error and exit status.
// Files are made in a fresh directory that is the current one during the
// test, so names like "-" and "abc" are plain relative paths.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sum/digest_list.hpp"
#include "run_tool.hpp"

namespace {

struct sum_case {
  std::vector<std::string> args{};
  std::string input{};
  std::string out{};
  std::string err{};  // "%P" stands for the program's path, as getopt prints it
  int status = 0;
  std::string stdin_path{};
  std::string stdout_path{};
  bool close_stdout = false;
  std::vector<std::string> env{};
};

std::string unhex(const std::string &hex) {
  std::string s;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) s += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return s;
}

std::string with_program(std::string err) {
  const std::string path = bin_path("orvik-sum");
  for (size_t at; (at = err.find("%P")) != std::string::npos;) err.replace(at, 2, path);
  return err;
}

const std::string usage =
    "orvik-sum -a ALGORITHM [OPTIONS] [FILE ...]\n"
    "Options:\n"
    "  --help              Show this help.\n"
    "  -V, --version       Show version information.\n"
    "  --list              List supported hash algorithms.\n"
    "  -a, --algorithm=ALG Hash algorithm to use.\n"
    "  -l, --length=LENGTH Desired digest length (octets)\n"
    "  --raw               Raw binary output.\n"
    "  -c, --check         Check lists of own, HEX  NAME or TAG (NAME) = HEX lines.\n"
    "  --quiet             With -c, no line for a file that matched.\n"
    "  --status            With -c, no output: the exit status tells.\n"
    "  --ignore-missing    With -c, pass over listed files that don't exist.\n"
    "  --strict            With -c, accepted: every bad line fails the check.\n"
    "  -w, --warn          With -c, accepted: every bad line is reported.\n"
    "  --tag               Write TAG (NAME) = HEX lines.\n"
    "  --untagged          Write HEX  NAME lines.\n";
const std::string version = "orvik-sum (orvik " ORVIK_VERSION ")\n";
const std::string list =
    "      name digestsize (internal block size), in units of octets\n"
    "       md5 16 (64)\n"
    "      sha1 20 (64)\n"
    "    sha224 28 (64)\n"
    "    sha256 32 (64)\n"
    "    sha384 48 (128)\n"
    "    sha512 64 (128)\n"
    "sha512-224 28 (128)\n"
    "sha512-256 32 (128)\n"
    "   blake2b 64 (128)\n"
    "   blake2s 32 (64)\n"
    "  sha3-224 28 (144)\n"
    "  sha3-256 32 (136)\n"
    "  sha3-384 48 (104)\n"
    "  sha3-512 64 (72)\n"
    "  shake128 32 (168)\n"
    "  shake256 64 (136)\n";

struct orvik_name_size {
  const char *name;
  unsigned size;  // digest bytes
};
constexpr orvik_name_size algorithms[] = {{"md5", 16},    {"sha1", 20},   {"sha224", 28},
                                          {"sha256", 32}, {"sha384", 48}, {"sha512", 64}};

const std::string mandatory =
    "Algorithm argument (-a option) is mandatory.\nSee orvik-sum --help for further information.\n";
const std::string md5_abc = "900150983cd24fb0 d6963f7d28e17f72 md5\n";
const std::string md5_empty = "d41d8cd98f00b204 e9800998ecf8427e md5\n";
const std::string md5_abc_raw = unhex("900150983cd24fb0d6963f7d28e17f72");
const std::string sha512_abc =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
    "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
const std::string write_failed = "Write failed: No space left on device\n";
const std::string write_closed = "Write failed: Bad file descriptor\n";

std::string too_large(const std::string &n) {
  return "Length argument " + n + " too large for selected algorithm.\n";
}
std::string invalid_length(const std::string &arg) { return "Invalid length argument: `" + arg + "'\n"; }

std::vector<sum_case> cases() {
  return {
      // Information options, wherever they stand, and before later errors.
      {.args = {"--list"}, .out = list},
      {.args = {"--help"}, .out = usage},
      {.args = {"-V"}, .out = version},
      {.args = {"--version", "-a", "nonesuch"}, .out = version},
      {.args = {"--list", "-l", "0"}, .out = list},
      {.args = {"--help", "-l", "abc"}, .out = usage},
      {.args = {"-V", "-l", "-3"}, .out = version},
      {.args = {"-l", "0", "--list"}, .err = invalid_length("0"), .status = 1},
      {.args = {"-l", "0", "--help"}, .err = invalid_length("0"), .status = 1},
      {.args = {"-l", "0", "-V"}, .err = invalid_length("0"), .status = 1},
      {.args = {"-a", "md5", "--li"}, .out = list},

      // Algorithm selection.
      {.args = {}, .input = "abc", .err = mandatory, .status = 1},
      {.args = {"abc"}, .err = mandatory, .status = 1},
      {.args = {"-a", "MD5"},
       .input = "abc",
       .err = "Hash algorithm `MD5' not supported or .\nUse orvik-sum --list to list available algorithms.\n",
       .status = 1},
      {.args = {"-a", "md5"}, .input = "abc", .out = md5_abc},
      {.args = {"--algorithm=sha1"}, .input = "abc",
       .out = "a9993e364706816a ba3e25717850c26c 9cd0d89d sha1\n"},
      {.args = {"-a", "sha1", "--alg", "sha224"}, .input = "abc",
       .out = "23097d223405d822 8642a477bda255b3 2aadbce4bda0b3f7 e36c9da7 sha224\n"},
      {.args = {"-asha256"}, .input = "abc",
       .out = "ba7816bf8f01cfea 414140de5dae2223 b00361a396177a9c b410ff61f20015ad sha256\n"},
      {.args = {"-a", "sha384"}, .input = "abc",
       .out = "cb00753f45a35e8b b5a03d699ac65007 272c32ab0eded163 1a8b605a43ff5bed "
              "8086072ba1e7cc23 58baeca134c825a7 sha384\n"},
      {.args = {"-a", "sha512", "--raw"}, .input = "abc", .out = unhex(sha512_abc)},

      // Lengths, read like atoi.
      {.args = {"-a", "md5", "-l", "5x"}, .input = "abc", .out = "900150983c md5\n"},
      {.args = {"-a", "md5", "-l", " +7"}, .input = "abc", .out = "900150983cd24f md5\n"},
      {.args = {"-a", "md5", "-l", "0"}, .input = "abc", .err = invalid_length("0"), .status = 1},
      {.args = {"-a", "md5", "-l", "-3"}, .input = "abc", .err = invalid_length("-3"), .status = 1},
      {.args = {"-a", "md5", "-l", "abc"}, .input = "abc", .err = invalid_length("abc"), .status = 1},
      {.args = {"-a", "md5", "-l", ""}, .input = "abc", .err = invalid_length(""), .status = 1},
      {.args = {"-a", "md5", "-l", "16"}, .input = "abc", .out = md5_abc},
      {.args = {"-a", "md5", "-l", "17"}, .input = "abc", .err = too_large("17"), .status = 1},
      {.args = {"-a", "md5", "-l", "8"}, .input = "abc", .out = "900150983cd24fb0 md5\n"},
      {.args = {"-a", "md5", "-l", "9"}, .input = "abc", .out = "900150983cd24fb0 d6 md5\n"},
      {.args = {"-a", "md5", "-l", "1"}, .input = "abc", .out = "90 md5\n"},
      {.args = {"-l", "3", "-l", "2", "-a", "md5"}, .input = "abc", .out = "9001 md5\n"},
      {.args = {"-a", "md5", "-l", "2", "--raw"}, .input = "abc", .out = md5_abc_raw.substr(0, 2)},
      // Numbers beyond an int are too large, not wrapped around.
      {.args = {"-a", "md5", "-l", "4294967312"}, .input = "abc", .err = too_large("4294967312"),
       .status = 1},
      {.args = {"-a", "md5", "-l", "99999999999999999999"}, .input = "abc",
       .err = too_large("9223372036854775807"), .status = 1},
      {.args = {"-a", "md5", "-l", "-99999999999999999999"}, .input = "abc",
       .err = invalid_length("-99999999999999999999"), .status = 1},
      // The checks run in order: algorithm first, then the length.
      {.args = {"-l", "99", "-a", "MD5"}, .input = "abc",
       .err = "Hash algorithm `MD5' not supported or .\nUse orvik-sum --list to list available algorithms.\n",
       .status = 1},

      // Files.
      {.args = {"-a", "md5", "empty"}, .out = "empty: " + md5_empty},
      {.args = {"-a", "md5", "abc", "empty"}, .out = "abc: " + md5_abc + "empty: " + md5_empty},
      {.args = {"-a", "md5", "abc", "missing", "empty"},
       .out = "abc: " + md5_abc,
       .err = "Cannot open `missing': No such file or directory\n",
       .status = 1},
      {.args = {"--raw", "-a", "md5", "abc"}, .out = "abc: " + md5_abc_raw},
      {.args = {"--raw", "-a", "md5", "abc", "empty"},
       .out = "abc: " + md5_abc_raw + "empty: " + unhex("d41d8cd98f00b204e9800998ecf8427e")},
      {.args = {"-a", "md5", "-"}, .input = "not read", .out = "-: " + md5_abc},
      {.args = {"-a", "md5", "."}, .out = ".: ", .err = "Reading `.' failed: Is a directory\n", .status = 1},
      // Block boundaries of the reading loop.
      {.args = {"-a", "sha256"}, .input = std::string(32768, 'a'),
       .out = "b217b65e6f205f41 b3fb8ef90cf7c44d a93f630ca0396527 3485bbb21a5cccf5 sha256\n"},
      {.args = {"-a", "sha256"}, .input = std::string(40000, 'a'),
       .out = "72a2f8d2643328a2 e03dcb1b66fdc661 0b95ba3019d88d88 49ce060d0be634ce sha256\n"},

      // Options and names mixed, and POSIXLY_CORRECT stopping at the first name.
      {.args = {"abc", "-a", "md5", "-l", "1"}, .out = "abc: 90 md5\n"},
      {.args = {"-a", "md5", "abc", "-l", "1"},
       .out = "abc: " + md5_abc,
       .err = "Cannot open `-l': No such file or directory\n",
       .status = 1,
       .env = {"POSIXLY_CORRECT=1"}},

      // Failures of standard input and standard output.
      {.args = {"-a", "md5"}, .err = "Reading standard input failed: Is a directory\n", .status = 1,
       .stdin_path = "/"},
      {.args = {"-a", "md5"}, .input = "abc", .err = write_failed, .status = 1,
       .stdout_path = "/dev/full"},
      {.args = {"-a", "md5", "--raw"}, .input = "abc", .err = write_failed, .status = 1,
       .stdout_path = "/dev/full"},
      {.args = {"-a", "md5", "--raw", "abc", "empty"}, .err = write_failed, .status = 1,
       .stdout_path = "/dev/full"},
      {.args = {"-a", "md5", "abc"}, .err = write_closed, .status = 1, .close_stdout = true},
      // The information options too: lost output is not success.
      {.args = {"--help"}, .err = write_failed, .status = 1, .stdout_path = "/dev/full"},
      {.args = {"-V"}, .err = write_failed, .status = 1, .stdout_path = "/dev/full"},
      {.args = {"--list"}, .err = write_failed, .status = 1, .stdout_path = "/dev/full"},
      {.args = {"--help"}, .err = write_closed, .status = 1, .close_stdout = true},
      {.args = {"--version"}, .err = write_closed, .status = 1, .close_stdout = true},
      {.args = {"--list"}, .err = write_closed, .status = 1, .close_stdout = true},

      // getopt's own diagnostics.
      {.args = {"--bogus"}, .err = "%P: unrecognized option '--bogus'\n", .status = 1},
      {.args = {"-x"}, .err = "%P: invalid option -- 'x'\n", .status = 1},
      {.args = {"-a"}, .err = "%P: option requires an argument -- 'a'\n", .status = 1},
      {.args = {"--raw=1"}, .err = "%P: option '--raw' doesn't allow an argument\n", .status = 1},
      {.args = {"--l"}, .err = "%P: option '--l' is ambiguous; possibilities: '--length' '--list'\n",
       .status = 1},
  };
}

class OrvikSum : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvik-sum-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    char *cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    old_cwd_ = cwd;
    std::free(cwd);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    write("empty", "");
    write("abc", "abc");
    write("-", "abc");
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    for (const auto &name : written_) std::remove((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  void write(const std::string &name, const std::string &contents) {
    FILE *f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
    written_.push_back(name);
  }
  static void run_cases(const std::vector<sum_case> &cases) {
    for (const auto &c : cases) {
      std::string shown = "orvik-sum";
      for (const auto &a : c.args) shown += " '" + a + "'";
      SCOPED_TRACE(shown);
      tool_call call;
      call.program = "orvik-sum";
      call.args = c.args;
      call.input = c.input;
      call.stdin_path = c.stdin_path;
      call.stdout_path = c.stdout_path;
      call.close_stdout = c.close_stdout;
      call.env = c.env;
      tool_result r = run_tool(call);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, with_program(c.err));
      EXPECT_EQ(r.status, c.status);
    }
  }
  std::string dir_, old_cwd_;
  std::vector<std::string> written_;
};

TEST_F(OrvikSum, CommandLines) { run_cases(cases()); }

// What orvik-sum writes for a command line that must succeed.
std::string sums(const std::vector<std::string> &args) {
  tool_call call;
  call.program = "orvik-sum";
  call.args = args;
  tool_result r = run_tool(call);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::string no_lines(const std::string &list) {
  return "orvik-sum: " + list + ": no properly formatted digest lines found\n";
}
std::string malformed(const std::string &list, int line) {
  return list + ":" + std::to_string(line) + ": improperly formatted digest line\n";
}
const std::string check_usage = "Usage: orvik-sum -c [--quiet | --status] [FILE ...]\n";

// Lists written by orvik-sum itself, checked back: every algorithm at
// several lengths, names with blanks, ": " and digits in them, files that
// changed or went away, lines of other formats.
TEST_F(OrvikSum, CheckLists) {
  // The names a parser reading from the left, or stopping at the first
  // ": " or blank, gets wrong.
  const std::vector<std::string> names = {"abc", "empty", "-", "a b", "c: d", " lead",
                                          "n: 0123456789abcdef", "q: 00 md5"};
  for (size_t i = 3; i < names.size(); i++) write(names[i], "contents of " + names[i]);

  std::string all, all_ok;
  for (const orvik_name_size &a : algorithms) {
    for (unsigned length : {1u, 8u, 9u, 16u, a.size}) {
      std::vector<std::string> args = {"-a", a.name, "-l", std::to_string(length)};
      args.insert(args.end(), names.begin(), names.end());
      all += sums(args);
      for (const auto &n : names) all_ok += n + ": OK\n";
    }
  }
  write("all.sums", all);
  write("unended.sums", all.substr(0, all.size() - 1));

  // Lines for files that then change or go away.
  write("changed", "before");
  write("changed too", "before");
  write("gone", "here");
  write("gone too", "here");
  const std::string changed = sums({"-a", "sha256", "changed"});
  const std::string changed_too = sums({"-a", "md5", "-l", "3", "changed too"});
  const std::string gone = sums({"-a", "sha1", "gone"});
  const std::string gone_too = sums({"-a", "sha512", "-l", "40", "gone too"});
  write("changed", "after");
  write("changed too", "after");
  std::remove("gone");
  std::remove("gone too");

  const std::string abc_md5 = sums({"-a", "md5", "abc"});
  const std::string abc_sha384 = sums({"-a", "sha384", "-l", "9", "abc"});
  const std::string stdin_line = "900150983cd24fb0 d6963f7d28e17f72 md5\n";
  const std::string coreutils_line = "900150983cd24fb0d6963f7d28e17f72  abc\n";
  write("mixed.sums", abc_md5 + changed + "garbage\n" + gone + stdin_line + coreutils_line +
                          abc_sha384 + "\n");
  // The line in the other tools' layout is checked too, and the blank line
  // at the end passed over.
  const std::string mixed_out =
      "abc: OK\nchanged: FAILED\ngone: FAILED open or read\nabc: OK\nabc: OK\n";
  const std::string mixed_err =
      malformed("mixed.sums", 3) + "Cannot open `gone': No such file or directory\n" +
      malformed("mixed.sums", 5) +
      "orvik-sum: WARNING: 1 computed digest did NOT match\n"
      "orvik-sum: WARNING: 1 listed file could not be read\n"
      "orvik-sum: WARNING: 2 lines are improperly formatted\n";
  write("plural.sums", changed + gone + changed_too + "abc\n" + gone_too);
  const std::string one_blank_line = "900150983cd24fb0d6963f7d28e17f72 abc\n";
  write("raw.sums", sums({"-a", "md5", "--raw", "abc", "empty"}) + "\n" + one_blank_line);
  // With -a md5 the lines of the other algorithms are improperly formatted.
  std::string md5_ok, md5_err;
  for (size_t i = 0; i < all_ok.size(); i = all_ok.find('\n', i) + 1) {
    const size_t number = std::count(all_ok.begin(), all_ok.begin() + i, '\n') + 1;
    if (number <= 5 * names.size())
      md5_ok += all_ok.substr(i, all_ok.find('\n', i) + 1 - i);
    else
      md5_err += malformed("all.sums", int(number));
  }
  md5_err += "orvik-sum: WARNING: " + std::to_string(25 * names.size()) +
             " lines are improperly formatted\n";
  const std::string no_length =
      "orvik-sum: -l and --raw don't go with --check, which reads the length from each line.\n" +
      check_usage;

  run_cases({
      // Every line matches, from a named list, standard input, or a list
      // without its last line feed.
      {.args = {"-c", "all.sums"}, .out = all_ok},
      {.args = {"--check"}, .input = all, .out = all_ok},
      {.args = {"-c", "unended.sums"}, .out = all_ok},
      {.args = {"--check", "--quiet", "all.sums"}},
      {.args = {"--status", "all.sums", "-c"}},
      {.args = {"-c", "abc.sums", "all.sums"},
       .out = all_ok,
       .err = "Cannot open `abc.sums': No such file or directory\n",
       .status = 1},

      // A changed file, a missing file and lines of other formats, and
      // what --quiet and --status leave of their reports.
      {.args = {"-c", "mixed.sums"}, .out = mixed_out, .err = mixed_err, .status = 1},
      {.args = {"-c", "--quiet", "mixed.sums"},
       .out = "changed: FAILED\ngone: FAILED open or read\n",
       .err = mixed_err,
       .status = 1},
      {.args = {"-c", "--status", "mixed.sums"}, .status = 1},
      {.args = {"-c", "plural.sums"},
       .out = "changed: FAILED\ngone: FAILED open or read\nchanged too: FAILED\n"
              "gone too: FAILED open or read\n",
       .err = "Cannot open `gone': No such file or directory\n" + malformed("plural.sums", 4) +
              "Cannot open `gone too': No such file or directory\n"
              "orvik-sum: WARNING: 2 computed digests did NOT match\n"
              "orvik-sum: WARNING: 2 listed files could not be read\n"
              "orvik-sum: WARNING: 1 line is improperly formatted\n",
       .status = 1},
      // Each list has its own summary.
      {.args = {"-c", "plural.sums", "all.sums", "mixed.sums", "--quiet"},
       .out = "changed: FAILED\ngone: FAILED open or read\nchanged too: FAILED\n"
              "gone too: FAILED open or read\nchanged: FAILED\ngone: FAILED open or read\n",
       .err = "Cannot open `gone': No such file or directory\n" + malformed("plural.sums", 4) +
              "Cannot open `gone too': No such file or directory\n"
              "orvik-sum: WARNING: 2 computed digests did NOT match\n"
              "orvik-sum: WARNING: 2 listed files could not be read\n"
              "orvik-sum: WARNING: 1 line is improperly formatted\n" +
              mixed_err,
       .status = 1},
      // A listed name that can be opened but not read.
      {.args = {"-c"},
       .input = ".: 900150983cd24fb0 d6963f7d28e17f72 md5\n",
       .out = ".: FAILED open or read\n",
       .err = "Reading `.' failed: Is a directory\n"
              "orvik-sum: WARNING: 1 listed file could not be read\n",
       .status = 1},

      // Lists without one properly formatted line; the message stays with
      // --status, as do the failures to read a list.
      {.args = {"-c", "raw.sums"},
       .err = malformed("raw.sums", 1) + malformed("raw.sums", 2) + no_lines("raw.sums"),
       .status = 1},
      {.args = {"-c", "--status", "raw.sums"}, .err = no_lines("raw.sums"), .status = 1},
      {.args = {"-c", "empty"}, .err = no_lines("empty"), .status = 1},
      {.args = {"-c"}, .err = no_lines("standard input"), .status = 1},
      // "-" is a file of that name, holding "abc", not standard input.
      {.args = {"-c", "-"}, .input = all, .err = malformed("-", 1) + no_lines("-"), .status = 1},
      {.args = {"-c", "--status", "nonesuch"},
       .err = "Cannot open `nonesuch': No such file or directory\n",
       .status = 1},
      {.args = {"-c", "."}, .err = "Reading `.' failed: Is a directory\n", .status = 1},
      {.args = {"-c", "--status"}, .err = "Reading standard input failed: Is a directory\n",
       .status = 1, .stdin_path = "/"},

      // Options that don't go with --check, or need it; the information
      // options still act where they stand.
      {.args = {"-c", "-a", "md5", "all.sums"}, .out = md5_ok, .err = md5_err, .status = 1},
      {.args = {"-l", "3", "--check"}, .err = no_length, .status = 1},
      {.args = {"-c", "--raw"}, .err = no_length, .status = 1},
      {.args = {"-a", "md5", "--quiet", "abc"},
       .err = "orvik-sum: --quiet and --status go with --check only.\n" + check_usage, .status = 1},
      {.args = {"--status"}, .input = "abc",
       .err = "orvik-sum: --quiet and --status go with --check only.\n" + check_usage, .status = 1},
      {.args = {"-c", "-l", "0"}, .err = invalid_length("0"), .status = 1},
      {.args = {"-c", "-a", "md5", "--list"}, .out = list},
      // --strict came later and made --s ambiguous.
      {.args = {"--c", "--q", "--sta", "all.sums"}},
      {.args = {"--c", "--q", "--s", "all.sums"},
       .err = "%P: option '--s' is ambiguous; possibilities: '--status' '--strict'\n", .status = 1},

      // Lost output is a failure; with --status there is none to lose.
      {.args = {"-c", "all.sums"}, .err = write_failed, .status = 1, .stdout_path = "/dev/full"},
      {.args = {"-c", "mixed.sums"},
       .err = mixed_err + write_failed,
       .status = 1,
       .stdout_path = "/dev/full"},
      {.args = {"-c", "all.sums"}, .err = write_closed, .status = 1, .close_stdout = true},
      {.args = {"-c", "--status", "all.sums"}, .stdout_path = "/dev/full"},
  });
}

// Lines in none of the layouts, each the only line of a list on standard
// input.
TEST_F(OrvikSum, CheckImproperLines) {
  const std::string digits = "900150983cd24fb0 d6963f7d28e17f72";
  const std::vector<std::string> lines = {
      digits + " md5",                                  // standard input's line, no name
      "abc: " + digits + " MD5",                        // unknown algorithm
      "abc: " + digits,                                 // no algorithm
      "abc: 900150983CD24FB0 D6963F7D28E17F72 md5",     // upper case
      "abc: 900150983cd24fb0d6963f7d28e17f72 md5",      // one group of 32 digits
      "abc: 900150983cd24fb0  d6963f7d28e17f72 md5",    // two blanks
      "abc: 9001 d6963f7d28e17f72 md5",                 // a short group before the last
      "abc: 900150983cd24fb0 d6963f7d28e17f7 md5",      // an odd count
      "abc: 900150983cd24fb0 d6963f7d28e17f72 00 md5",  // longer than the digest
      ": " + digits + " md5",                           // an empty name
      "abc:" + digits + " md5",                         // no blank after the colon
      "abc: " + digits + " md5 ",                       // a blank at the end
      "abc: " + digits + " md5\r\r",                    // a carriage return left
      "abc: " + digits + std::string(" md5\0x", 6),     // a zero byte at the end
  };
  std::vector<sum_case> rows;
  for (const auto &line : lines)
    rows.push_back({.args = {"-c"}, .input = line + "\n",
                    .err = malformed("standard input", 1) + no_lines("standard input"),
                    .status = 1});
  run_cases(rows);
}


// ---------------------------------------------------------------------------
// The layouts other tools write: a table of lists, checked by orvik-sum and,
// where the list is one that coreutils reads alike (no own-layout or
// malformed line, no name "-", no -a), by the coreutils program named in
// the row with --strict, whose standard output and status must be ours.

const std::string md5_hex = "900150983cd24fb0d6963f7d28e17f72";
const std::string sha1_hex = "a9993e364706816aba3e25717850c26c9cd0d89d";
const std::string sha224_hex = "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7";
const std::string sha256_hex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string sha384_hex =
    "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
    "8086072ba1e7cc2358baeca134c825a7";

std::string upper(std::string s) {
  for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A word for sh, quoted.
std::string quoted(const std::string &word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool installed(const std::string &program) {
  return std::system(("command -v " + quoted(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command line in the current directory: its standard output
// and exit status.
struct shell_result {
  std::string out;
  int status = -1;
};
shell_result run_shell(const std::string &command) {
  shell_result r;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// The command line of a built program, for sh.
std::string shell_command(const std::string &program, const std::vector<std::string> &args) {
  std::string line;
  for (const std::string &word : tool_command(program, args)) line += (line.empty() ? "" : " ") + quoted(word);
  return line;
}

struct list_case {
  std::string list;
  std::vector<std::string> args{};  // after -c, before the list's name
  std::string out{};
  std::string err{};
  int status = 0;
  const char *oracle = nullptr;  // the coreutils program that reads it alike
};

std::string improper(int line) { return malformed("list", line); }
std::string improper_count(int lines) {
  return "orvik-sum: WARNING: " + std::to_string(lines) +
         (lines == 1 ? " line is improperly formatted\n" : " lines are improperly formatted\n");
}
const std::string one_mismatch = "orvik-sum: WARNING: 1 computed digest did NOT match\n";
const std::string one_unreadable = "orvik-sum: WARNING: 1 listed file could not be read\n";

TEST_F(OrvikSum, CheckOtherLayouts) {
  for (const char *name : {"a b", " lead", "a\\b", "c\nd", "e\rf", "*s", "c: d", "x) = y", "#x"})
    write(name, "abc");
  const std::string both = md5_hex + "  abc";
  write(both, "abc");
  const std::string s = sha256_hex;

  const std::vector<list_case> rows = {
      // Untagged, with and without the binary marker, in either case, with
      // CR LF line ends, comments and blank lines.
      {.list = s + "  abc\n", .out = "abc: OK\n", .oracle = "sha256sum"},
      {.list = s + " *abc\n", .out = "abc: OK\n", .oracle = "sha256sum"},
      {.list = upper(s) + "  abc\n", .out = "abc: OK\n", .oracle = "sha256sum"},
      {.list = s + "  abc\r\n" + s + "  a b\r\n" + s + "   lead\r\n",
       .out = "abc: OK\na b: OK\n lead: OK\n", .oracle = "sha256sum"},
      {.list = "# made by hand\n\n" + s + "  abc\n#\n\r\n" + s + "  c: d", .out = "abc: OK\nc: d: OK\n",
       .oracle = "sha256sum"},
      {.list = s + "  *s\n", .out = "*s: OK\n", .oracle = "sha256sum"},
      // Tagged; the name runs to the last ") = ".
      {.list = "SHA256 (abc) = " + s + "\nSHA256 (x) = y) = " + upper(s) + "\n",
       .out = "abc: OK\nx) = y: OK\n", .oracle = "sha256sum"},
      {.list = "MD5 (abc) = " + md5_hex + "\n" + md5_hex + "  c: d\n", .out = "abc: OK\nc: d: OK\n",
       .oracle = "md5sum"},
      {.list = "SHA1 (a b) = " + sha1_hex + "\n", .out = "a b: OK\n", .oracle = "sha1sum"},
      // Escaped names; only a name with a line feed is written escaped.
      {.list = "\\" + s + "  a\\\\b\n\\" + s + "  c\\nd\n\\SHA256 (e\\rf) = " + s + "\n" + s +
               "  a\\b\n",
       .out = "a\\b: OK\n\\c\\nd: OK\ne\rf: OK\na\\b: OK\n", .oracle = "sha256sum"},
      // Files that changed, went away or can't be read.
      {.list = s + "  empty\n", .out = "empty: FAILED\n", .err = one_mismatch, .status = 1,
       .oracle = "sha256sum"},
      {.list = s + "  gone\n" + s + "  abc\n", .out = "gone: FAILED open or read\nabc: OK\n",
       .err = "Cannot open `gone': No such file or directory\n" + one_unreadable, .status = 1,
       .oracle = "sha256sum"},
      {.list = s + "  gone\n" + s + "  abc\n", .args = {"--ignore-missing"}, .out = "abc: OK\n",
       .oracle = "sha256sum"},
      {.list = s + "  gone\n", .args = {"--ignore-missing"},
       .err = "orvik-sum: list: no file was verified\n", .status = 1, .oracle = "sha256sum"},
      {.list = s + "  gone\n", .args = {"--ignore-missing", "--status"},
       .err = "orvik-sum: list: no file was verified\n", .status = 1, .oracle = "sha256sum"},
      {.list = s + "  abc/x\n", .args = {"--ignore-missing"}, .out = "abc/x: FAILED open or read\n",
       .err = "Cannot open `abc/x': Not a directory\n" + one_unreadable +
              "orvik-sum: list: no file was verified\n",
       .status = 1, .oracle = "sha256sum"},
      {.list = s + "  .\n", .args = {"--ignore-missing"}, .out = ".: FAILED open or read\n",
       .err = "Reading `.' failed: Is a directory\n" + one_unreadable +
              "orvik-sum: list: no file was verified\n",
       .status = 1, .oracle = "sha256sum"},
      {.list = s + "  abc\n" + s + "  empty\n", .args = {"--quiet"}, .out = "empty: FAILED\n",
       .err = one_mismatch, .status = 1, .oracle = "sha256sum"},
      {.list = s + "  abc\n" + s + "  empty\n", .args = {"--status"}, .status = 1,
       .oracle = "sha256sum"},
      {.list = s + "  abc\n", .args = {"--strict", "-w", "--warn"}, .out = "abc: OK\n",
       .oracle = "sha256sum"},

      // One list, every algorithm and layout.
      {.list = md5_hex + "  abc\n" + sha1_hex + " *abc\n" + sha224_hex + "  abc\n" +
               "SHA384 (abc) = " + sha384_hex + "\nSHA512 (abc) = " + sha512_abc + "\nabc: " +
               md5_abc,
       .out = "abc: OK\nabc: OK\nabc: OK\nabc: OK\nabc: OK\nabc: OK\n"},
      // -a names the algorithm of untagged lines; a line naming another one
      // is improperly formatted.
      {.list = s + "  abc\n", .args = {"-a", "sha256"}, .out = "abc: OK\n"},
      {.list = s + "  abc\n", .args = {"-a", "sha512"}, .err = improper(1) + no_lines("list"),
       .status = 1},
      {.list = "SHA256 (abc) = " + s + "\n" + md5_hex + "  abc\n", .args = {"-a", "md5"},
       .out = "abc: OK\n", .err = improper(1) + improper_count(1), .status = 1},
      {.list = "abc: " + md5_abc, .args = {"-a", "sha1"}, .err = improper(1) + no_lines("list"),
       .status = 1},
      // Digits of no algorithm's length, bad escapes, a name "-".
      {.list = s.substr(2) + "  abc\n" + s + "0  abc\n", .err = improper(1) + improper(2) +
       no_lines("list"), .status = 1},
      {.list = "\\" + s + "  a\\tb\n\\" + s + "  ab\\\n\\SHA256 (a\\b) = " + s + "\n" + s + "  abc\n",
       .out = "abc: OK\n", .err = improper(1) + improper(2) + improper(3) + improper_count(3),
       .status = 1},
      {.list = s + "  -\n", .out = "-: OK\n"},
      // Lines the own layout reads first: one valid in two layouts, one
      // that starts with "#", one with a CR LF line end.
      {.list = both + ": 90 md5\n", .out = both + ": OK\n"},
      {.list = "#x: 90 md5\n", .out = "#x: OK\n"},
      {.list = "abc: " + md5_abc.substr(0, md5_abc.size() - 1) + "\r\n", .out = "abc: OK\n"},
      // Nothing but blank lines and comments.
      {.list = "\n\r\n# nothing\n", .err = no_lines("list"), .status = 1},
  };
  for (const list_case &c : rows) {
    SCOPED_TRACE("list: " + c.list);
    write("list", c.list);
    std::vector<std::string> args = {"-c"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("list");
    tool_call call;
    call.program = "orvik-sum";
    call.args = args;
    tool_result r = run_tool(call);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    if (c.oracle && installed(c.oracle)) {
      std::string command = std::string(c.oracle) + " -c --strict";
      for (const std::string &a : c.args) command += " " + quoted(a);
      shell_result o = run_shell(command + " list 2>/dev/null");
      EXPECT_EQ(o.out, c.out) << c.oracle;
      EXPECT_EQ(o.status, c.status) << c.oracle;
    }
  }
}

// Lists written with --untagged and --tag: byte for byte what coreutils
// writes, and read back OK by orvik-sum -c and by coreutils.
TEST_F(OrvikSum, WrittenLists) {
  const std::vector<std::string> names = {"a b", " lead", "a\\b", "c\nd", "e\rf", "*s",
                                          "g\\h\ni\rj", "x) = y", "-"};
  for (const std::string &name : names)
    if (name != "-") write(name, "contents of " + name);
  std::string verdicts;
  for (const std::string &name : names) {
    if (name.find('\n') == std::string::npos) {
      verdicts += name + ": OK\n";
      continue;
    }
    std::string escaped;
    for (char c : name) escaped += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    verdicts += "\\" + escaped + ": OK\n";
  }
  std::string quoted_names;
  for (const std::string &name : names) quoted_names += " " + quoted(name);

  for (const orvik_name_size &a : algorithms) {
    const std::string coreutils = std::string(a.name) + "sum";
    const bool have = installed(coreutils);
    for (const char *layout : {"--untagged", "--tag"}) {
      SCOPED_TRACE(std::string(a.name) + " " + layout);
      std::vector<std::string> args = {"-a", a.name, layout};
      args.insert(args.end(), names.begin(), names.end());
      const std::string list = sums(args);
      const std::string tag = std::string(layout) == "--tag" ? " --tag" : "";
      if (have) {
        EXPECT_EQ(list, run_shell("printf abc | " + coreutils + tag + quoted_names).out);
        shell_result piped =
            run_shell("printf abc | " + shell_command("orvik-sum", {"-a", a.name, layout}));
        EXPECT_EQ(piped.out, run_shell("printf abc | " + coreutils + tag).out);
      }
      // Every line ends where coreutils' do: one line per name.
      EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), long(names.size()));
      write("list", list);
      tool_call call;
      call.program = "orvik-sum";
      call.args = {"-c", "list"};
      tool_result r = run_tool(call);
      EXPECT_EQ(r.out, verdicts);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      if (have) {
        // coreutils reads "-" as standard input, given here what the file
        // "-" holds.
        shell_result o = run_shell("printf abc | " + coreutils + " -c --strict list");
        EXPECT_EQ(o.out, verdicts);
        EXPECT_EQ(o.status, 0);
      }
    }
  }

  const std::string layout_usage =
      "orvik-sum: -l and --raw don't go with --tag or --untagged, whose lines hold the whole "
      "digest in hexadecimal.\nUsage: orvik-sum -a ALGORITHM [--tag | --untagged] [FILE ...]\n";
  const std::string check_only =
      "orvik-sum: --ignore-missing, --strict and --warn go with --check only.\n" + check_usage;
  run_cases({
      {.args = {"-a", "md5", "--untagged", "--tag", "abc"}, .out = "MD5 (abc) = " + md5_hex + "\n"},
      {.args = {"--tag", "-a", "md5", "--untagged"}, .input = "abc", .out = md5_hex + "  -\n"},
      {.args = {"-a", "md5", "--tag", "abc", "missing", "empty"}, .out = "MD5 (abc) = " + md5_hex + "\n",
       .err = "Cannot open `missing': No such file or directory\n", .status = 1},
      {.args = {"-a", "md5", "--untagged", "."}, .err = "Reading `.' failed: Is a directory\n",
       .status = 1},
      {.args = {"-a", "md5", "--tag", "-l", "3"}, .input = "abc", .err = layout_usage, .status = 1},
      {.args = {"--untagged", "--raw", "-a", "md5"}, .input = "abc", .err = layout_usage,
       .status = 1},
      {.args = {"-c", "--tag"},
       .err = "orvik-sum: --tag and --untagged don't go with --check.\n" + check_usage, .status = 1},
      {.args = {"-a", "md5", "--ignore-missing", "abc"}, .err = check_only, .status = 1},
      {.args = {"-a", "md5", "--strict"}, .input = "abc", .err = check_only, .status = 1},
      {.args = {"-w", "-a", "md5"}, .input = "abc", .err = check_only, .status = 1},
      {.args = {"-c", "-a", "MD5"},
       .err = "Hash algorithm `MD5' not supported or .\nUse orvik-sum --list to list available algorithms.\n",
       .status = 1},
      {.args = {"--tag", "-a", "md5"}, .err = write_failed, .status = 1, .stdout_path = "/dev/full"},
  });
}

// Lines up to the bound are read whole; a longer one, however long, is
// reported and passed over in constant memory, and the lines after it are
// checked.
TEST_F(OrvikSum, CheckLongLines) {
  const std::string ok_lines = "abc: OK\nempty: OK\n";
  const std::string first = sha256_hex + "  abc\n";
  const std::string last = "MD5 (empty) = d41d8cd98f00b204e9800998ecf8427e\n";
  // The longest line kept, CR included, names a file no system can open;
  // one byte more and it is not kept.
  const std::string longest_name(LIST_LINE_MAX - sha256_hex.size() - 3, 'n');
  {
    tool_call call;
    call.program = "orvik-sum";
    call.args = {"-c"};
    call.input = first + sha256_hex + "  " + longest_name + "\r\n" + last;
    tool_result r = run_tool(call);
    EXPECT_TRUE(r.out == "abc: OK\n" + longest_name + ": FAILED open or read\nempty: OK\n");
    EXPECT_TRUE(r.err == "Cannot open `" + longest_name + "': File name too long\n" + one_unreadable)
        << r.err.substr(0, 200);
    EXPECT_EQ(r.status, 1);
  }
  const std::string over_err = malformed("standard input", 2) + improper_count(1);
  {
    tool_call call;
    call.program = "orvik-sum";
    call.args = {"-c"};
    call.input = first + sha256_hex + "  " + longest_name + "nn\n" + last;
    tool_result r = run_tool(call);
    EXPECT_EQ(r.out, ok_lines);
    EXPECT_EQ(r.err, over_err);
    EXPECT_EQ(r.status, 1);
  }
  // A sanitizer build can't start under a small address-space limit, nor
  // can a program run under a memory checker.
  if (tool_wrapped() || sanitized) return;

  // 150 MB of one line, under a limit of 150,000 KiB of address space, with
  // the peak resident memory taken by GNU time where it is installed.
  const bool timed = access("/usr/bin/time", X_OK) == 0;
  const std::string pipeline = "ulimit -v 150000 && { printf %s " + quoted(first) +
                               "; head -c 150000000 /dev/zero | tr '\\000' a; printf '\\n%s' " +
                               quoted(last) + "; } | " + (timed ? "/usr/bin/time -f %M -o peak " : "") +
                               shell_command("orvik-sum", {"-c"}) + " 2>err";
  written_.push_back("err");
  written_.push_back("peak");
  shell_result r = run_shell(pipeline);
  EXPECT_EQ(r.out, ok_lines);
  EXPECT_EQ(read_file_bytes("err"), over_err);
  EXPECT_EQ(r.status, 1);
  if (timed) {
    EXPECT_LT(std::atol(read_file_bytes("peak").c_str()), 4096) << "peak memory in KiB";
  }
}

}  // namespace
