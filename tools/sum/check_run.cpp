// SPDX-License-Identifier: MIT
// The check run of orvik-sum -c; see check_run.hpp.
#include "sum/check_run.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/misc.hpp"
#include "sum/digest_list.hpp"
#include "sum/sum_digest.hpp"
#include "sum/sum_jobs.hpp"

namespace {

// Tasks waiting for their turn, per worker: enough that a worker finds the
// next file while the slowest one holds the oldest line back.
constexpr unsigned TASKS_PER_WORKER = 8;

// Reads the next line of the list into line, which has room for
// LIST_LINE_MAX + 1 bytes, without its line feed; *size is its length.
// Returns 0 at the end of the list or on a read error (ferror tells which);
// a last line without a line feed is still a line. A line longer than
// LIST_LINE_MAX is read to its end but not kept, and *overlong is set.
// Only the run's own thread reads a list, so the stream's lock, which the
// library takes for every getc once there are workers, is left alone.
int read_list_line(char *line, FILE *f, size_t *size, bool *overlong) {
  size_t n = 0;
  bool any = false;
  *overlong = false;
  int c;
  while ((c = getc_unlocked(f)) != EOF && c != '\n') {
    any = true;
    if (n < LIST_LINE_MAX)
      line[n++] = char(c);
    else
      *overlong = true;
  }
  *size = n;
  return c != EOF || (!std::ferror(f) && any);
}

// What became of a listed file.
enum check_outcome {
  CHECK_HASHED = 0,       // read to its end; its digest is in computed
  CHECK_MISSING = 1,      // doesn't exist, and --ignore-missing passes it over
  CHECK_OPEN_FAILED = 2,  // could not be opened; error tells why
  CHECK_READ_FAILED = 3,  // could not be read; error tells why
};

// One line of a list on its way to its verdict: a file to check, or an
// improperly formatted line to report in its place among the others.
struct check_task {
  bool malformed;
  unsigned long long number;  // the line's number, for its report
  digest_line d;              // a file's line; its name is `name`
  char *name;                 // the listed name, the task's own copy
  bool from_stdin;            // the line names standard input
  bool ignore_missing;
  check_outcome outcome;
  int error;
  uint8_t computed[DIGEST_MAX_SIZE];
};

// Hashes the file of a task, on a worker or on the run's own thread (the
// one that reads standard input).
void hash_listed_file(void *task, const std::atomic<bool> *stop) {
  check_task *t = static_cast<check_task *>(task);
  if (t->malformed) return;
  bool opened = true;
  const bool hashed = t->from_stdin
                          ? compute_digest(t->d.alg, t->d.length, stdin, t->computed, stop)
                          : compute_file_digest(t->d.alg, t->d.length, t->name, t->computed, &opened, stop);
  t->error = errno;
  if (hashed)
    t->outcome = CHECK_HASHED;
  else if (!opened)
    t->outcome = t->ignore_missing && t->error == ENOENT ? CHECK_MISSING : CHECK_OPEN_FAILED;
  else
    t->outcome = CHECK_READ_FAILED;
}

// The state of a check: the settings, the line buffer that every list
// reads into, the tasks on their way, and why writing standard output
// first failed (0 while it has not), since errno has moved on by the final
// flush.
struct check_run {
  const check_options *o;
  char *line;
  sum_jobs jobs;
  int output_errno;
};

// What the check of one list found.
struct check_counts {
  unsigned long long valid;       // properly formatted lines
  unsigned long long checked;     // listed files read to their end
  unsigned long long mismatched;  // files whose digest differs from their line
  unsigned long long unreadable;  // listed files that could not be opened or read
  unsigned long long malformed;   // lines not properly formatted
  // Of the untagged lines whose algorithm was chosen by their length, by
  // that algorithm: the files that matched and those that did not.
  unsigned long long by_length_matched[DIGEST_BY_LENGTH];
  unsigned long long by_length_mismatched[DIGEST_BY_LENGTH];
};

// Keeps the reason of the first failed write to standard output, taken
// from errno just after the write.
void note_output(check_run *r) {
  if (r->output_errno == 0 && std::ferror(stdout)) r->output_errno = errno ? errno : EIO;
}

// Reports of the check go to standard error after what standard output
// holds, so that the two keep their order where they share a file; errno is
// kept for the report.
void flush_before_report(check_run *r) {
  int saved = errno;
  std::fflush(stdout);
  note_output(r);
  errno = saved;
}

// The line on standard output for one listed file. A name that holds a line
// feed is written escaped, after a backslash.
void put_verdict(check_run *r, const char *name, const char *verdict) {
  if (std::strchr(name, '\n')) {
    std::putchar('\\');
    put_escaped(name);
    std::printf(": %s\n", verdict);
  } else {
    std::printf("%s: %s\n", name, verdict);
  }
  note_output(r);
}

// Writes what one task found, counting it: a line's report, or a file's
// verdict with the report on a file that failed.
void finish_task(check_run *r, const char *label, const check_task *t, check_counts *n) {
  const check_options *o = r->o;
  if (t->malformed) {
    n->malformed++;
    if (!o->status_only) {
      flush_before_report(r);
      werror("%s:%llu: improperly formatted digest line\n", label, t->number);
    }
    return;
  }
  n->valid++;
  if (t->outcome == CHECK_MISSING) return;
  if (t->outcome != CHECK_HASHED) {
    n->unreadable++;
    if (!o->status_only) {
      errno = t->error;
      flush_before_report(r);
      if (t->outcome == CHECK_READ_FAILED)
        report_read_failure(t->from_stdin ? nullptr : t->name);
      else
        report_open_failure(t->name);
      put_verdict(r, t->name, "FAILED open or read");
    }
    return;
  }
  n->checked++;
  const bool matched = std::memcmp(t->d.digest, t->computed, t->d.length) == 0;
  if (t->d.by_length >= 0) {
    if (matched)
      n->by_length_matched[t->d.by_length]++;
    else
      n->by_length_mismatched[t->d.by_length]++;
  }
  if (!matched) {
    n->mismatched++;
    if (!o->status_only) put_verdict(r, t->name, "FAILED");
  } else if (!o->status_only && !o->quiet) {
    put_verdict(r, t->name, "OK");
  }
}

// Takes the oldest task back, once it has run, and writes what it found.
void finish_oldest(check_run *r, const char *label, check_counts *n) {
  check_task *t = static_cast<check_task *>(sum_jobs_oldest(&r->jobs));
  finish_task(r, label, t, n);
  std::free(t->name);
  sum_jobs_pop(&r->jobs);
}

// Gives the line just read to the tasks: a file to check, or a line to
// report. from_stdin_list tells whether the list is standard input.
void submit_line(check_run *r, digest_line_kind kind, const digest_line *d,
                 unsigned long long number, bool from_stdin_list) {
  check_task *t = static_cast<check_task *>(sum_jobs_next(&r->jobs));
  t->number = number;
  t->name = nullptr;
  t->from_stdin = false;
  t->malformed = kind != DIGEST_LINE_VALID;
  if (!t->malformed && d->layout != DIGEST_OWN && std::strcmp(d->name, "-") == 0) {
    // A list on standard input can't also hold a file read from there.
    t->malformed = from_stdin_list;
    t->from_stdin = !from_stdin_list;
  }
  if (t->malformed) {
    sum_jobs_submit(&r->jobs, SUM_JOB_DONE);
    return;
  }
  t->d = *d;
  t->name = static_cast<char *>(xalloc(d->name_size + 1));
  std::memcpy(t->name, d->name, d->name_size + 1);
  t->d.name = t->name;
  t->ignore_missing = r->o->ignore_missing;
  // Standard input is read on the run's own thread, in the list's order,
  // so that of two lines naming it the first reads it whole.
  sum_jobs_submit(&r->jobs, t->from_stdin ? SUM_JOB_CALLER : SUM_JOB_WORKER);
}

// The line after the warnings for the untagged lines whose algorithm was
// chosen by their length, when none of those of one length matched, some
// did not, and other algorithms have digests of that length: the list may
// well have been written with one of them.
void report_length_choice(const check_counts *n) {
  for (unsigned i = 0; i < DIGEST_BY_LENGTH; i++) {
    if (n->by_length_matched[i] || !n->by_length_mismatched[i]) continue;
    char others[256];
    if (!digest_same_length_names(i, others, sizeof others)) continue;
    werror("orvik-sum: untagged lines of %u digits were checked as %s; name the algorithm with "
           "-a if the list was written by another (%s)\n",
           2 * digest_by_length_alg(i)->digest_size, digest_by_length_title(i), others);
  }
}

// The summary at the end of a list that could be read to its end: the
// warnings, one line per kind of failure, or the message of a list without
// one properly formatted line, or of one in which --ignore-missing left no
// file. Returns whether every line was checked and matched.
bool report_list(check_run *r, const char *label, const check_counts *n) {
  if (n->valid == 0) {
    flush_before_report(r);
    werror("orvik-sum: %s: no properly formatted digest lines found\n", label);
    return false;
  }
  bool all_matched = !n->mismatched && !n->unreadable && !n->malformed;
  if (!all_matched && !r->o->status_only) {
    flush_before_report(r);
    if (n->mismatched) {
      werror(n->mismatched == 1 ? "orvik-sum: WARNING: %llu computed digest did NOT match\n"
                                : "orvik-sum: WARNING: %llu computed digests did NOT match\n",
             n->mismatched);
      report_length_choice(n);
    }
    if (n->unreadable)
      werror(n->unreadable == 1 ? "orvik-sum: WARNING: %llu listed file could not be read\n"
                                : "orvik-sum: WARNING: %llu listed files could not be read\n",
             n->unreadable);
    if (n->malformed)
      werror(n->malformed == 1 ? "orvik-sum: WARNING: %llu line is improperly formatted\n"
                               : "orvik-sum: WARNING: %llu lines are improperly formatted\n",
             n->malformed);
  }
  if (r->o->ignore_missing && n->checked == 0) {
    flush_before_report(r);
    werror("orvik-sum: %s: no file was verified\n", label);
    return false;
  }
  return all_matched;
}

// Checks every line of the list f, named name (null for standard input).
// Returns whether the list was read and every line in them checked and
// matched.
bool check_list(check_run *r, const char *name, FILE *f) {
  const char *label = name ? name : "standard input";
  // A list typed at a terminal gets each verdict before the next line is
  // read, as it would without workers.
  const bool typed = r->jobs.nworkers && isatty(fileno(f));
  check_counts n{};
  unsigned long long number = 0;
  size_t size;
  bool overlong;
  for (;;) {
    if (typed)
      while (!sum_jobs_empty(&r->jobs)) finish_oldest(r, label, &n);
    if (!read_list_line(r->line, f, &size, &overlong)) break;
    number++;
    digest_line d;
    digest_line_kind kind =
        overlong ? DIGEST_LINE_MALFORMED : parse_digest_line(r->line, size, r->o->alg, &d);
    if (kind == DIGEST_LINE_SKIPPED) continue;
    submit_line(r, kind, &d, number, name == nullptr);
    if (sum_jobs_full(&r->jobs)) finish_oldest(r, label, &n);
  }
  while (!sum_jobs_empty(&r->jobs)) finish_oldest(r, label, &n);
  if (std::ferror(f)) {
    flush_before_report(r);
    report_read_failure(name);
    return false;
  }
  return report_list(r, label, &n);
}

}  // namespace

int check_lists(const check_options *o, int nfiles, char *const *files, int *output_errno) {
  check_run r;
  r.o = o;
  r.output_errno = 0;
  r.line = static_cast<char *>(xalloc(LIST_LINE_MAX + 1));
  // Without workers a ring of one task: each line is checked before the
  // next is read.
  sum_jobs_init(&r.jobs, o->workers, o->workers ? TASKS_PER_WORKER * o->workers : 1,
                sizeof(check_task), hash_listed_file);
  bool ok = true;
  if (nfiles == 0) {
    ok = check_list(&r, nullptr, stdin);
  } else {
    for (int i = 0; i < nfiles; i++) {
      if (std::strcmp(files[i], "-") == 0) {
        ok = check_list(&r, nullptr, stdin) && ok;
        continue;
      }
      FILE *f = std::fopen(files[i], "rb");
      if (!f) {
        flush_before_report(&r);
        report_open_failure(files[i]);
        ok = false;
        continue;
      }
      ok = check_list(&r, files[i], f) && ok;
      std::fclose(f);
    }
  }
  sum_jobs_clear(&r.jobs);
  std::free(r.line);
  *output_errno = r.output_errno;
  return ok ? 0 : 1;
}
