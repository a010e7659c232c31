// SPDX-License-Identifier: MIT
// The reader's runs taken straight out of the stream's buffer (bare tokens,
// white space, the plain text of quoted strings, comments, short verbatim
// strings) and the writer's runs stored straight into the output buffer,
// against the same conversion on unbuffered streams, which never hold a
// byte that getc has not handed out, so that every byte takes the one-byte
// path. The input arrives in chunks of a few bytes, so that runs end, and
// the input ends or fails, at every place relative to the edge of the
// stream's buffer. Both must give the same output, the same diagnostic and
// leave the same input unread (after --once, and after a fatal error).
#include "trevex/trevex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fastpath_outcome.hpp"
#include "orvik/base64.hpp"

namespace {

// A read-only stream over bytes that hands out at most `chunk` bytes a
// read, and fails with EIO once `fail_at` bytes have been read.
struct chunked_source {
  std::string bytes;
  size_t chunk;
  size_t fail_at = std::string::npos;
  size_t pos = 0;
};

ssize_t chunked_read(void *cookie, char *buf, size_t size) {
  auto *src = static_cast<chunked_source *>(cookie);
  if (src->pos >= src->fail_at) {
    errno = EIO;
    return -1;
  }
  size_t n = std::min({size, src->chunk, std::min(src->bytes.size(), src->fail_at) - src->pos});
  std::memcpy(buf, src->bytes.data() + src->pos, n);
  src->pos += n;
  return static_cast<ssize_t>(n);
}

// The reallocation of a string buffer whose memory runs out beyond
// `realloc_limit` bytes.
size_t realloc_limit;
void *limited_realloc(void *ctx, void *block, size_t length) {
  if (length > realloc_limit) return nullptr;
  return orvik_realloc(ctx, block, length);
}

struct run_setup {
  const char *syntax = "advanced";  // advanced, canonical, transport, hex or hash
  bool once = false;
  size_t fail_at = std::string::npos;  // a read error after this many bytes
  size_t memory = 0;                   // nonzero: the string buffer may not grow beyond this
  uint32_t width = 20;                 // for encoded text, 0: no limit
};

// The input left unread, for the next reader of the same stream: reported
// after the run, and when the run ends through die, at the exit of the
// process (report_unread_at_exit).
void report_unread(FILE *in, FILE *report) {
  std::fprintf(report, "rest:");
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) std::fwrite(buf, 1, n, report);
}
FILE *unread_in, *unread_report;
void report_unread_at_exit() {
  if (unread_in) report_unread(unread_in, unread_report);
}

// Converts `input` with trevex_run, reading it `chunk` bytes at a time
// through streams in and out that are buffered in the given mode (_IOLBF
// as on a terminal), or one byte at a time through unbuffered streams when
// chunk is 0. Reports the output, the exit status and diagnostic, and the
// input left unread, also after a fatal error.
outcome convert(const run_setup &s, const std::string &input, size_t chunk, int buffering = _IOFBF) {
  FILE *stream = std::tmpfile();
  outcome o = run_outcome([&](FILE *report) {
    chunked_source src{input, chunk ? chunk : 1, s.fail_at};
    cookie_io_functions_t io{};
    io.read = chunked_read;
    FILE *in = fopencookie(&src, "r", io);
    FILE *out = fdopen(dup(fileno(stream)), "w");
    // A chunk larger than the library's own buffer gets a buffer of its
    // size, as trevex gives a regular file on standard input: elements
    // longer than a run copies through its stage then lie whole in one
    // window.
    std::vector<char> area(chunk > BUFSIZ ? chunk : 0);
    if (!chunk) {
      std::setvbuf(in, nullptr, _IONBF, 0);
      std::setvbuf(out, nullptr, _IONBF, 0);
    } else if (chunk > BUFSIZ && buffering == _IOFBF) {
      std::setvbuf(in, area.data(), _IOFBF, area.size());
    } else if (buffering == _IOLBF) {
      std::setvbuf(in, nullptr, _IOLBF, 1024);
      std::setvbuf(out, nullptr, _IOLBF, 1024);
    }
    conv_options o{};
    o.mode = SEXP_ADVANCED;
    o.width = s.width;
    std::string syntax = s.syntax;
    if (syntax == "canonical") o.mode = SEXP_CANONICAL;
    if (syntax == "transport") o.mode = SEXP_TRANSPORT;
    if (syntax == "hex") o.prefer_hex = 1;
    if (syntax == "hash") {
      o.mode = SEXP_CANONICAL;
      o.hash = &orvik_sha1;
    }
    o.once = s.once;
    conv_run run;
    conv_run_init(&run);
    if (s.memory) {
      realloc_limit = s.memory;
      orvik_buffer_clear(&run.token.string);
      orvik_buffer_init_realloc(&run.token.string, nullptr, limited_realloc);
    }
    unread_in = in;
    unread_report = report;
    std::atexit(report_unread_at_exit);
    trevex_run(&run, &o, in, out);
    unread_in = nullptr;
    report_unread(in, report);
    conv_run_clear(&run);
  });
  o.report += "output:" + slurp(stream);
  std::fclose(stream);
  return o;
}

// Chunk sizes that put the edge of the stream's buffer everywhere in short
// runs, and one that holds the whole input.
const size_t chunks[] = {1, 2, 3, 5, 8, 13, 100000};

void expect_same(const run_setup &s, const std::string &input, const std::string &what,
                 const std::vector<size_t> &sizes = {std::begin(chunks), std::end(chunks)}) {
  outcome one_byte = convert(s, input, 0);
  for (size_t chunk : sizes) {
    EXPECT_EQ(convert(s, input, chunk), one_byte) << what << ", " << s.syntax << ", chunks of " << chunk;
    EXPECT_EQ(convert(s, input, chunk, _IOLBF), one_byte)
        << what << ", " << s.syntax << ", chunks of " << chunk << ", line-buffered";
  }
}

