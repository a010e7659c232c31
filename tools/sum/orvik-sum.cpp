// SPDX-License-Identifier: MIT
// orvik-sum: prints the message digest of each named file, or of standard
// input, with one of the library's hash algorithms chosen by name; the
// digest may be cut short, and is written as grouped hexadecimal followed
// by the algorithm's name, or as raw bytes, or as the lines of a digest list
// in one of the two layouts other tools read. With -c it reads digest lists
// (its own lines and the other tools' layouts, see digest_list.hpp) and
// checks each named file against its line.
//
// The program's main, in orvik-sum_main.cpp, only calls orvik_sum_main:
// parse_options fills a sum_options record, run hashes the inputs or checks
// the lists with it.
#include "sum/orvik-sum.hpp"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/misc.hpp"
#include "orvik/base16.hpp"
#include "orvik/hash.hpp"
#include "sum/check_run.hpp"
#include "sum/digest_list.hpp"
#include "sum/sum_digest.hpp"
#include "sum/sum_jobs.hpp"
#include "version.hpp"

namespace {

enum {
  OPT_HELP = 768,
  OPT_RAW = 769,
  OPT_LIST = 770,
  OPT_QUIET = 771,
  OPT_STATUS = 772,
  OPT_IGNORE_MISSING = 773,
  OPT_STRICT = 774,
  OPT_TAG = 775,
  OPT_UNTAGGED = 776,
};
static_assert(OPT_HELP == 768 && OPT_RAW == 769 && OPT_LIST == 770 && OPT_QUIET == 771 &&
              OPT_STATUS == 772 && OPT_IGNORE_MISSING == 773 && OPT_STRICT == 774 &&
              OPT_TAG == 775 && OPT_UNTAGGED == 776);

// The most jobs -j takes: a thread each, and far more than any machine's
// storage serves at once.
constexpr unsigned JOBS_MAX = 1024;
// Files waiting for their turn, per worker.
constexpr unsigned FILES_PER_WORKER = 4;

// Digits of one output group of 8 bytes, and the terminator.
constexpr size_t GROUP_BYTES = 8;
constexpr size_t GROUP_TEXT_SIZE = 2 * GROUP_BYTES + 1;

// The -l line's missing full stop is kept on purpose: scripts and users match
// it. The lines from -c on came later and follow the first ones.
const char usage[] =
    "orvik-sum -a ALGORITHM [OPTIONS] [FILE ...]\n"
    "Options:\n"
    "  --help              Show this help.\n"
    "  -V, --version       Show version information.\n"
    "  --list              List supported hash algorithms.\n"
    "  -a, --algorithm=ALG Hash algorithm to use.\n"
    "  -l, --length=LENGTH Desired digest length (octets)\n"
    "  --raw               Raw binary output.\n"
    "  -c, --check         Check lists of own, HEX  NAME or TAG (NAME) = HEX lines.\n"
    "  --quiet             With -c, no line for a file that matched.\n"
    "  --status            With -c, no output: the exit status tells.\n"
    "  --ignore-missing    With -c, pass over listed files that don't exist.\n"
    "  --strict            With -c, accepted: every bad line fails the check.\n"
    "  -w, --warn          With -c, accepted: every bad line is reported.\n"
    "  --tag               Write TAG (NAME) = HEX lines.\n"
    "  --untagged          Write HEX  NAME lines.\n"
    "  -j, --jobs=N        Hash N files at once; 0: one per processor.\n"
    "With -c a FILE - is standard input, and so is a listed name - of a tagged\n"
    "or untagged line in a list read from a file; elsewhere - is a file name.\n";
// Ends the messages of options that don't go together; --help stays as it
// is, so the check mode and the list layouts have these lines of their own.
const char check_usage[] = "Usage: orvik-sum -c [--quiet | --status] [FILE ...]\n";
const char layout_usage[] = "Usage: orvik-sum -a ALGORITHM [--tag | --untagged] [FILE ...]\n";

// Writes the table of algorithms: name, digest size and block size.
void list_algorithms() {
  // "digestsize" in one word is kept on purpose: scripts and users match it.
  std::printf("%10s digestsize (internal block size), in units of octets\n", "name");
  for (const orvik_hash *const *h = orvik_hashes; *h; h++)
    std::printf("%10s %d (%d)\n", (*h)->name, int((*h)->digest_size), int((*h)->block_size));
}

// Writes the digest_length bytes of a digest to standard output, as a
// hexadecimal line or raw.
void put_digest(const orvik_hash *alg, unsigned digest_length, bool raw, const uint8_t *digest) {
  if (raw) {
    // A failed write leaves the stream's error indicator set, which the
    // final check of the output reports.
    std::fwrite(digest, 1, digest_length, stdout);
  } else {
    char *text = static_cast<char *>(xalloc(GROUP_TEXT_SIZE));
    uint8_t *digits = reinterpret_cast<uint8_t *>(text);
    unsigned i = 0;
    for (; i + GROUP_BYTES < digest_length; i += GROUP_BYTES) {
      orvik_base16_encode_update(digits, GROUP_BYTES, digest + i);
      text[2 * GROUP_BYTES] = '\0';
      std::printf("%s ", text);
    }
    orvik_base16_encode_update(digits, digest_length - i, digest + i);
    text[2 * (digest_length - i)] = '\0';
    std::printf("%s %s\n", text, alg->name);
    std::free(text);
  }
}

// Hashes the stream and writes its digest of digest_length bytes to
// standard output, as a hexadecimal line or raw. Returns 1 on success, 0
// when reading failed; then nothing is written and errno is that of the
// failed read.
int digest_file(const orvik_hash *alg, unsigned digest_length, bool raw, FILE *f) {
  uint8_t *digest = static_cast<uint8_t *>(xalloc(digest_length));
  if (!compute_digest(alg, digest_length, f, digest)) {
    int saved = errno;
    std::free(digest);
    errno = saved;
    return 0;
  }
  put_digest(alg, digest_length, raw, digest);
  std::free(digest);
  return 1;
}

// The -l argument read like atoi: leading white space, an optional sign,
// then digits up to the first other character; no digits give 0. Unlike
// atoi a number beyond the range saturates at LLONG_MAX or LLONG_MIN
// instead of being undefined, so a huge length is reported as too large
// (and a hugely negative one as invalid) like any other out of range.
long long read_length(const char *arg) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(arg);
  while (std::isspace(*p)) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  unsigned long long magnitude = 0;
  const unsigned long long limit = negative ? 0ULL - static_cast<unsigned long long>(LLONG_MIN)
                                            : static_cast<unsigned long long>(LLONG_MAX);
  for (; std::isdigit(*p); p++) {
    unsigned digit = *p - '0';
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  if (!negative) return static_cast<long long>(magnitude);
  return magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude);
}

