// SPDX-License-Identifier: MIT
// The output writer, driven through a memory stream; and its runs (the
// bytes of sexp_put_data, the line breaks of sexp_put_newline) against the
// same written one byte at a time, in every buffering mode of the stream.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fastpath_outcome.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "orvik/hash.hpp"
#include "orvik/sha1.hpp"
#include "sexp/output.hpp"
#include "sexp/output_internal.hpp"
#include "stream_support.hpp"
#include "writer_support.hpp"

namespace {

TEST(OutputWriter, ColumnCountsEveryCharacterSinceTheLastBreak) {
  Writer w;
  w.put("ab");
  EXPECT_EQ(w.out.pos, 2u);
  sexp_put_newline(&w.out, 3);
  EXPECT_EQ(w.out.pos, 3u);
  w.put("c");
  sexp_put_newline(&w.out, 0);
  EXPECT_EQ(w.out.pos, 0u);
  EXPECT_EQ(w.text(), "ab\n   c\n");
}

TEST(OutputWriter, SoftBreaks) {
  struct Case {
    const char *name;
    void (*run)(sexp_output *);
    const char *text;
    uint32_t pos;
    int soft_pending;
  };
  const Case cases[] = {
      {"absorbs the next break and keeps its own indentation",
       [](sexp_output *o) {
         sexp_put_soft_newline(o, 2);
         sexp_put_newline(o, 5);
       },
       "\n  ", 2, 0},
      {"is cancelled by a character in between",
       [](sexp_output *o) {
         sexp_put_soft_newline(o, 2);
         sexp_put_char(o, 'x');
         sexp_put_newline(o, 1);
       },
       "\n  x\n ", 1, 0},
      {"twice in a row breaks once and stays pending",
       [](sexp_output *o) {
         sexp_put_soft_newline(o, 2);
         sexp_put_soft_newline(o, 4);
         sexp_put_newline(o, 6);
         sexp_put_newline(o, 1);
       },
       "\n  \n ", 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Writer w;
    c.run(&w.out);
    EXPECT_EQ(w.text(), c.text);
    EXPECT_EQ(w.out.pos, c.pos);
    EXPECT_EQ(w.out.soft_newline, c.soft_pending);
  }
}

TEST(OutputWriter, WrapsEncodedText) {
  struct Case {
    uint32_t width;
    std::string before;  // plain text written before the region opens
    unsigned digits;
    std::vector<std::string> lines;
  };
  const std::string d10(10, '1');
  const std::string d20(20, '1');
  const std::string d71(71, '1');
  const std::string sp70(70, ' ');
  const Case cases[] = {
      // No limit: one line however long.
      {0, "", 400, {std::string(400, '1')}},
      // The ten-character minimum beats a small width.
      {5, "", 30, {d10, d10, d10}},
      {8, "", 40, {d10, d10, d10, d10}},
      {20, "", 40, {d20, d20}},
      {20, "", 42, {d20, d20, "11"}},
      {72, "", 40, {std::string(40, '1')}},
      {72, "", 144, {std::string(72, '1'), std::string(72, '1')}},
      // Opened after "{": every full line has 72 columns, continuation lines
      // start with one space.
      {72, "{", 160, {"{" + d71, " " + d71, " " + std::string(18, '1')}},
      // Opened at column 70: ten characters first, then lines of 70 spaces
      // and ten characters.
      {72, std::string(70, 'x'), 26, {std::string(70, 'x') + d10, sp70 + d10, sp70 + "111111"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + ", column " + std::to_string(c.before.size()) +
                 ", " + std::to_string(c.digits) + " digits");
    Writer w(c.width);
    w.put(c.before);
    w.hex_region(c.digits);
    EXPECT_EQ(lines(w.text()), c.lines);
  }
}

TEST(OutputWriter, RegionWrapsOnlyBeforeACharacterThatFollows) {
  // Exactly one full line: no break after the last character.
  Writer exact(20);
  exact.hex_region(20);
  EXPECT_EQ(exact.text(), std::string(20, '1'));

  // Seven bytes give nine characters from the updates and "g==" at the end:
  // the final characters and the delimiter after them stay on the line.
  Writer w(10);
  sexp_put_char(&w.out, '|');
  sexp_put_code_start(&w.out, &orvik_base64);
  w.put(std::string("\x00\x01\x02\x03\x04\x05\x06", 7));
  sexp_put_code_end(&w.out);
  sexp_put_char(&w.out, '|');
  EXPECT_EQ(w.text(), "|AAECAwQFBg==|");
  EXPECT_EQ(w.out.coding, nullptr);
}

TEST(OutputWriter, PutLengthWritesDecimalDigits) {
  const std::pair<uint32_t, const char *> cases[] = {
      {0, "0"}, {9, "9"}, {10, "10"}, {100, "100"}, {1000000000, "1000000000"}, {4294967295u, "4294967295"},
  };
  for (auto [length, digits] : cases) {
    Writer w;
    sexp_put_length(&w.out, length);
    EXPECT_EQ(w.text(), digits);
  }
}

// A writer that fingerprints with sha1.
class HashingWriter : public Writer {
 public:
  explicit HashingWriter(uint32_t width = 72) : Writer(width), ctx_(orvik_sha1.context_size) {
    sexp_output_hash_init(&out, &orvik_sha1, ctx_.data());
  }

 private:
  std::vector<unsigned char> ctx_;
};

TEST(OutputHashing, CharactersGoToTheHashAndBreaksToTheStream) {
  HashingWriter w;
  w.put("abc");
  EXPECT_EQ(w.text(), "");
  EXPECT_EQ(w.out.pos, 0u);
  sexp_put_newline(&w.out, 2);
  EXPECT_EQ(w.text(), "\n  ");
  // The newline and its spaces were not hashed.
  sexp_put_digest(&w.out);
  sexp_put_newline(&w.out, 0);
  // The digest restarts the message: the next one is of empty input.
  sexp_put_digest(&w.out);
  EXPECT_EQ(w.text(),
            "\n  a9993e364706816aba3e25717850c26c9cd0d89d\n"
            "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(OutputHashing, DigestIsWrappedLikeARegion) {
  const std::pair<uint32_t, std::vector<std::string>> cases[] = {
      {72, {"a9993e364706816aba3e25717850c26c9cd0d89d"}},
      {20, {"a9993e364706816aba3e", "25717850c26c9cd0d89d"}},
      {8, {"a9993e3647", "06816aba3e", "25717850c2", "6c9cd0d89d"}},
  };
  for (const auto &[width, expected] : cases) {
    HashingWriter w(width);
    w.put("abc");
    sexp_put_digest(&w.out);
    EXPECT_EQ(lines(w.text()), expected) << "width " << width;
  }
}

TEST(OutputHashing, OpenRegionWinsOverTheHash) {
  // Encoded characters reach the stream while hashing; the final ones leave
  // the region first and take the hash's route.
  HashingWriter w;
  sexp_put_char(&w.out, '{');
  sexp_put_code_start(&w.out, &orvik_base64);
  sexp_put_char(&w.out, 'a');
  sexp_put_code_end(&w.out);
  sexp_put_char(&w.out, '}');
  EXPECT_EQ(w.text(), "Y");
  sexp_put_digest(&w.out);
  // sha1 of "{Q==}".
  EXPECT_EQ(w.text().substr(1), "e0b1f8b0c47626ccc7bb5b9929eab907a71d1b7a");
}

TEST(OutputWriterDeathTest, FailedWriteEndsTheRun) {
  EXPECT_EXIT(
      {
        FILE *f = std::fopen("/dev/full", "w");
        setvbuf(f, nullptr, _IONBF, 0);
        sexp_output out;
        sexp_output_init(&out, f, 72, 0);
        sexp_put_char(&out, 'x');
      },
      ::testing::ExitedWithCode(1), "^Write failed: No space left on device\n$");
}

TEST(OutputWriterDeathTest, MisuseIsAnInternalError) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out";
#endif
  Writer w;
  EXPECT_DEATH(
      {
        sexp_put_code_start(&w.out, &orvik_base64);
        sexp_put_code_start(&w.out, &orvik_base64);
      },
      "");
  EXPECT_DEATH(sexp_put_code_end(&w.out), "");
  EXPECT_DEATH(sexp_put_digest(&w.out), "");
}

// -- Runs against one byte at a time ----------------------------------------
//
// sexp_put_data, which routes a whole run at once (plain bytes in one
// write, a region's bytes through the codec a block at a time with the
// wrapped text staged, a hash 16384 bytes per update), against a loop of
// sexp_put_char over the same bytes: the same stream contents, column and
// soft break flag, the same digest, and the same diagnostic after the same
// output when the stream fails.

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