// The same as expect_same on fully buffered streams only, for the tables
// whose rows are many: returns the outcome one byte at a time.
outcome expect_same_in_chunks(const run_setup &s, const std::string &input, const std::string &what,
                              const std::vector<size_t> &sizes) {
  outcome one_byte = convert(s, input, 0);
  for (size_t chunk : sizes)
    EXPECT_EQ(convert(s, input, chunk), one_byte) << what << ", " << s.syntax << ", chunks of " << chunk;
  return one_byte;
}

// Every notation, with runs of each kind that the reader takes at once:
// tokens of every length, white space of every kind, quoted strings with
// escapes, line continuations and no escapes at all, comments ending in CR
// LF, at the end of input and in lists, verbatim strings, hexadecimal and
// base64 strings, display hints and a transport region.
const std::string sample =
    "(entry-1 (name \"user 1 of the group\") (tag (* set read write))\t([text/plain]k1) (id x7)\r\n"
    "  (hash #0011aabbccddeeff#) (blob |YWJjZGVm|)) ; note read\r\n"
    "(more (a b (c d (e f)))) \"q\\\"x\\n\\\\y\\\r\nz\" 3:abc 2\"\\t\\n\" \"\" 0: ; last\n"
    "{KDM6Zm9vKQ==} (:x =y .z/w -1 a:b 3des\"q\")x\"\"y;c";

TEST(ReaderRuns, WholeInputInEverySyntax) {
  for (const char *syntax : {"advanced", "canonical", "transport", "hex", "hash"}) {
    expect_same({syntax}, sample, "sample");
    expect_same({syntax, true}, sample, "sample, once");
  }
}

TEST(ReaderRuns, InputThatEndsOrFailsAnywhere) {
  for (size_t at = 0; at <= sample.size(); at++) {
    std::string where = "at " + std::to_string(at);
    expect_same({}, sample.substr(0, at), "cut " + where, {1, 3, 100000});
    run_setup failing;
    failing.fail_at = at;
    expect_same(failing, sample, "read error " + where, {1, 3, 100000});
  }
}

TEST(ReaderRuns, OnceLeavesTheSameInputUnread) {
  // The token after the first item is read: a bare token, white space, a
  // quoted string or a comment, each ending at or beyond a chunk's edge.
  for (const std::string &input : {std::string("(a)bcdefg hij"), std::string("(a)    \t\n  (b)"),
                                   std::string("(a)\"quoted string\" more"), std::string("(a); comment\nrest"),
                                   std::string("token   next"), std::string("(a)12:abcdefghijkl tail")})
    expect_same({"advanced", true}, input, "once on " + input);
}

// Quoted strings with every escape, read alone and inside a list whose
// other elements the runs take: their bytes, or the message that ends the
// run, one byte at a time and in chunks, in canonical output and in the
// advanced layout alike.
TEST(ReaderRuns, QuotedStringEscapes) {
  const std::string octal = "Invalid octal escape.\n", hex = "Invalid hexadecimal escape.\n",
                    eof = "Unexpected end of file.\n";
  struct row {
    std::string quoted;
    std::string bytes;    // what the string holds, when it is read
    std::string message;  // else the diagnostic
    bool at_end = false;  // the input ends right after the quoted text
  };
  const row rows[] = {
      {R"("\b\t\n\f\r\\")", "\b\t\n\f\r\\", ""},
      {R"("\v")", "\v", ""},
      {R"("\q\'\"")", "q'\"", ""},
      {R"("\000")", std::string(1, '\0'), ""},
      {R"("\040")", " ", ""},
      {R"("\177")", "\x7f", ""},
      {R"("\377")", "\xff", ""},
      {R"("\1234")", "S4", ""},
      {R"("\400")", "", octal},
      {R"("\777")", "", octal},
      {R"("\08")", "", octal},
      {R"("\4")", "", octal},
      {R"("\01\")", "", octal},
      {R"("\x00")", std::string(1, '\0'), ""},
      {R"("\x7f")", "\x7f", ""},
      {R"("\xFF")", "\xff", ""},
      {R"("\xaB\xCd\x415")", "\xab\xcd" "A5", ""},
      {R"("\xg0")", "", hex},
      {R"("\x0g")", "", hex},
      {R"("\x4")", "", hex},
      {R"("\X41")", "X41", ""},
      {R"("\o")", "", octal},
      {R"("\o101")", "", octal},
      // Next to line continuations, which never stand inside an escape.
      {"\"\\\n\\101\\\r\n\\x42\\v\\\n\"", "AB\v", ""},
      {"\"\\1\\\n01\"", "", octal},
      {"\"\\x\\\n41\"", "", hex},
      // A length counts the bytes the escapes give.
      {R"(3"\101\x42\v")", "AB\v", ""},
      {R"(1"\377")", "\xff", ""},
      {R"(2"\101\x42\v")", "", "Quoted string longer than expected.\n"},
      {R"(4"\101\x42\v")", "", "Unexpected end of string.\n"},
      {R"(2"a\400")", "", octal},
      // The end of input inside an escape.
      {R"("\)", "", eof, true},
      {R"("\1)", "", eof, true},
      {R"("\12)", "", eof, true},
      {R"("\x)", "", eof, true},
      {R"("\x4)", "", eof, true},
      {R"(3"\x41)", "", eof, true},
  };
  auto verbatim = [](const std::string &bytes) { return std::to_string(bytes.size()) + ":" + bytes; };
  for (const row &r : rows) {
    const std::string alone = r.at_end ? r.quoted : r.quoted + " ";
    const std::string listed = r.at_end ? "(x " + r.quoted : "(x " + r.quoted + " y)(z)";
    for (bool in_list : {false, true}) {
      const std::string &input = in_list ? listed : alone;
      const std::string canonical = in_list ? "(1:x" + verbatim(r.bytes) + "1:y)(1:z)" : verbatim(r.bytes);
      SCOPED_TRACE(input);
      const outcome o = expect_same_in_chunks({"canonical"}, input, "escapes", {1, 3, 100000});
      if (r.message.empty()) {
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.report, "rest:output:" + canonical);
      } else {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.error, r.message);
      }
      expect_same_in_chunks({"advanced"}, input, "escapes", {3, 100000});
    }
  }
}