// Flushes standard output and checks it, so that lost output is never
// reported as success: a failed flush, or a write that failed earlier, ends
// the run with the write-failure message. earlier_errno, when not 0, is why
// an earlier write failed, known to the caller.
void finish_output(int earlier_errno) {
  int flushed = std::fflush(stdout);
  int saved = errno;
  // A write that failed earlier may have discarded its data, leaving the
  // flush nothing to fail on; the error indicator still tells.
  if (flushed != 0 || std::ferror(stdout))
    die(msg_write_failed, std::strerror(earlier_errno ? earlier_errno : saved));
}

// The end of a run that only printed information: status 0 once the output
// is known to be written.
[[noreturn]] void exit_after_output() {
  finish_output(0);
  tool_exit(0);
}

// The result of the command line.
struct sum_options {
  const orvik_hash *alg;  // the algorithm chosen with -a; may be null with check
  unsigned length;        // digest bytes to write, at most alg->digest_size
  bool raw;               // raw bytes instead of hexadecimal lines
  digest_layout layout;   // --tag, --untagged: lines of a digest list
  bool check;             // -c: check the files of digest lists instead
  check_options checking; // the settings of -c; its alg is alg
  unsigned workers;       // -j: threads that hash the files; 0 for -j 1
};

const option options[] = {
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, 'V'},
    {"algorithm", required_argument, nullptr, 'a'},
    {"length", required_argument, nullptr, 'l'},
    {"list", no_argument, nullptr, OPT_LIST},
    {"raw", no_argument, nullptr, OPT_RAW},
    {"check", no_argument, nullptr, 'c'},
    {"quiet", no_argument, nullptr, OPT_QUIET},
    {"status", no_argument, nullptr, OPT_STATUS},
    {"ignore-missing", no_argument, nullptr, OPT_IGNORE_MISSING},
    {"strict", no_argument, nullptr, OPT_STRICT},
    {"warn", no_argument, nullptr, 'w'},
    {"tag", no_argument, nullptr, OPT_TAG},
    {"untagged", no_argument, nullptr, OPT_UNTAGGED},
    {"jobs", required_argument, nullptr, 'j'},
    {nullptr, 0, nullptr, 0},
};

