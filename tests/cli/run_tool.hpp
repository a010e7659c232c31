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
  std::vector<std::string> env;    // extra NAME=VALUE entries
  double timeout_seconds = 120;    // the child is killed after this long
};

struct tool_result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

tool_result run_tool(const tool_call &call);

// Path of a built program, and of a file in tests/fixtures.
std::string bin_path(const std::string &program);
std::string fixture_path(const std::string &name);
// Whole contents of a file (empty when it cannot be read).
std::string read_file_bytes(const std::string &path);

#endif
