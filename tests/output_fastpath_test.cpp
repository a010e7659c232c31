// SPDX-License-Identifier: MIT
// sexp_put_data, which routes a whole run at once (plain bytes in one
// write, a region's bytes through the codec a block at a time with the
// wrapped text staged, a hash 16384 bytes per update), against a loop of
// sexp_put_char over the same bytes: the same stream contents, column and
// soft break flag, the same digest, and the same diagnostic after the same
// output when the stream fails.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "stream_support.hpp"
#include "fastpath_outcome.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "orvik/hash.hpp"
#include "orvik/sha1.hpp"
#include "sexp/output.hpp"
#include "sexp/output_internal.hpp"

namespace {

struct setup {
  uint32_t width = 72;
  uint32_t column = 0;               // characters written before the region opens
  bool soft = false;                 // a soft break pending when the data comes
  const orvik_armor *coding = nullptr;  // the region the data goes into, if any
  bool hash = false;
  size_t fail_after = std::string::npos;  // the stream refuses bytes beyond this many
  uint32_t soft_inside = 0;  // nonzero: a soft break to this column after the first piece
  int buffering = _IOFBF;    // the stream's mode: _IOLBF as on a terminal, or _IONBF
  size_t buffer_size = 0;    // nonzero: a fully buffered stream's buffer of this size
};

void per_byte(sexp_output *out, const std::string &data) {
  for (unsigned char c : data) sexp_put_char(out, c);
}

void in_runs(sexp_output *out, const std::string &data) {
  sexp_put_data(out, static_cast<uint32_t>(data.size()), reinterpret_cast<const uint8_t *>(data.data()));
}

// Lets the process write no file beyond `bytes` bytes (npos: no limit), so
// that writes past it fail as on a full device; returns the old limit.
rlimit limit_file_size(size_t bytes) {
  rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  if (bytes != std::string::npos) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  return old;
}

// Writes `data` after the setup with the given writer, split into pieces
// of the given sizes (the rest in one piece), and reports the column and
// the flag and what reached the stream, the digest included when hashing.
// A failing stream is an ordinary file that the process may not write
// beyond fail_after bytes, so the writes fail as on a full device.
outcome write_with(const setup &s, const std::string &data, const std::vector<size_t> &pieces,
                   void (*writer)(sexp_output *, const std::string &)) {
  FILE *stream = std::tmpfile();
  outcome o = run_outcome([&](FILE *report) {
    FILE *f = fdopen(dup(fileno(stream)), "w");
    if (s.buffering != _IOFBF) std::setvbuf(f, nullptr, s.buffering, 1024);
    if (s.buffering == _IOFBF && s.buffer_size) std::setvbuf(f, nullptr, _IOFBF, s.buffer_size);
    rlimit old = limit_file_size(s.fail_after);
    sexp_output out;
    sexp_output_init(&out, f, s.width, 0);
    orvik_sha1_ctx ctx;
    if (s.hash) sexp_output_hash_init(&out, &orvik_sha1, &ctx);
    for (uint32_t i = 0; i < s.column; i++) sexp_put_char(&out, 'x');
    if (s.soft) sexp_put_soft_newline(&out, s.column);
    if (s.coding) sexp_put_code_start(&out, s.coding);
    size_t at = 0;
    for (size_t n : pieces) {
      n = std::min(n, data.size() - at);
      writer(&out, data.substr(at, n));
      at += n;
      if (s.soft_inside && at == n) sexp_put_soft_newline(&out, s.soft_inside);
    }
    writer(&out, data.substr(at));
    if (s.coding) sexp_put_code_end(&out);
    if (s.hash) sexp_put_digest(&out);
    std::fflush(f);
    setrlimit(RLIMIT_FSIZE, &old);
    std::fprintf(report, "pos %u soft %d\n", out.pos, out.soft_newline);
  });
  o.report += "stream:" + slurp(stream);
  std::fclose(stream);
  return o;
}

void expect_same(const setup &s, const std::string &data, const std::string &what,
                 const std::vector<size_t> &pieces = {}) {
  outcome slow = write_with(s, data, pieces, per_byte);
  outcome fast = write_with(s, data, pieces, in_runs);
  EXPECT_EQ(fast, slow) << what;
}

// Lengths at the edges of the 24576-byte blocks the codec is fed and of
// the 65536 characters of staged text (a block of base16).
const std::vector<size_t> lengths = {0, 1, 2, 3, 5, 16, 17, 24575, 24576, 24577, 32768, 49152, 49153, 70000};

TEST(PutDataRuns, PlainAndHashed) {
  for (size_t length : {size_t{0}, size_t{1}, size_t{16}, size_t{17}, size_t{16384}, size_t{16385}, size_t{50000}}) {
    std::string data = random_bytes(length, static_cast<unsigned>(length));
    expect_same({}, data, "plain, length " + std::to_string(length));
    expect_same({72, 3, true}, data, "plain after a soft break, length " + std::to_string(length));
    for (int buffering : {_IOLBF, _IONBF}) {
      setup unlike_a_file;
      unlike_a_file.buffering = buffering;
      expect_same(unlike_a_file, data, std::string(buffering == _IOLBF ? "line-buffered" : "unbuffered") +
                                           ", length " + std::to_string(length));
    }
    setup hashed;
    hashed.hash = true;
    expect_same(hashed, data, "hashed, length " + std::to_string(length), {1, 16383, 2});
  }
}

// What a line-buffered stream hands its file, write by write: where it
// flushes, which decides where a message written to another stream on the
// same terminal lands among the output.
ssize_t record_write(void *cookie, const char *buf, size_t size) {
  static_cast<std::vector<std::string> *>(cookie)->emplace_back(buf, size);
  return static_cast<ssize_t>(size);
}

std::vector<std::string> writes_of(const std::string &head, const std::string &data, size_t buffer,
                                   void (*writer)(sexp_output *, const std::string &)) {
  std::vector<std::string> writes;
  cookie_io_functions_t io{};
  io.write = record_write;
  FILE *f = fopencookie(&writes, "w", io);
  std::setvbuf(f, nullptr, _IOLBF, buffer);
  sexp_output out;
  sexp_output_init(&out, f, 0, 0);
  per_byte(&out, head);
  writer(&out, data);
  writes.emplace_back("(before the final flush)");
  std::fclose(f);
  return writes;
}

// Runs longer than the buffer and than the room it has left, with line
// feeds nowhere, everywhere, at the end, and past a buffer's length: the
// stream flushes where the byte writes make it flush.
TEST(PutDataRuns, LineBufferedStreamFlushesWhereByteWritesDo) {
  for (size_t buffer : {size_t{128}, size_t{1024}})
    for (const std::string &head : {std::string(), std::string("abc"), std::string(buffer - 1, 'h')})
      for (size_t length : {size_t{17}, buffer - 1, buffer, buffer + 1, 3 * buffer, 3 * buffer + 5})
        for (size_t every : {size_t{0}, size_t{1}, size_t{50}, buffer - 3, buffer, length}) {
          std::string data = random_bytes(length, static_cast<unsigned>(length + every));
          for (char &c : data)
            if (c == '\n') c = 'n';
          for (size_t at = every ? every - 1 : length; at < length; at += every) data[at] = '\n';
          EXPECT_EQ(writes_of(head, data, buffer, in_runs), writes_of(head, data, buffer, per_byte))
              << "buffer " << buffer << ", head " << head.size() << ", length " << length << ", a line feed every "
              << every;
        }
}

TEST(PutDataRuns, RegionsWrapLikeOneCharacterAtATime) {
  struct layout {
    uint32_t width, column;
  };
  // No limit; widths below, at and above the ten-character minimum;
  // regions opened at the left, after a delimiter, near and past the width.
  const layout layouts[] = {{0, 0}, {1, 0}, {5, 0}, {10, 0}, {72, 0}, {72, 1}, {72, 70}, {72, 100}, {20, 4096}};
  for (const orvik_armor *coding : {&orvik_base64, &orvik_base16})
    for (const layout &l : layouts)
      for (size_t length : lengths) {
        setup s;
        s.width = l.width;
        s.column = l.column;
        s.coding = coding;
        std::string what = std::string(coding->name) + " width " + std::to_string(l.width) + " column " +
                           std::to_string(l.column) + " length " + std::to_string(length);
        std::string data = random_bytes(length, static_cast<unsigned>(length) + l.width);
        expect_same(s, data, what);
        // Pieces that leave a base64 group unfinished between calls.
        expect_same(s, data, what + " in pieces", {1, 2, 24575, 4});
      }
  // An indentation too deep for the staged text takes the writer's own
  // line breaks.
  for (const orvik_armor *coding : {&orvik_base64, &orvik_base16})
    for (size_t length : {size_t{1}, size_t{17}, size_t{100}}) {
      setup s;
      s.width = 20;
      s.column = 40000;
      s.coding = coding;
      expect_same(s, random_bytes(length, 5), std::string(coding->name) + " deep, length " + std::to_string(length));
    }
}

// A region's short texts, such as a run's stage, are written line by line
// straight into the stream's buffer while it has room, the rest staged:
// texts that fit, that fill the buffer in the middle of a line or at its
// break, and longer than the small path takes, on every kind of stream.
TEST(PutDataRuns, RegionsIntoTheStreamsBufferAndPastIt) {
  struct stream_kind {
    int buffering;
    size_t size;
    const char *name;
  };
  const stream_kind kinds[] = {
      {_IOFBF, 0, "a file"}, {_IOFBF, 100, "a buffer of 100"}, {_IOFBF, 331, "a buffer of 331"},
      {_IOLBF, 0, "line-buffered"}, {_IONBF, 0, "unbuffered"}};
  for (const stream_kind &kind : kinds)
    for (const orvik_armor *coding : {&orvik_base64, &orvik_base16})
      for (uint32_t width : {0u, 10u, 72u})
        for (uint32_t column : {0u, 1u, 70u})
          for (size_t length : {size_t{1}, size_t{2}, size_t{50}, size_t{109}, size_t{300}, size_t{768}, size_t{769},
                                size_t{5000}}) {
            setup s;
            s.buffering = kind.buffering;
            s.buffer_size = kind.size;
            s.width = width;
            s.column = column;
            s.coding = coding;
            const std::string what = std::string(kind.name) + " " + coding->name + " width " + std::to_string(width) +
                                     " column " + std::to_string(column) + " length " + std::to_string(length);
            const std::string data = random_bytes(length, static_cast<unsigned>(length) + column);
            // One byte first, as a list's "(" is, then the rest in pieces.
            expect_same(s, data, what, {1, 109, 2});
          }
}

TEST(PutDataRuns, RegionsWhileHashingAndAfterASoftBreak) {
  for (size_t length : {size_t{1}, size_t{100}, size_t{9000}}) {
    std::string data = random_bytes(length, 3);
    for (uint32_t column : {0u, 70u, 80u}) {
      setup s;
      s.column = column;
      s.soft = true;
      s.coding = &orvik_base64;
      expect_same(s, data, "soft break, column " + std::to_string(column) + " length " + std::to_string(length));
      s.hash = true;
      expect_same(s, data, "hashing, column " + std::to_string(column) + " length " + std::to_string(length));
      // A soft break inside the region to a column at or past the width:
      // it absorbs the region's next line break.
      s.soft_inside = 72 + column;
      expect_same(s, data, "soft break inside, column " + std::to_string(column), {1});
    }
  }
}

TEST(PutDataRuns, FailedWritesAfterTheSameOutput) {
  std::string data = random_bytes(30000, 4);
  for (size_t fail_after : {size_t{100}, size_t{101}, size_t{4095}, size_t{4096}, size_t{8193}, size_t{29999}}) {
    setup plain;
    plain.fail_after = fail_after;
    expect_same(plain, data, "plain, failing after " + std::to_string(fail_after));
    setup region = plain;
    region.coding = &orvik_base64;
    region.column = 1;
    expect_same(region, data, "region, failing after " + std::to_string(fail_after));
    region.buffering = plain.buffering = _IOLBF;
    expect_same(plain, data, "plain, line-buffered, failing after " + std::to_string(fail_after));
    expect_same(region, data, "region, line-buffered, failing after " + std::to_string(fail_after));
  }
}

// The quoted form now writes the bytes between escapes as runs; the one
// byte at a time form of the same rules.
std::string quoted_one_byte_at_a_time(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += '\\';
      out += "btnfr"[std::string("\b\t\n\f\r").find(static_cast<char>(c))];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

TEST(PutStringRuns, QuotedStringsAndLengthPrefixes) {
  const std::string strings[] = {"hello world", "\"", "\\", "a\"b", "\tx", "x\t", "\"\"\\\\", "one two\nthree\r\n",
                                 std::string(100, ' ') + "\"" + std::string(40, 'q')};
  for (const std::string &str : strings) {
    orvik_buffer buffer;
    orvik_buffer_init(&buffer);
    ASSERT_TRUE(orvik_buffer_grow(&buffer, str.size() + 1));
    std::memcpy(buffer.contents, str.data(), str.size());
    buffer.size = str.size();

    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    sexp_output out;
    sexp_output_init(&out, f, 72, 0);
    sexp_put_string(&out, SEXP_ADVANCED, &buffer);
    sexp_put_string(&out, SEXP_CANONICAL, &buffer);
    uint32_t pos = out.pos;
    std::fclose(f);
    std::string expected = quoted_one_byte_at_a_time(str) + std::to_string(str.size()) + ":" + str;
    EXPECT_EQ(std::string(text, size), expected);
    EXPECT_EQ(pos, expected.size());
    std::free(text);
    orvik_buffer_clear(&buffer);
  }
}

// sexp_put_string as one sexp_put_char a byte, the forms chosen by the
// same rules: the reference for the runs the writer stores straight into
// the stream's buffer.
void put_string_one_byte_at_a_time(sexp_output *out, sexp_mode mode, const std::string &str) {
  auto put = [&](char c) { sexp_put_char(out, static_cast<uint8_t>(c)); };
  if (str.empty()) {
    for (char c : std::string(mode == SEXP_ADVANCED ? "\"\"" : "0:")) put(c);
    return;
  }
  if (mode != SEXP_ADVANCED) {
    for (char c : std::to_string(str.size()) + ":" + str) put(c);
    return;
  }
  bool token = !(str[0] >= '0' && str[0] <= '9');
  bool quotable = true;
  for (unsigned char c : str) {
    if (!sexp_is_token_char(c)) token = false;
    if (c >= 0x7f || (c < 0x20 && std::string("\b\t\n\f\r").find(static_cast<char>(c)) == std::string::npos))
      quotable = false;
  }
  if (token) {
    for (char c : str) put(c);
  } else if (quotable) {
    for (char c : quoted_one_byte_at_a_time(str)) put(c);
  } else {
    put('|');
    sexp_put_code_start(out, &orvik_base64);
    for (char c : str) put(c);
    sexp_put_code_end(out);
    put('|');
  }
}

struct string_setup {
  sexp_mode mode;
  size_t buffer;  // the stream's buffer size
  int buffering = _IOFBF;  // _IOFBF, _IOLBF (a terminal's mode) or _IONBF
  size_t fail_after = std::string::npos;
  bool hash = false;
  bool region = false;  // the strings go into an encoded region
};

// Runs body(out, report) on a sexp_output over a stream with a buffer of
// `buffer` bytes in the given buffering mode that may not write beyond
// `fail_after` bytes, and reports what body reports, whether anything was
// written past the stream's buffer, and what reached the stream.
outcome on_buffered_stream(size_t buffer, int buffering, size_t fail_after,
                           const std::function<void(sexp_output *, FILE *)> &body) {
  FILE *stream = std::tmpfile();
  outcome o = run_outcome([&](FILE *report) {
    FILE *f = fdopen(dup(fileno(stream)), "w");
    // The stream's buffer, with guard bytes after it that nothing may
    // touch.
    std::vector<char> area(buffer + 64, 'G');
    std::setvbuf(f, buffering == _IONBF ? nullptr : area.data(), buffering, buffer);
    rlimit old = limit_file_size(fail_after);
    sexp_output out;
    sexp_output_init(&out, f, 72, 0);
    body(&out, report);
    std::fflush(f);
    setrlimit(RLIMIT_FSIZE, &old);
    if (std::string(area.begin() + buffer, area.end()) != std::string(64, 'G'))
      std::fprintf(report, "written past the stream's buffer\n");
    std::fclose(f);
  });
  o.report += "stream:" + slurp(stream);
  std::fclose(stream);
  return o;
}

// Writes each string after a soft break and a few characters (so the runs
// start anywhere in the stream's buffer), and reports the column and the
// flag after each, or the diagnostic of a failed write.
outcome strings_with(const string_setup &s, const std::vector<std::string> &strings, bool reference) {
  return on_buffered_stream(s.buffer, s.buffering, s.fail_after, [&](sexp_output *out, FILE *report) {
    orvik_sha1_ctx ctx;
    if (s.hash) sexp_output_hash_init(out, &orvik_sha1, &ctx);
    if (s.region) sexp_put_code_start(out, &orvik_base64);
    unsigned n = 0;
    for (const std::string &str : strings) {
      for (unsigned i = 0; i < n % 5; i++) sexp_put_char(out, 'x');
      if (n++ % 3 == 0) sexp_put_soft_newline(out, 2);
      orvik_buffer buffer;
      orvik_buffer_init(&buffer);
      if (!str.empty()) {
        orvik_buffer_grow(&buffer, str.size());
        std::memcpy(buffer.contents, str.data(), str.size());
        buffer.size = str.size();
      }
      if (reference)
        put_string_one_byte_at_a_time(out, s.mode, str);
      else
        sexp_put_string(out, s.mode, &buffer);
      orvik_buffer_clear(&buffer);
      std::fprintf(report, "pos %u soft %d\n", out->pos, out->soft_newline);
    }
    if (s.region) sexp_put_code_end(out);
    if (s.hash) sexp_put_digest(out);
  });
}

// The buffering modes a stream can be in, each with buffers around the
// sizes at which the writer changes path: fully buffered (a file or a
// pipe), line-buffered (a terminal), unbuffered.
const std::pair<int, size_t> buffer_modes[] = {
    {_IOFBF, 1},  {_IOFBF, 7},  {_IOFBF, 16},  {_IOFBF, 27},   {_IOFBF, 64},   {_IOFBF, 100}, {_IOFBF, 4096},
    {_IOLBF, 1},  {_IOLBF, 16}, {_IOLBF, 100}, {_IOLBF, 1024}, {_IOLBF, 4096}, {_IONBF, 0}};

const char *buffering_name(int buffering) {
  return buffering == _IOFBF ? "fully buffered" : buffering == _IOLBF ? "line-buffered" : "unbuffered";
}

TEST(PutStringRuns, EveryFormAgainstOneByteAtATime) {
  // Around the sizes at which the writer changes path: 16 bytes for the
  // canonical form in one run, 62 for a quoted string in one run; and
  // lengths around a change in their number of digits, which the canonical
  // form formats straight into the stream's buffer.
  std::vector<std::string> strings = {"", "a", "foo", "text/plain", "3des", "123", "-1", "a:b", "hello world",
                                      "a\"b", "\tx", "x\\", "\x0b", "\x7f", std::string("\0\1", 2),
                                      std::string(15, 't'), std::string(16, 't'), std::string(17, 't'),
                                      std::string(61, 'q') + " ", std::string(62, 'q') + " ", std::string(63, ' '),
                                      std::string(200, 'k'), std::string(100, ' ') + "\"" + std::string(40, 'q'),
                                      random_bytes(40, 1), std::string(5000, 'z'), std::string(9, 'n'),
                                      std::string(10, 'n'), std::string(99, 'n'), std::string(100, 'n'),
                                      std::string(999, 'n'), std::string(1000, 'n')};
  for (sexp_mode mode : {SEXP_ADVANCED, SEXP_CANONICAL})
    for (auto [buffering, buffer] : buffer_modes) {
      std::string what = std::string(mode == SEXP_ADVANCED ? "advanced" : "canonical") + " " +
                         buffering_name(buffering) + " buffer " + std::to_string(buffer);
      string_setup s{mode, buffer, buffering};
      EXPECT_EQ(strings_with(s, strings, false), strings_with(s, strings, true)) << what;
      for (size_t fail_after : {size_t{0}, size_t{1}, size_t{30}, size_t{100}, size_t{301}, size_t{5000}}) {
        s.fail_after = fail_after;
        EXPECT_EQ(strings_with(s, strings, false), strings_with(s, strings, true))
            << what << " failing after " << fail_after;
      }
      s.fail_after = std::string::npos;
      s.hash = true;
      EXPECT_EQ(strings_with(s, strings, false), strings_with(s, strings, true)) << what << " hashed";
      // Inside a region only the canonical form is written, as in a
      // transport region.
      if (mode == SEXP_CANONICAL) {
        s.region = true;
        EXPECT_EQ(strings_with(s, strings, false), strings_with(s, strings, true)) << what << " in a region";
      }
    }
}

// sexp_put_newline as one sexp_put_char a byte, for a stream that is
// neither encoded nor hashed.
void newline_one_byte_at_a_time(sexp_output *out, uint32_t indent) {
  if (out->soft_newline) {
    out->soft_newline = 0;
    return;
  }
  sexp_put_char(out, '\n');
  for (uint32_t i = 0; i < indent; i++) sexp_put_char(out, ' ');
  out->pos = indent;
}

// Line breaks with indentations around the lengths the writer takes in one
// run, after a few characters and now and then a soft break, on a stream
// with the given buffer; reports as strings_with does.
outcome newlines_with(size_t buffer, int buffering, size_t fail_after, bool reference) {
  return on_buffered_stream(buffer, buffering, fail_after, [&](sexp_output *out, FILE *report) {
    unsigned n = 0;
    for (uint32_t indent : {0u, 1u, 2u, 15u, 16u, 17u, 63u, 64u, 78u, 79u, 80u, 81u, 200u, 3u}) {
      for (unsigned i = 0; i < n % 7; i++) sexp_put_char(out, 'x');
      if (n++ % 4 == 0) sexp_put_soft_newline(out, indent);
      if (reference)
        newline_one_byte_at_a_time(out, indent);
      else
        sexp_put_newline(out, indent);
      sexp_put_char(out, 'y');
      std::fprintf(report, "pos %u soft %d\n", out->pos, out->soft_newline);
    }
  });
}

TEST(PutNewlineRuns, LineBreaksAgainstOneByteAtATime) {
  for (auto [buffering, buffer] : buffer_modes)
    for (size_t fail_after : {std::string::npos, size_t{0}, size_t{1}, size_t{50}, size_t{101}, size_t{300}})
      EXPECT_EQ(newlines_with(buffer, buffering, fail_after, false), newlines_with(buffer, buffering, fail_after, true))
          << buffering_name(buffering) << " buffer " << buffer << " failing after " << fail_after;
}

}  // namespace