// The checks made once every option is read, in this order: the options
// that don't go together, then the algorithm named and the length against
// it. check_only tells whether --ignore-missing, --strict or -w was given.
// Completes o or ends the run through die.
void settle_options(sum_options *o, const char *alg_name, long long length, bool check_only) {
  if (o->check) {
    if (length || o->raw)
      die("orvik-sum: -l and --raw don't go with --check, which reads the length from each "
          "line.\n%s",
          check_usage);
    if (o->layout != DIGEST_OWN)
      die("orvik-sum: --tag and --untagged don't go with --check.\n%s", check_usage);
  } else {
    if (o->checking.quiet || o->checking.status_only)
      die("orvik-sum: --quiet and --status go with --check only.\n%s", check_usage);
    if (check_only)
      die("orvik-sum: --ignore-missing, --strict and --warn go with --check only.\n%s",
          check_usage);
    // A BLAKE2 digest of each length is one of its own, which other tools
    // list; any other cut digest is no list another tool can check.
    const orvik_hash *named = alg_name ? find_algorithm(alg_name) : nullptr;
    const bool own_length = named && digest_length_is_own(named);
    if (o->layout != DIGEST_OWN && (o->raw || (length && !own_length)))
      die("orvik-sum: -l and --raw don't go with --tag or --untagged, whose lines hold the "
          "whole digest in hexadecimal.\n%s",
          layout_usage);
  }

  if (!alg_name) {
    // -c reads the algorithm from each line unless -a gives it.
    if (o->check) return;
    die("Algorithm argument (-a option) is mandatory.\n"
        "See orvik-sum --help for further information.\n");
  }
  o->alg = find_algorithm(alg_name);
  // The unfinished "or ." is kept on purpose: scripts and users match it.
  if (!o->alg)
    die("Hash algorithm `%s' not supported or .\n"
        "Use orvik-sum --list to list available algorithms.\n",
        alg_name);
  o->checking.alg = o->alg;
  if (length == 0)
    length = o->alg->digest_size;
  else if (length > o->alg->digest_size)
    die("Length argument %lld too large for selected algorithm.\n", length);
  o->length = unsigned(length);
}

// The -j argument: decimal digits only, 0 to JOBS_MAX; 0 is one job per
// processor the process may run on. The threads to start, which for one
// job is none.
unsigned read_jobs(const char *arg) {
  unsigned long value = 0;
  const char *p = arg;
  for (; *p >= '0' && *p <= '9' && value <= JOBS_MAX; p++) value = 10 * value + unsigned(*p - '0');
  if (p == arg || *p || value > JOBS_MAX)
    die("orvik-sum: Invalid number of jobs: `%s' (0 to %u)\n", arg, JOBS_MAX);
  if (value == 0) value = sum_jobs_processors();
  return value == 1 ? 0 : unsigned(value);
}

// Fills o from the command line, applying the options in their order, then
// settles them. Ends the process for --help, --version, --list and every
// error.
void parse_options(sum_options *o, int argc, char **argv) {
  const char *alg_name = nullptr;
  // Kept wider than the digest length until it has been checked against
  // the algorithm, so that any number given can be reported.
  long long length = 0;
  bool check_only = false;
  o->alg = nullptr;
  o->length = 0;
  o->raw = false;
  o->layout = DIGEST_OWN;
  o->check = false;
  o->checking = check_options{nullptr, false, false, false, 0};
  o->workers = 0;

  for (;;) {
    int c = getopt_long(argc, argv, "Va:l:cwj:", options, nullptr);
    if (c == -1) break;
    switch (c) {
      case OPT_HELP:
        std::fputs(usage, stdout);
        exit_after_output();
      case 'V':
        std::fputs("orvik-sum (orvik " ORVIK_VERSION ")\n", stdout);
        exit_after_output();
      case 'a':
        alg_name = optarg;
        break;
      case 'l': {
        long long value = read_length(optarg);
        if (value <= 0) die("Invalid length argument: `%s'\n", optarg);
        length = value;
        break;
      }
      case OPT_LIST:
        list_algorithms();
        exit_after_output();
      case OPT_RAW:
        o->raw = true;
        break;
      case 'c':
        o->check = true;
        break;
      case OPT_QUIET:
        o->checking.quiet = true;
        break;
      case OPT_STATUS:
        o->checking.status_only = true;
        break;
      case OPT_IGNORE_MISSING:
        o->checking.ignore_missing = true;
        check_only = true;
        break;
      // The check already fails on every improperly formatted line and
      // names each one, which is what these two ask for.
      case OPT_STRICT:
      case 'w':
        check_only = true;
        break;
      case OPT_TAG:
        o->layout = DIGEST_TAGGED;
        break;
      case OPT_UNTAGGED:
        o->layout = DIGEST_UNTAGGED;
        break;
      case 'j':
        o->workers = read_jobs(optarg);
        break;
      default:
        // getopt_long has printed its diagnostic.
        tool_exit(1);
    }
  }

  settle_options(o, alg_name, length, check_only);
  o->checking.workers = o->workers;
}

