// SPDX-License-Identifier: MIT
// Runs a piece of code in a child process and collects all it can show:
// its exit status, what it wrote to standard error, and a report it writes
// to a stream of its own. Two ways of doing the same work, one byte at a
// time and in runs, are equal when their outcomes are, whether they succeed
// or end the run through die.
#ifndef TESTS_FASTPATH_OUTCOME_HPP
#define TESTS_FASTPATH_OUTCOME_HPP

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

struct outcome {
  int status;          // exit status, or 128 + signal
  std::string report;  // what the code wrote to its report stream
  std::string error;   // standard error

  bool operator==(const outcome &other) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const outcome &o) {
  std::string report = o.report.size() > 200 ? o.report.substr(0, 200) + "..." : o.report;
  return os << "{status " << o.status << ", stderr \"" << o.error << "\", report of " << o.report.size()
            << " bytes: \"" << report << "\"}";
}

inline std::string slurp(FILE *f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  return s;
}

#ifdef ORVIK_COVERAGE
// The coverage runtime's own calls (make coverage): a child counts only
// what it runs itself, and writes its counts before _exit, which skips the
// writing the runtime does at exit.
extern "C" void __llvm_profile_reset_counters(void);
extern "C" int __llvm_profile_write_file(void);
#endif

// Forks; the child runs body(report) and exits with 0 when it returns.
inline outcome run_outcome(const std::function<void(FILE *report)> &body) {
  FILE *report = std::tmpfile();
  FILE *error = std::tmpfile();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
#ifdef ORVIK_COVERAGE
    __llvm_profile_reset_counters();
#endif
    dup2(fileno(error), 2);
    body(report);
    std::fflush(nullptr);
#ifdef ORVIK_COVERAGE
    __llvm_profile_write_file();
#endif
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome o;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.report = slurp(report);
  o.error = slurp(error);
  std::fclose(report);
  std::fclose(error);
  return o;
}

#endif
