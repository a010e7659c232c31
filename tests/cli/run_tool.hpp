// SPDX-License-Identifier: MIT
// Runs a built program as a child process with given arguments and standard
// input, and captures its standard output, standard error and exit status.
#ifndef TESTS_CLI_RUN_TOOL_HPP
#define TESTS_CLI_RUN_TOOL_HPP

#include <string>
#include <vector>

struct tool_call {
  std::string program;             // name of a program in the build's bin directory
  std::vector<std::string> args;   // arguments after the program name
  std::string input;               // written to standard input, then closed
  std::string stdin_path;          // if set, standard input is opened from this path instead
  std::string stdout_path;         // if set, standard output goes to this path (not captured)
  bool close_stdout = false;       // run with standard output closed
  bool stdout_tty = false;         // standard output on a pseudo-terminal that changes no byte
  std::vector<std::string> env;    // extra NAME=VALUE entries
  double timeout_seconds = 120;    // the child is killed after this long
};

struct tool_result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
  long max_rss_kb = 0;  // the child's peak resident set size
};

// The environment variable ORVIK_TOOL_WRAPPER, when set, holds a command
// (words separated by blanks, looked up in PATH) that every program is run
// under, such as a memory checker; the timeout is then ten times longer.
tool_result run_tool(const tool_call &call);
// Whether the programs run under such a wrapper, whose own memory and speed
// then stand in the way of measuring the program's.
bool tool_wrapped();

// Whether these tests, and so the programs they run, are built with the
// address or the thread sanitizer: its allocator and shadow memory make a
// peak memory meaningless, and such a program can't start under a small
// address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif
// The words that start a built program with the given arguments, under the
// wrapper when there is one, for tests that start the program themselves.
std::vector<std::string> tool_command(const std::string &program, const std::vector<std::string> &args);

// A program run with standard input and output on one pseudo-terminal, as
// typed at by a user: no echo, lines handed to the program as they are
// completed, and no byte of the output changed. Standard error is a pipe.
struct tty_session {
  int pid = -1;
  int master = -1;
  int err_fd = -1;
  std::string out;  // what the program has written so far
  std::string err;
};
// Starts `program` with `args`; false when no terminal could be opened.
bool tty_start(tty_session *s, const std::string &program, const std::vector<std::string> &args);
// Types text (lines of at most a few kilobytes) at the terminal.
void tty_type(tty_session *s, const std::string &text);
// Waits until the output holds `expected` or `seconds` have passed;
// returns whether it does.
bool tty_wait_for(tty_session *s, const std::string &expected, double seconds);
// Ends the input as the user's end-of-file key does, then collects the
// rest of the output and the exit status.
tool_result tty_finish(tty_session *s);

// Path of a built program, and of a file in tests/fixtures.
std::string bin_path(const std::string &program);
std::string fixture_path(const std::string &name);
// Whole contents of a file (empty when it cannot be read).
std::string read_file_bytes(const std::string &path);

#endif