TEST(ReaderRuns, LongRuns) {
  // Runs much longer than a chunk and than the string buffer's first
  // sizes, and runs that the one-byte path takes through the escapes.
  std::string input = std::string(5000, 't') + std::string(3000, ' ') + "\"" + std::string(4000, 'q') +
                      "\\n" + std::string(70, 'r') + "\\\"" + "\"" + std::string(10, '\n') + ";" +
                      std::string(6000, 'c') + "\r\n(" + std::string(129, 'u') + ")";
  // Elements longer than the 8192 bytes a run copies through its stage.
  input += "(" + std::string(10000, 'L') + " 10000:" + std::string(10000, 'V') + ")";
  for (const char *syntax : {"advanced", "canonical"}) expect_same({syntax}, input, "long runs");
}

TEST(ReaderRuns, MemoryRunsOutAtTheSameByte) {
  // The buffer grows 64, 128, 256: a limit of 200 bytes fails on byte 129
  // of a token, a quoted string or a comment.
  // Also inside a list, where the runs take them, in canonical output too.
  for (const std::string &element : {"a " + std::string(300, 'k'), "a \"" + std::string(300, 'k') + "\"",
                                     "a ;" + std::string(300, 'k') + "\n", "a " + std::string(128, 'k') + " b"})
    for (const std::string &input : {element, "(b c " + element + " d)"})
      for (const char *syntax : {"advanced", "canonical"}) {
        run_setup s{syntax};
        s.memory = 200;
        expect_same(s, input, "memory limit, input of " + std::to_string(input.size()));
      }
}

TEST(ReaderRuns, GeneratedExpressions) {
  // Random atoms of every notation in random lists.
  std::mt19937 gen(11);
  auto pick = [&](size_t n) { return static_cast<size_t>(gen() % n); };
  const char *atoms[] = {"tok", "a", "text/plain", "\"two words\"", "\"esc\\\\aped\\\"\"", "3:abc", "0:",
                         "#616263#", "|YWJj|", "[h]v", "; c\n", "x1", "\"\"", "1:(", "\"a\\\nb\"",
                         // Hints of every plain form, two-digit lengths, a
                         // literal tab between quotes, a token past 32 bytes.
                         "[4:text]\"a b\"", "[\"h i\"]12:twelve bytes", "[h]#6162#", "10:0123456789",
                         "\"tab\there\"", "a-token-of-more-than-thirty-two-bytes"};
  const char *spaces[] = {" ", "  ", "\n", "\t", "\r\n", ""};
  for (int round = 0; round < 6; round++) {
    std::string input;
    int depth = 0;
    while (input.size() < 3000) {
      size_t r = pick(10);
      if (r < 2) {
        input += "(";
        depth++;
      } else if (r < 4 && depth > 0) {
        input += ")";
        depth--;
      } else {
        input += atoms[pick(std::size(atoms))];
      }
      input += spaces[pick(std::size(spaces))];
    }
    input += std::string(depth, ')');
    for (const char *syntax : {"advanced", "canonical"})
      expect_same({syntax}, input, "round " + std::to_string(round), {1, 2, 7, 100000});
  }
}

TEST(ReaderRuns, CodedStrings) {
  // Hexadecimal and base64 strings decoded a block at a time: white space
  // and padding inside, texts longer than a block, an invalid character
  // early, late and right after a block, the end of input inside, and
  // memory that runs out inside the decoded bytes.
  std::string long_hex, long_b64;
  for (int i = 0; i < 700; i++) long_hex += "0123456789abcdef"[i % 16];
  for (int i = 0; i < 1000; i++) long_b64 += "QUJD"[i % 4];
  const std::vector<std::string> inputs = {
      "(#61 62\n63# |YW Jj\r\nZA==|)",
      "(#" + long_hex + "# |" + long_b64 + "|)",
      "(#6g62#)",
      "(#" + long_hex.substr(0, 255) + "x#)",
      "(#" + long_hex.substr(0, 256) + "x#)",
      "(#" + long_hex.substr(0, 300) + "x#)",
      "(|" + long_b64.substr(0, 256) + "!|)",
      "(|YWJj=|)",
      "(|YQ==YQ==|)",
      "(#616",
      "(|" + long_b64,
      "(#6#)",
  };
  for (const std::string &input : inputs) {
    expect_same({}, input, "coded " + input.substr(0, 40));
    run_setup s;
    s.memory = 200;
    expect_same(s, input, "coded, memory limit, " + input.substr(0, 40), {1, 3, 100000});
  }
  // Texts longer than the reader decodes ahead in one step, arriving in
  // reads longer than that, so that a step ends inside a window: a run of
  // the string is decoded ahead while the window still holds more of it.
  std::string huge_hex, huge_b64;
  for (int i = 0; i < 20000; i++) huge_hex += "0123456789abcdef"[i % 16];
  for (int i = 0; i < 20000; i++) huge_b64 += "QUJD"[i % 4];
  for (const std::string &input : {"(#" + huge_hex + "# x)", "(|" + huge_b64 + "| x)",
                                   "(#" + huge_hex.substr(0, 9000) + "g" + huge_hex.substr(9000) + "# x)"})
    expect_same({"canonical"}, input, "long coded " + input.substr(0, 20), {4097, 5000, 8192, 100000});
}

