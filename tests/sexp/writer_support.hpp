// SPDX-License-Identifier: MIT
// The writer's unit tests' set-up: a sexp_output writing into memory, and
// one writing into a stream with a buffer of a given size and mode that
// may fail after a given number of bytes.
#ifndef TESTS_SEXP_WRITER_SUPPORT_HPP
#define TESTS_SEXP_WRITER_SUPPORT_HPP

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fastpath_outcome.hpp"
#include "orvik/base16.hpp"
#include "sexp/output.hpp"

// A sexp_output writing into memory; text() flushes and returns all of it.
class Writer {
 public:
  explicit Writer(uint32_t width = 72, int prefer_hex = 0) {
    f_ = open_memstream(&buf_, &len_);
    sexp_output_init(&out, f_, width, prefer_hex);
  }
  ~Writer() {
    std::fclose(f_);
    std::free(buf_);
  }
  Writer(const Writer &) = delete;
  Writer &operator=(const Writer &) = delete;

  std::string text() {
    std::fflush(f_);
    return std::string(buf_, len_);
  }
  void put(const std::string &s) {
    sexp_put_data(&out, static_cast<uint32_t>(s.size()), reinterpret_cast<const uint8_t *>(s.data()));
  }
  // A region of `count` base16 digits (the bytes 0x11) opened at the
  // current column.
  void hex_region(unsigned count) {
    sexp_put_code_start(&out, &orvik_base16);
    put(std::string(count / 2, '\x11'));
    sexp_put_code_end(&out);
  }

  sexp_output out;

 private:
  FILE *f_;
  char *buf_ = nullptr;
  size_t len_ = 0;
};

inline std::vector<std::string> lines(const std::string &s) {
  std::vector<std::string> v;
  size_t start = 0;
  for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
    v.push_back(s.substr(start, nl - start));
  v.push_back(s.substr(start));
  return v;
}

// Lets the process write no file beyond `bytes` bytes (npos: no limit), so
// that writes past it fail as on a full device; returns the old limit.
inline rlimit limit_file_size(size_t bytes) {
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

// Runs body(out, report) on a sexp_output over a stream with a buffer of
// `buffer` bytes in the given buffering mode that may not write beyond
// `fail_after` bytes, and reports what body reports, whether anything was
// written past the stream's buffer, and what reached the stream.
inline outcome on_buffered_stream(size_t buffer, int buffering, size_t fail_after,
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

// The buffering modes a stream can be in, each with buffers around the
// sizes at which the writer changes path: fully buffered (a file or a
// pipe), line-buffered (a terminal), unbuffered.
inline const std::pair<int, size_t> buffer_modes[] = {
    {_IOFBF, 1},  {_IOFBF, 7},  {_IOFBF, 16},  {_IOFBF, 27},   {_IOFBF, 64},   {_IOFBF, 100}, {_IOFBF, 4096},
    {_IOLBF, 1},  {_IOLBF, 16}, {_IOLBF, 100}, {_IOLBF, 1024}, {_IOLBF, 4096}, {_IONBF, 0}};

inline const char *buffering_name(int buffering) {
  return buffering == _IOFBF ? "fully buffered" : buffering == _IOLBF ? "line-buffered" : "unbuffered";
}

#endif
