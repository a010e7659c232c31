// SPDX-License-Identifier: MIT
// The stream's window against getc and putc, in every buffering mode: the
// bytes taken from the window and given back are those getc returns, and
// what the room, the commits and the run writes store reaches the file
// where the same putc calls would have it reach it, at every step. In the
// portable build there is no window and no room, and every run takes the
// library's calls.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sexp/stdio_window.hpp"
#include "stream_support.hpp"

namespace {

struct mode {
  int buffering;
  size_t size;
  const char *name;
};

const mode modes[] = {{_IONBF, 0, "unbuffered"},         {_IOLBF, 16, "line-buffered, 16"},
                      {_IOLBF, 1024, "line-buffered, 1024"}, {_IOFBF, 1, "fully buffered, 1"},
                      {_IOFBF, 16, "fully buffered, 16"},    {_IOFBF, 200, "fully buffered, 200"},
                      {_IOFBF, 4096, "fully buffered, 4096"}};

void set_mode(FILE *f, const mode &m) { std::setvbuf(f, nullptr, m.buffering, m.size); }

// Reads all of `bytes` with getc, and wherever the window shows bytes
// takes a few of them from it, now and then giving some back: the bytes
// got are the input, in order, and the window never shows more than the
// stream holds.
TEST(StdioWindow, TakingFromTheWindowIsGetc) {
  const std::string bytes = random_bytes(20000, 3);
  for (const mode &m : modes) {
    SCOPED_TRACE(m.name);
    FILE *f = file_holding(bytes);
    set_mode(f, m);
    std::mt19937 gen(5);
    std::string got;
    for (;;) {
      const int c = stdio_getc(f);
      if (c < 0) break;
      got += static_cast<char>(c);
      const stdio_read_window w = stdio_readable(f);
      ASSERT_LE(w.size(), bytes.size() - got.size());
      if (!STDIO_WINDOW_KNOWN) {
        ASSERT_EQ(w.size(), 0u);
      }
      if (w.size() == 0) continue;
      const size_t take = gen() % (w.size() + 1);
      got.append(reinterpret_cast<const char *>(w.begin), take);
      stdio_read_take(f, take);
      if (take > 0 && gen() % 3 == 0) {
        const size_t back = gen() % take + 1;
        stdio_read_untake(f, back);
        got.resize(got.size() - back);
      }
    }
    EXPECT_EQ(got, bytes);
    EXPECT_TRUE(std::feof(f));
    std::fclose(f);
  }
}

// What the file holds now, read through a descriptor of its own.
std::string file_contents(int fd) {
  struct stat st;
  fstat(fd, &st);
  std::string s(static_cast<size_t>(st.st_size), '\0');
  if (!s.empty() && pread(fd, s.data(), s.size(), 0) != static_cast<ssize_t>(s.size())) return "(unreadable)";
  return s;
}

// Pieces of text with and without line feeds, from one byte to several
// buffers' worth.
std::vector<std::string> pieces() {
  std::vector<std::string> v;
  std::mt19937 gen(9);
  for (size_t n : {1, 2, 15, 16, 17, 100, 127, 128, 129, 300, 1000, 5000}) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += gen() % 23 == 0 ? '\n' : static_cast<char>('a' + gen() % 26);
    v.push_back(s);
  }
  v.push_back("\n");
  v.push_back(std::string(40, '\n'));
  return v;
}

// Writes every piece with putc into one stream, and into another with
// stdio_write, or into the room when it has enough (stdio_write_reserve
// and stdio_write_commit): after each piece both files hold the same
// bytes, so the window's path flushes where putc does.
TEST(StdioWindow, RoomAndRunsWriteAsPutc) {
  for (const mode &m : modes) {
    SCOPED_TRACE(m.name);
    FILE *ref = std::tmpfile();
    FILE *out = std::tmpfile();
    set_mode(ref, m);
    set_mode(out, m);
    unsigned n = 0;
    for (const std::string &piece : pieces()) {
      const auto *data = reinterpret_cast<const uint8_t *>(piece.data());
      for (char c : piece) ASSERT_GE(stdio_putc(static_cast<unsigned char>(c), ref), 0);
      uint8_t *at;
      if (m.buffering != _IOFBF) {
        ASSERT_EQ(stdio_writable(out).size, 0u) << "no room without full buffering";
      }
      const bool into_room = n++ % 2 == 0;
      if (STDIO_WINDOW_KNOWN && into_room && stdio_write_reserve(out, piece.size(), &at)) {
        std::memcpy(at, data, piece.size());
        stdio_write_commit(out, piece.size());
      } else {
        ASSERT_TRUE(stdio_write(out, data, piece.size()));
      }
      EXPECT_EQ(file_contents(fileno(out)), file_contents(fileno(ref))) << "after piece " << n;
    }
    std::fflush(ref);
    std::fflush(out);
    EXPECT_EQ(file_contents(fileno(out)), file_contents(fileno(ref)));
    std::fclose(ref);
    std::fclose(out);
  }
}

}  // namespace