TEST(ReaderRuns, TokensAroundSixteenBytes) {
  // Tokens that end just inside, at and just past the 16 bytes a short
  // token is taken in, followed by every kind of character, arriving in
  // chunks that put the end of the stream's window anywhere around them.
  std::string input = "(";
  for (size_t length = 1; length <= 20; length++)
    for (const char *after : {" ", ")", "(", "\"q\"", ";c\n", "[h]", "#61#", "\t"})
      input += std::string(length, static_cast<char>('a' + length % 26)) + after;
  input += ")";
  for (const char *syntax : {"advanced", "canonical"})
    expect_same({syntax}, input, "tokens around 16 bytes", {1, 15, 16, 17, 18, 31, 33, 100000});
  // Every byte value right after a token (the second, so that the string
  // buffer has room), wherever the 16 bytes end.
  for (unsigned b = 0; b < 256; b++) {
    std::string after(1, static_cast<char>(b));
    for (size_t at : {size_t{0}, size_t{7}, size_t{14}, size_t{15}})
      expect_same({}, "(x a" + std::string(at, 'k') + after + "bc)", "byte " + std::to_string(b), {100000});
  }
  // And the same cut short right after a token.
  expect_same({}, "(abcdefghijklmnop", "a token at the end of input", {1, 16, 17, 100000});
}

TEST(ReaderRuns, PlainElementsAroundTheirLimits) {
  // Lists, bare tokens and the strings most text has are taken in a loop
  // of their own up to 64 bytes before the end of the window, tokens of up
  // to 33 bytes copied 16 or 48 bytes at a time: tokens and strings of the
  // lengths around those, lists and white space of every kind, and the
  // element kinds that end the loop, in windows whose end falls everywhere
  // around those 64 bytes.
  std::string input = "(";
  for (size_t length : {1, 2, 15, 16, 17, 18, 28, 31, 32, 33, 34, 35, 40})
    for (const char *after : {" ", ")", "(", "\"q\"", ";c\n", "[h]v", "#61#", "\t", "\r\n  ", "3:abc", "1a"})
      input += "(" + std::string(length, static_cast<char>('a' + length % 26)) + after + ")";
  for (int i = 0; i < 40; i++) input += "(a (b c) ((d)) e-f " + std::string(i % 7, ' ') + "x/y)";
  // Quoted strings around 32 bytes and verbatim ones whose text is around
  // 48, with display hints of every string kind, between plain elements.
  for (size_t length : {0, 1, 16, 17, 31, 32, 33, 43, 44, 45, 46, 47, 48, 60, 200}) {
    const std::string bytes(length, static_cast<char>('A' + length % 26));
    input += "(a \"" + bytes + "\" b " + std::to_string(length) + ":" + bytes + " c [" + std::to_string(length) +
             ":" + bytes + "]\"" + bytes + "\" [\"h " + bytes + "\"]x [h]#6162# [|YWJj|]" + std::to_string(length) +
             ":" + bytes + ")";
  }
  input += ")";
  std::vector<size_t> windows = {100000};
  for (size_t w = 60; w <= 140; w++) windows.push_back(w);
  for (const char *syntax : {"advanced", "canonical", "hash"})
    expect_same_in_chunks({syntax}, input, "plain elements", windows);
  // Items one after another, each ending inside the loop, and with --once.
  std::string items;
  for (int i = 0; i < 30; i++) items += "(item" + std::to_string(i) + " (a b))\n";
  for (const char *syntax : {"advanced", "canonical", "transport"}) {
    expect_same_in_chunks({syntax}, items, "plain items", windows);
    expect_same_in_chunks({syntax, true}, items, "plain items, once", {64, 65, 100, 100000});
  }
}

// Canonical text laid out in the advanced syntax, whose elements the
// advanced run takes in a loop of their own up to 64 bytes before the end
// of the window: strings of the lengths around one and two digits and
// around the 32 bytes copied at once, that are written as tokens, quoted
// or encoded, display hints, lists, and the elements that end the loop
// (white space, advanced strings, a hint of another kind), in windows
// whose end falls everywhere around those 64 bytes, at widths that break
// the encoded ones everywhere.
TEST(ReaderRuns, CanonicalElementsLaidOut) {
  auto verbatim = [](const std::string &bytes) { return std::to_string(bytes.size()) + ":" + bytes; };
  std::string input = "(";
  for (size_t length : {0, 1, 2, 9, 10, 11, 31, 32, 33, 47, 48, 49, 99, 100}) {
    const std::string token(length, static_cast<char>('a' + length % 26));
    std::string spaced = token, binary = token;
    if (length) spaced[length / 2] = ' ';
    if (length) binary[0] = '\x01';
    input += "(" + verbatim(token) + verbatim(spaced) + verbatim(binary) + "[" + verbatim(token) + "]" +
             verbatim(binary) + "((" + verbatim(spaced) + ")" + verbatim(token) + "))";
  }
  for (const char *after : {" ", "x", "\"q\"", "#61#", "[h]v", "[2:ab]#6162#", "[2:ab]x", "(\n1:a)"})
    input += "(1:a(2:bc)" + std::string(after) + "3:def)";
  input += ")";
  std::vector<size_t> windows = {100000};
  for (size_t w = 60; w <= 140; w++) windows.push_back(w);
  for (uint32_t width : {0u, 5u, 20u, 64u})
    for (const char *syntax : {"advanced", "hex"}) {
      run_setup s{syntax};
      s.width = width;
      expect_same_in_chunks(s, input, "canonical laid out, width " + std::to_string(width), windows);
    }
  // Items one after another, with --once too.
  std::string items;
  for (int i = 0; i < 30; i++) items += "(4:item" + verbatim(std::to_string(i)) + "(1:a1:b))";
  expect_same_in_chunks({"advanced"}, items, "canonical items", windows);
  expect_same_in_chunks({"advanced", true}, items, "canonical items, once", {64, 65, 100, 100000});
}