// Writes the list line of one input, named name (null for standard input,
// which the line names "-"). Returns 1, or 0 when reading failed; then
// nothing is written and errno is that of the failed read.
int list_file(const sum_options *o, const char *name, FILE *f) {
  uint8_t digest[DIGEST_MAX_SIZE];
  if (!compute_digest(o->alg, o->length, f, digest)) return 0;
  write_list_line(o->layout, o->alg, o->length, digest, name ? name : "-");
  return 1;
}

// What became of one named file.
enum file_outcome {
  FILE_HASHED = 0,       // its digest is in digest
  FILE_OPEN_FAILED = 1,  // error tells why
  FILE_READ_FAILED = 2,  // error tells why
};

// One named file on its way to its line.
struct file_task {
  const sum_options *o;
  const char *name;
  file_outcome outcome;
  int error;
  uint8_t digest[DIGEST_MAX_SIZE];
};

// Opens and hashes the file of a task, on a worker or on the run's own
// thread.
void hash_named_file(void *task, const std::atomic<bool> *stop) {
  file_task *t = static_cast<file_task *>(task);
  bool opened;
  const bool hashed = compute_file_digest(t->o->alg, t->o->length, t->name, t->digest, &opened, stop);
  t->error = errno;
  t->outcome = hashed ? FILE_HASHED : opened ? FILE_READ_FAILED : FILE_OPEN_FAILED;
}

// Writes the line of one named file, whose task has run; a failure ends the
// run through die, after what the single pass writes before it. The
// workers are stopped first, so that nothing runs while the process ends;
// the task's slot goes with them.
void finish_file(sum_jobs *jobs, const file_task *t) {
  const sum_options *o = t->o;
  const char *name = t->name;
  const int error = t->error;
  if (t->outcome == FILE_OPEN_FAILED) {
    sum_jobs_clear(jobs);
    errno = error;
    report_open_failure(name);
    tool_exit(1);
  }
  if (o->layout == DIGEST_OWN) std::printf("%s: ", name);
  if (t->outcome == FILE_READ_FAILED) {
    sum_jobs_clear(jobs);
    errno = error;
    report_read_failure(name);
    tool_exit(1);
  }
  if (o->layout == DIGEST_OWN)
    put_digest(o->alg, o->length, o->raw, t->digest);
  else
    write_list_line(o->layout, o->alg, o->length, t->digest, name);
}

// Writes the digest of each named file, in order, or of standard input when
// none is named. A failure ends the run through die. With workers the
// files are hashed by them, up to that many at once, and their lines
// written in order as each one's turn comes.
void digest_files(const sum_options *o, int nfiles, char *const *files) {
  const bool listed = o->layout != DIGEST_OWN;
  if (nfiles == 0) {
    if (!(listed ? list_file(o, nullptr, stdin) : digest_file(o->alg, o->length, o->raw, stdin))) {
      report_read_failure(nullptr);
      tool_exit(1);
    }
    return;
  }
  // No more workers than files; without workers a ring of one task, each
  // file written before the next is opened.
  const unsigned workers = o->workers < unsigned(nfiles) ? o->workers : unsigned(nfiles);
  sum_jobs jobs;
  sum_jobs_init(&jobs, workers, workers ? FILES_PER_WORKER * workers : 1, sizeof(file_task),
                hash_named_file);
  for (int i = 0; i < nfiles; i++) {
    file_task *t = static_cast<file_task *>(sum_jobs_next(&jobs));
    t->o = o;
    t->name = files[i];
    sum_jobs_submit(&jobs, SUM_JOB_WORKER);
    // The oldest file is written once the ring is full, and every one after
    // the last has been given.
    const bool last = i + 1 == nfiles;
    while (!sum_jobs_empty(&jobs) && (last || sum_jobs_full(&jobs))) {
      finish_file(&jobs, static_cast<file_task *>(sum_jobs_oldest(&jobs)));
      sum_jobs_pop(&jobs);
    }
  }
  sum_jobs_clear(&jobs);
}

// Hashes the inputs, or checks the lists, then flushes standard output. The
// exit status.
int run(const sum_options *o, int nfiles, char *const *files) {
  int status = 0;
  int output_errno = 0;
  if (o->check)
    status = check_lists(&o->checking, nfiles, files, &output_errno);
  else
    digest_files(o, nfiles, files);
  finish_output(output_errno);
  return status;
}

}  // namespace

int orvik_sum_main(int argc, char **argv) {
  sum_options o;
  parse_options(&o, argc, argv);
  return run(&o, argc - optind, argv + optind);
}
