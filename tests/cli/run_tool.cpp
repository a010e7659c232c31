// SPDX-License-Identifier: MIT
// Child-process runner for the command-line tests; see run_tool.hpp.
#include "run_tool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// Starts programs as children of the test process and collects what they write, in two ways.
// run_tool does a whole run in one call, while a tty_session is carried from tty_start through
// tty_type and tty_wait_for calls to tty_finish, which closes its descriptors and reaps the child.
// Both build the command with tool_command, so a wrapper named in the environment applies to both
// and makes their deadlines ten times longer. Output is gathered by poll and read_some until each
// descriptor ends, and exit_status turns the wait status into one number.
extern char **environ;

std::string bin_path(const std::string &program) { return std::string(ORVIK_BIN_DIR) + "/" + program; }

std::string fixture_path(const std::string &name) { return std::string(ORVIK_FIXTURE_DIR) + "/" + name; }

std::string read_file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The variable is read afresh at each call and split at white space alone, with no quoting: `a "b
// c"` gives the three words `a`, `"b` and `c"`.
static std::vector<std::string> wrapper_words() {
  std::vector<std::string> words;
  const char *w = std::getenv("ORVIK_TOOL_WRAPPER");
  std::istringstream in(w ? w : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool tool_wrapped() { return !wrapper_words().empty(); }

// With the wrapper `w -q`, a program `p` and the argument `x`, the words are `w`, `-q`, the full
// path of `p`, and `x`.
std::vector<std::string> tool_command(const std::string &program, const std::vector<std::string> &args) {
  std::vector<std::string> words = wrapper_words();
  words.push_back(bin_path(program));
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// The monotonic clock keeps deadlines right when the system time is changed during a run.
static double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A pseudo-terminal whose output side changes no byte (no CR before a line
// feed) and that echoes nothing; with `canonical` the input is handed over
// a line at a time and the end-of-file key works, as a user's terminal,
// else the terminal is wholly raw. The two ends, or false.
static bool open_terminal(bool canonical, int *master, int *slave) {
  termios t{};
  if (openpty(master, slave, nullptr, nullptr, nullptr) != 0) return false;
  tcgetattr(*slave, &t);
  if (canonical) {
    t.c_oflag &= ~OPOST;
    // An echo would come back on the master and tty_wait_for could match the typed text instead of
    // the program's output. Without ISIG a typed 0x03 arrives as a plain byte and raises no
    // signal.
    t.c_lflag &= ~(ECHO | ECHONL | ISIG | IEXTEN);
    t.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
  } else {
    cfmakeraw(&t);
  }
  tcsetattr(*slave, TCSANOW, &t);
  fcntl(*master, F_SETFD, FD_CLOEXEC);
  fcntl(*slave, F_SETFD, FD_CLOEXEC);
  return true;
}

// Reads what fd has now into text; false at its end. A terminal's master
// reports the end, once every program has closed the other side, as EIO.
static bool read_some(int fd, std::string *text) {
  char buf[65536];
  ssize_t got = read(fd, buf, sizeof buf);
  if (got > 0) {
    text->append(buf, got);
    return true;
  }
  // An interrupted or not yet ready read counts as "not ended", so the caller polls again.
  return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// A child killed by SIGKILL (9) gives 137.
static int exit_status(int ws) {
  if (WIFEXITED(ws)) return WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) return 128 + WTERMSIG(ws);
  return -1;
}

bool tty_start(tty_session *s, const std::string &program, const std::vector<std::string> &args) {
  int slave = -1, err_pipe[2];
  if (!open_terminal(true, &s->master, &slave)) return false;
  if (pipe2(err_pipe, O_CLOEXEC)) return false;
  std::vector<std::string> words = tool_command(program, args);
  std::vector<char *> argv;
  // argv points into the strings of words, which must therefore stay unchanged until the exec.
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(err_pipe[1], 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While this process held the slave open, the master would never report its end and tty_finish
  // would wait for its whole deadline.
  close(slave);
  close(err_pipe[1]);
  s->pid = pid;
  s->err_fd = err_pipe[0];
  return true;
}

void tty_type(tty_session *s, const std::string &text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t w = write(s->master, text.data() + done, text.size() - done);
    if (w < 0 && errno != EINTR) return;
    if (w > 0) done += w;
  }
}

// The search covers all output since the start, so text that has matched once matches again at
// once. The result is also false when the terminal ends first. Standard error is left in its pipe
// for tty_finish.
bool tty_wait_for(tty_session *s, const std::string &expected, double seconds) {
  double deadline = now_seconds() + seconds * (tool_wrapped() ? 10 : 1);
  while (s->out.find(expected) == std::string::npos) {
    int left_ms = static_cast<int>((deadline - now_seconds()) * 1000);
    if (left_ms <= 0) return false;
    pollfd fds[1] = {{s->master, POLLIN, 0}};
    if (poll(fds, 1, left_ms) > 0 && !read_some(s->master, &s->out)) return false;
  }
  return true;
}

tool_result tty_finish(tty_session *s) {
  // The end-of-file key ends the input only at the start of a line; within
  // one it first hands over what was typed.
  tty_type(s, "\x04\x04");
  int fds_open[2] = {s->master, s->err_fd};
  std::string *texts[2] = {&s->out, &s->err};
  double deadline = now_seconds() + 60 * (tool_wrapped() ? 10 : 1);
  while ((fds_open[0] >= 0 || fds_open[1] >= 0) && now_seconds() < deadline) {
    pollfd fds[2];
    int n = 0;
    for (int fd : fds_open)
      if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    // Waiting at most a second lets the loop look at its deadline again even if nothing arrives.
    if (poll(fds, n, 1000) <= 0) continue;
    for (int i = 0; i < n; i++) {
      if (!fds[i].revents) continue;
      // Positions in fds shift once an end is closed: with the master gone, standard error sits at
      // fds[0] but still belongs to texts[1].
      int k = fds[i].fd == fds_open[0] ? 0 : 1;
      if (!read_some(fds_open[k], texts[k])) {
        close(fds_open[k]);
        fds_open[k] = -1;
      }
    }
  }
  for (int fd : fds_open)
    if (fd >= 0) close(fd);
  tool_result r;
  int ws = 0;
  struct rusage usage {};
  // The closing loop above keeps the numbers in fds_open, so one that isn't -1 means the deadline
  // passed before that end was reached.
  if (fds_open[0] >= 0 || fds_open[1] >= 0) kill(s->pid, SIGKILL);
  while (wait4(s->pid, &ws, 0, &usage) < 0 && errno == EINTR) {
  }
  r.out = s->out;
  r.err = s->err;
  r.status = exit_status(ws);
  r.max_rss_kb = usage.ru_maxrss;
  return r;
}

tool_result run_tool(const tool_call &call) {
  tool_result r;
  // A child that exits without reading all its input must not kill us.
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) {
    r.err = "pipe failed";
    return r;
  }
  if (call.stdout_tty) {
    // The terminal stands in for the output pipe.
    close(out_pipe[0]);
    close(out_pipe[1]);
    if (!open_terminal(false, &out_pipe[0], &out_pipe[1])) {
      r.err = "no pseudo-terminal";
      return r;
    }
  }
  const bool wrapped = tool_wrapped();
  std::vector<std::string> argv_s = tool_command(call.program, call.args);
  std::vector<char *> argv;
  for (auto &a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s;
  for (char **e = environ; *e; e++) env_s.emplace_back(*e);
  env_s.insert(env_s.end(), call.env.begin(), call.env.end());
  std::vector<char *> envp;
  for (auto &e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // An ignored signal stays ignored across exec, so the default is restored for the program
    // under test.
    signal(SIGPIPE, SIG_DFL);
    if (!call.stdin_path.empty()) {
      int fd = open(call.stdin_path.c_str(), O_RDONLY);
      // Status 126 tells a redirection file that couldn't be opened from 127, a failed exec.
      if (fd < 0) _exit(126);
      dup2(fd, 0);
    } else {
      dup2(in_pipe[0], 0);
    }
    // close_stdout wins over stdout_path, and either leaves the captured output empty.
    if (call.close_stdout) {
      close(1);
    } else if (!call.stdout_path.empty()) {
      // Nothing is truncated: output is added after what the file already holds.
      int fd = open(call.stdout_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
    } else {
      dup2(out_pipe[1], 1);
    }
    dup2(err_pipe[1], 2);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The child's ends must be closed here, or the reads below would never see the end of its
  // output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  int in_fd = in_pipe[1];
  size_t written = 0;
  if (call.input.empty() || !call.stdin_path.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // A blocking write of a large input could hang both sides, the child being stuck on a full
    // output pipe that nobody reads.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  double deadline = now_seconds() + call.timeout_seconds * (wrapped ? 10 : 1);
  bool killed = false;
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    int left_ms = static_cast<int>((deadline - now_seconds()) * 1000);
    // This also keeps a negative time from reaching poll, which would then wait without limit.
    if (left_ms <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(fds, n, left_ms) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; i++) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == in_fd) {
        // If the first write takes 65536 of 100000 bytes, the next round offers the remaining
        // 34464.
        ssize_t w = write(in_fd, call.input.data() + written, call.input.size() - written);
        if (w > 0) written += w;
        // A child that has closed its input isn't a failure: the rest is dropped and its output is
        // still collected.
        if (w < 0 && errno != EAGAIN && errno != EINTR) written = call.input.size();
        if (written == call.input.size()) {
          close(in_fd);
          in_fd = -1;
        }
      } else {
        if (!read_some(fd, fd == out_fd ? &r.out : &r.err)) {
          close(fd);
          (fd == out_fd ? out_fd : err_fd) = -1;
        }
      }
    }
  }
  // Input may be left over when the child closes both outputs early; closing it before the wait
  // lets a child that is still reading reach the end.
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  int ws = 0;
  struct rusage usage {};
  while (wait4(pid, &ws, 0, &usage) < 0 && errno == EINTR) {
  }
  r.max_rss_kb = usage.ru_maxrss;
  // A timeout gives -2, which exit_status never returns; output read before the kill is kept.
  r.status = killed ? -2 : exit_status(ws);
  return r;
}