// Comments inside lists, which the runs take: as the first, second or a
// later element, one after another, before a list's end, before elements
// that end the run (an escaped string, one written encoded, the end of the
// window), with CR LF, deep enough for indentation past a line's spaces,
// and between items; in windows whose end falls everywhere around them.
TEST(ReaderRuns, CommentsInRuns) {
  std::string input;
  for (const char *comment : {";c\n", "; two words\r\n", ";\n", "; x\n; y\n"})
    for (const char *after : {")", " a)", " (b c))", " \"q\\n\")", " |AAECAw==| d)", " \"x\")"}) {
      input += "(" + std::string(comment) + "a" + after + "\n";
      input += "(a " + std::string(comment) + after + "\n";
      input += "(a b " + std::string(comment) + after + "\n";
      input += "(a (b " + std::string(comment) + "c" + after + ")\n";
    }
  input += std::string(30, '(') + "a b ;deep\n c" + std::string(30, ')') + "\n";
  input += "(a) ;between\n(b ;in\n)\n";
  std::vector<size_t> windows = {1, 100000};
  for (size_t w = 60; w <= 140; w += 2) windows.push_back(w);
  for (const char *syntax : {"advanced", "canonical", "hash"}) {
    expect_same_in_chunks({syntax}, input, "comments", windows);
    run_setup narrow{syntax};
    narrow.width = 8;
    expect_same_in_chunks(narrow, input, "comments, width 8", {1, 64, 97, 100000});
  }
  expect_same({"advanced"}, input, "comments", {3, 100000});
}

// With a digest or a transport region for each item, a run goes on into
// the next item that begins with a list, writing what comes between the
// two itself: items in both syntaxes, with every kind of gap between them
// (none, white space, a comment, items that are strings), each ending at
// every place around the window's end, also with --once and with a read
// error after every few bytes.
TEST(ReaderRuns, RunsGoOnIntoTheNextItem) {
  std::string items;
  const char *const gaps[] = {"", " ", "\n\n  ", ";c\n", " a ", "3:abc", " #61# ", "[h]v", "\t\r\n"};
  for (int i = 0; i < 36; i++)
    items += (i % 2 ? "(3:abc(1:x)" + std::to_string(i) + ")" : "(item" + std::to_string(i) + " (a b) \"q\")") +
             gaps[i % std::size(gaps)];
  std::vector<size_t> windows = {1, 7, 100000};
  for (size_t w = 60; w <= 140; w += 3) windows.push_back(w);
  for (const char *syntax : {"hash", "transport", "canonical"}) {
    expect_same_in_chunks({syntax}, items, "items", windows);
    expect_same_in_chunks({syntax, true}, items, "items, once", {64, 65, 100, 100000});
  }
  for (size_t at = 0; at <= 200; at += 7) {
    for (const char *syntax : {"hash", "transport"}) {
      run_setup failing{syntax};
      failing.fail_at = at;
      expect_same(failing, items, std::string("items, read error at ") + std::to_string(at), {7, 100000});
    }
  }
}

// Each input converted to every syntax, also with --once, in the given
// chunks; and `long_input` to canonical output with a read error after
// every `step` bytes and with little memory.
void expect_same_whatever_happens(const std::string &what, const std::vector<std::string> &inputs,
                                  const std::string &long_input, size_t step, const std::vector<size_t> &chunks) {
  for (const std::string &input : inputs)
    for (const char *syntax : {"canonical", "transport", "hash", "advanced"}) {
      expect_same({syntax}, input, what + " " + input.substr(0, 40), chunks);
      expect_same({syntax, true}, input, what + ", once, " + input.substr(0, 40), {3, 5, 100000});
    }
  for (size_t at = 0; at <= long_input.size(); at += step) {
    run_setup failing{"canonical"};
    failing.fail_at = at;
    expect_same(failing, long_input, what + ", read error at " + std::to_string(at), {1, 7, 100000});
  }
  run_setup limited{"canonical"};
  limited.memory = 200;
  expect_same(limited, long_input, what + ", memory limit");
}

// Canonical input, which canonical output (plain, encoded or hashed) copies
// through as runs of whole elements: lists, strings and display hints of
// every size around the chunks, and every way such a run can stop, against
// the same conversion one byte at a time.
TEST(ReaderRuns, CanonicalInputCopiedThrough) {
  std::string nested = "(4:list(1:a(2:bc[4:text]5:plain)0:)";
  for (size_t length : {1, 9, 10, 15, 16, 17, 99, 100, 300}) nested += std::to_string(length) + ":" + std::string(length, 'v');
  nested += "(((((((8:deep-end)))))))[1:h]1:x)";
  const std::vector<std::string> inputs = {
      nested,
      nested + nested + "(1:a)(1:b)",
      "(3:abc)1:)",                // an item ends, then a string and an unmatched end
      "(01:a)",                    // a leading zero
      "(1:a",                      // the end of input inside a list
      "(3:ab",                     // ... and inside a string
      "(10000000000:x)",           // a length too large
      "(1234567890:x)",            // ten digits that fit, but not whole in the input
      "([3:abc]3:def)([3:abc]x)",  // a display hint with an advanced string
      "([3:abc)",                  // a display hint without its end
      "([3:abc][1:x]1:y)",
      "(1:a 1:b\n(1:c))",          // white space between canonical elements
      "(1:a{KDE6Yik=}1:c)",        // a transport region among them
      "(1:a\"q\"3:b\"c)",          // a quoted string
      "(1:a;c\n1:b)",              // a comment
      "(1:a))",                    // one end too many
      "(1:a)(",
      // Canonical text after advanced elements, and runs that begin with
      // a list before a string, a hint, another list or a token.
      "(a 1:b(1:c)2:de x(1:f))(1:g)",
      "((1:a)([2:ab]1:c)(d 1:e)()(1:f x))",
      "(\"q\"1:a 2:bc(#61#1:d)|YQ==|1:e)",
  };
  expect_same_whatever_happens("canonical", inputs, nested, 3, {1, 2, 5, 16, 17, 100, 100000});
}

// The transport form of `text`: its base64 between braces, with a line
// break every `wrap` characters (0: none).
std::string transport_of(const std::string &text, size_t wrap) {
  base64_encode_ctx ctx;
  orvik_base64.encode_init(&ctx);
  std::string chars(orvik_base64.encode_length(static_cast<uint32_t>(text.size())) + 4, '\0');
  uint32_t n = orvik_base64.encode_update(&ctx, reinterpret_cast<uint8_t *>(chars.data()),
                                          static_cast<uint32_t>(text.size()),
                                          reinterpret_cast<const uint8_t *>(text.data()));
  n += orvik_base64.encode_final(&ctx, reinterpret_cast<uint8_t *>(chars.data()) + n);
  chars.resize(n);
  std::string out = "{";
  for (size_t i = 0; i < chars.size(); i++) {
    if (wrap && i && i % wrap == 0) out += "\n";
    out += chars[i];
  }
  return out + "}";
}

// Transport regions, decoded a block at a time and copied through as
// canonical runs inside: the same output, diagnostic and unread input as
// decoding and reading them a byte at a time, wherever the region's text,
// a failure in it or its end falls.
TEST(ReaderRuns, TransportRegionsDecodedInBlocks) {
  std::string nested = "(4:list(1:a(2:bc[4:text]5:plain)0:)";
  for (size_t length : {1, 16, 17, 300, 3000}) nested += std::to_string(length) + ":" + std::string(length, 'v');
  nested += "((((8:deep-end))))[1:h]1:x)";
  const std::string region = transport_of(nested, 0), wrapped = transport_of(nested, 72);
  const std::vector<std::string> inputs = {
      region,
      wrapped + "\n" + region + " " + transport_of("3:abc", 0) + transport_of("(1:a)", 5),
      region.substr(0, region.size() - 1),                          // no end
      region.substr(0, 300),                                        // the end of input inside
      region.substr(0, 300) + "!" + region.substr(300),             // an invalid character
      region.substr(0, 301) + "=" + region.substr(301),             // padding inside
      region.substr(0, region.size() - 1) + "YQ==}",               // a second expression
      transport_of("(1:a))", 0),                                    // an end too many inside
      transport_of("(1:a", 0),                                      // the list unfinished at the end
      transport_of("(1:a 1:b)", 0),                                 // white space inside
      transport_of("(3:abc#61#)", 0),                               // a coded string inside
      transport_of("(1:a)", 0) + transport_of("(1:b)", 0).substr(0, 6),
  };
  expect_same_whatever_happens("transport", inputs, wrapped, 97, {1, 3, 16, 100, 4097, 100000});
}

// Items that are transport regions, one after another as the transport
// syntax writes them, which canonical output takes from one region into the
// next: every gap between two (none, white space of each kind, a comment,
// an item of another kind), region texts of every padding and wrapped at
// every width, regions whose expression is no list or whose text does not
// end where its expression does, regions inside a list, and the end of
// input or a read error anywhere.
TEST(ReaderRuns, RegionsOneAfterAnother) {
  std::string items;
  const char *const gaps[] = {"", "\n", " \r\n\t ", ";c\n", " x ", "3:abc", "(1:a)", "\n\n"};
  for (int i = 0; i < 40; i++) {
    std::string content = "(4:item" + std::to_string(i) + "(1:a" + std::string(static_cast<size_t>(i % 5), 'b') + ")";
    content += i % 3 ? ")" : "[1:h]2:yz)";
    items += transport_of(content, static_cast<size_t>(i % 4 == 0 ? 0 : 3 + i % 4 * 17)) + gaps[i % std::size(gaps)];
  }
  const std::string list = transport_of("(1:a)", 0);
  const std::vector<std::string> odd = {
      list + transport_of("3:abc", 0) + list,               // a region of a string
      list + transport_of("3:abc3:def", 0) + list,          // ... of two
      list + transport_of(")1:a)", 0) + list,               // a list's end first
      list + transport_of("()", 0) + list,                  // an empty list
      list + transport_of("(1:a)1:b", 0) + list,            // more after the expression
      list + "{KDE6YSk}" + list,                            // the text ends inside a group
      list + "{KDE6YSk=A==}" + list,                        // data after the padding
      list + "{KDE6YSk=}" + list.substr(0, 5),              // the end of input inside the next
      list + "{}" + list,                                   // an empty region
      list + "{ KDE6YSk=}" + list,                          // white space at the text's start
      list + "{KD\nE6YSk=}" + list,                         // ... and inside its first group
      list + "{KDE6YSk=}}" + list,                          // a terminator too many
      list + "{KDE6YSk= {KDE6YSk=}" + list,                 // a region's start inside a region
      // ... after an expression that fills the decoded bytes exactly.
      list + transport_of("(3065:" + std::string(3065, 'f') + ")", 0).substr(0, 4097) + " {KDE6YSk=}" + list,
      "(a " + list + list + ")" + list,                     // regions inside a list
      list + list.substr(0, list.size() - 1),               // no end
  };
  std::vector<size_t> windows = {1, 3, 7, 100000};
  for (size_t w = 60; w <= 120; w += 7) windows.push_back(w);
  for (const char *syntax : {"canonical", "hash", "advanced"}) {
    expect_same_in_chunks({syntax}, items, "regions", windows);
    expect_same_in_chunks({syntax, true}, items, "regions, once", {5, 64, 100000});
    for (const std::string &input : odd) expect_same_in_chunks({syntax}, input, "regions " + input, windows);
  }
  for (size_t at = 0; at <= 300; at += 11) {
    run_setup failing{"canonical"};
    failing.fail_at = at;
    expect_same(failing, items, "regions, read error at " + std::to_string(at), {7, 100000});
  }
  run_setup limited{"canonical"};
  limited.memory = 100;
  expect_same(limited, items, "regions, memory limit", {3, 100000});
}

// Decoded text that goes wrong after every one of its characters: an
// invalid character, padding, the terminator too early or the end of input
// there, in a transport region wrapped over lines and in hexadecimal and
// base64 strings with white space inside, with and without a length
// prefix; and regions whose decoded content the canonical syntax refuses.
// Where the run ends, the same diagnostic, output and input left unread for
// the next reader as when the text is read one byte at a time.
TEST(ReaderRuns, ErrorsAnywhereInDecodedText) {
  struct coded {
    std::string open;  // up to the first character of the text
    std::string text;
    char terminator;
    char invalid;  // a character the codec refuses
  };
  const std::string region = transport_of("(3:abc[1:h]2:yz)", 6);
  const coded pieces[] = {
      {"{", region.substr(1, region.size() - 2), '}', '!'},
      {"#", "61 62 63\n6465 66\r\n6768", '#', 'g'},
      {"|", "YWJj ZGVm\nZ2g=", '|', '!'},
      {"8#", "6162636465666768", '#', 'g'},
      {"8|", "YWJjZGVm\nZ2g=", '|', '!'},
  };
  const std::string after = " rest) (b)";
  for (const coded &c : pieces) {
    std::vector<std::string> inputs;
    for (size_t at = 0; at <= c.text.size(); at++) {
      const std::string head = "(x " + c.open + c.text.substr(0, at), tail = c.text.substr(at) + c.terminator + after;
      inputs.push_back(head + c.invalid + tail);
      inputs.push_back(head + c.terminator + tail);
      inputs.push_back(head);
      if (c.terminator != '#') inputs.push_back(head + "=" + tail);
    }
    for (const std::string &input : inputs) expect_same_in_chunks({}, input, "error in decoded text " + input, {3, 100000});
  }
  // A length that the decoded bytes exceed, and one they fall short of.
  for (const std::string &input : {"(x 7#61 62 63 64 65 66 67 68#" + after, "(x 9|YWJj ZGVm Z2g=|" + after})
    for (const char *syntax : {"canonical", "advanced"})
      expect_same({syntax}, input, "coded string of another length", {1, 3, 100000});
  // Content that the canonical syntax inside a region refuses, after a
  // part of it that the reader has decoded ahead.
  for (const char *content : {"(3:abc 1:x)", "(3:abc;c\n)", "(3:abc\"q\")", "(3:abc x)", "(3:abc{})", "(3:abc1#61#)",
                              "(3:abc))", "(3:abc]1:x)", "(3:abc)1:x", "(3:abc[1:h(1:x))", "(3:abc01:x)",
                              "(3:abc4294967296:x)"})
    for (size_t wrap : {0, 5})
      expect_same_in_chunks({"canonical"}, "(x " + transport_of(content, wrap) + "    " + after,
                            std::string("refused in a region ") + content, {1, 3, 100000});
}

// Input laid out in the advanced syntax as runs of whole elements: strings
// of both syntaxes in every form the advanced syntax gives them (the runs
// take tokens and quoted strings without escapes, the writer the rest),
// display hints, sizes around the 32 bytes copied at once, white space of
// every kind, nesting deeper than the layout's first frames, indentation
// deeper than a prepared line and than the run's stage, comments among
// them, and a transport region; with a read error after every few bytes
// and with little memory, against the same conversion one byte at a time.
TEST(ReaderRuns, InputLaidOutInRuns) {
  const std::string nul(1, '\0');
  std::string forms = "(5:token(4:with6:spaces[4:hint]1:v[3:a b]3:c d)0:1:7(2:a\n2:q\"3:" + nul + "\xff\x01)";
  for (size_t length : {15, 16, 17, 31, 32, 33, 34, 100}) {
    forms += std::to_string(length) + ":" + std::string(length, 't');
    forms += std::to_string(length) + ":" + std::string(length - 1, 'q') + " ";
  }
  forms += "[1:\x80]1:x[2:ok]4:" + nul + "abc)";
  std::string deep = "(4:root";
  for (int i = 0; i < 70; i++) deep += "(1:a1:b";
  deep += std::string(70, ')') + ")";
  // Each list's later elements are indented to its second element, which
  // a long first element pushes far to the right.
  std::string indented = "(";
  for (size_t length : {50, 60, 3000, 3000, 30000}) indented += std::to_string(length) + ":" + std::string(length, 'w') + "(";
  indented += "1:a1:b1:c" + std::string(6, ')');
  // More text than the run's stage holds, in strings of every short size.
  std::string many = "(";
  for (int i = 0; i < 3000; i++) many += std::to_string(1 + i % 40) + ":" + std::string(1 + i % 40, 'm');
  many += ")";
  // The same in the advanced syntax: quoted strings that are tokens, that
  // need their quotes, their escapes or an encoding; hints with white space
  // inside; tokens around 16 and 32 bytes, the first of the run included.
  std::string advanced = "(token (with \"spaces\" [hint]v [ \"a b\" ]\"c d\") \"\" \"7\" \"abc\"\t\"a\\nb\" \"q\\\"\"\r\n";
  advanced += "\"\x80\" [\"\x01\"]x [ok]\"\x7f\" |YWJj| #616263#";
  for (size_t length : {15, 16, 17, 31, 32, 33, 34})
    advanced += " " + std::string(length, 't') + " \"" + std::string(length - 1, 'q') + " \"";
  advanced += ")";
  const std::vector<std::string> inputs = {
      forms,
      advanced,
      "tok " + advanced,
      deep,
      indented,
      many,
      forms + deep + "(1:a)(1:b)",
      "(1:a;c\n1:b 1:c)(;lead\n1:x1:y)",  // comments, and white space
      "(1:a x \"q\" 1:b)",                // advanced elements among them
      "(1:a{KDE6Yik=}1:c)",                 // a transport region among them
      transport_of(forms, 0),
      "(3:abc)1:)",  // an item ends, then a string and an unmatched end
      "(1:a(1:b",    // the end of input inside lists
      "([3:abc]3:def)([3:abc]x)([3:abc)",
      // Items one after another, which runs take together: white space of
      // every kind or none between them, strings at the top level, and a
      // comment, a region and the end of input after one.
      "(a)(b) \t(1:c)\r\n\n(d (e f))x 3:yyy \"z z\"(g); c\n(h){KDE6aSk=}(j)  \n",
      "(a)\n(b)",
      "(a)",
  };
  for (const std::string &input : inputs)
    for (const char *syntax : {"advanced", "hex"}) {
      expect_same({syntax}, input, std::string("laid out ") + input.substr(0, 40), {1, 2, 5, 16, 33, 100, 100000});
      expect_same({syntax, true}, input, "laid out, once, " + input.substr(0, 40), {3, 100000});
    }
  const std::string long_input = forms + advanced + deep;
  for (size_t at = 0; at <= long_input.size(); at += 7) {
    run_setup failing;
    failing.fail_at = at;
    expect_same(failing, long_input, "laid out, read error at " + std::to_string(at), {1, 7, 100000});
  }
  run_setup limited;
  limited.memory = 200;
  expect_same(limited, forms + "300:" + std::string(300, 'm') + ")", "laid out, memory limit");
  expect_same(limited, "(a b " + std::string(300, 'm') + ")", "laid out, memory limit, a token");
}

// Hexadecimal and base64 strings among the elements of a run, and strings
// that the advanced syntax writes encoded or escaped: the runs decode the
// first and hand the second to the writer, with the text before them, in
// the middle of a run. Among lists and items, at every width of a window,
// invalid, cut short, with a read error or little memory, against the same
// conversion one byte at a time.
TEST(ReaderRuns, CodedStringsInRuns) {
  std::string binary;
  for (int i = 0; i < 120; i++) binary += static_cast<char>(i * 37 % 256);
  std::string long_b64, long_hex;
  for (int i = 0; i < 300; i++) long_b64 += "QUJD"[i % 4];
  for (int i = 0; i < 200; i++) long_hex += "0123456789abcdef"[i % 16];
  const std::vector<std::string> inputs = {
      "(a #616263# |YWJj| (b |AAECAwQF| #00ff# c) [x]|YWJj| d)(e #6869#)\n(f || ##)",
      "(k (data |" + long_b64 + "|) (more #" + long_hex + "#) \"tail\")",
      "(3:a\0b 1:c (120:" + binary + ") 1:d [4:\x01hi\n]2:ok \"q\\\"x\" 2:\n\t)",
      "(a #61 62\n63# |YW\r\nJj| z)",
      "([#6869#]|aGk=| [|YWJj|]x [\"h\"]#00# [#6g#]x)",
      "(a #61 6g# b)",
      "(a |YWJ| b)",
      "(a |YWJj=| b)",
      "(a #616263",
      "(a |YWJj| b",
  };
  for (const std::string &input : inputs) {
    const std::string what = "coded in runs " + input.substr(0, 30);
    for (const char *syntax : {"advanced", "hex", "canonical", "transport", "hash"})
      expect_same({syntax}, input, what, {1, 3, 8, 33, 100000});
    expect_same({"advanced", true}, input, what + ", once", {3, 100000});
    run_setup limited;
    limited.memory = 200;
    expect_same(limited, input, what + ", memory limit", {1, 100000});
    for (size_t at = 0; at <= input.size(); at += 11) {
      run_setup failing;
      failing.fail_at = at;
      expect_same(failing, input, what + ", read error at " + std::to_string(at), {1, 100000});
    }
  }
}

// Strings that the advanced syntax writes encoded, of every length up to
// beyond what a run formats itself, beginning at columns on both sides of
// the width's limit: the text a run formats must be the writer's, breaks
// and all, against the same conversion one byte at a time.
TEST(ReaderRuns, EncodedFormsAroundTheWidth) {
  std::string input;
  std::vector<size_t> lengths;
  for (size_t length = 1; length <= 52; length++) lengths.push_back(length);
  // Around the longest that a run formats itself, and beyond.
  for (size_t length : {100, 255, 299, 510, 511, 512, 513, 700}) lengths.push_back(length);
  for (size_t length : lengths) {
    std::string bytes;
    for (size_t i = 0; i < length; i++) bytes += static_cast<char>((i * 37 + length) % 256 | (i == 0));
    bytes[0] = '\x01';
    const std::string s = std::to_string(length) + ":" + bytes;
    input += "(" + std::string(length % 9, 'p') + " " + s + " " + s + ")";
    // Indented deeper than one copy of the spaces holds, where a break
    // takes the writer's own.
    if (length % 7 == 0 || length > 52) input += "(" + std::string(70 + length % 23, 'd') + " " + s + " " + s + ")";
  }
  for (uint32_t width : {0u, 1u, 10u, 20u, 33u, 64u, 200u})
    for (const char *syntax : {"advanced", "hex"}) {
      run_setup s{syntax};
      s.width = width;
      expect_same(s, input, "encoded forms, width " + std::to_string(width), {1, 7, 100000});
    }
}

}  // namespace
