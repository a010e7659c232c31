// orvik-sum: prints the message digest of each named file, or of standard
// input, with one of the library's hash algorithms chosen by name; the
// digest may be cut short, and is written as grouped hexadecimal followed
// by the algorithm's name, or as raw bytes. With -c it reads such lines
// back, from lists it wrote itself, and checks each named file against its
// line.
//
// main is thin: parse_options fills a sum_options record, run hashes the
// inputs or checks the lists with it.
#include <getopt.h>

#include <cassert>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/misc.hpp"
#include "orvik/base16.hpp"
#include "orvik/buffer.hpp"
#include "orvik/hash.hpp"

namespace {

enum {
  OPT_HELP = 768,
  OPT_RAW = 769,
  OPT_LIST = 770,
  OPT_QUIET = 771,
  OPT_STATUS = 772,
};
static_assert(OPT_HELP == 768 && OPT_RAW == 769 && OPT_LIST == 770 && OPT_QUIET == 771 &&
              OPT_STATUS == 772);

constexpr size_t HASH_FILE_BLOCK = 16384;
// Digits of one output group of 8 bytes, and the terminator.
constexpr size_t GROUP_BYTES = 8;
constexpr size_t GROUP_TEXT_SIZE = 2 * GROUP_BYTES + 1;

// The -l line's missing full stop is kept on purpose: scripts and users match it.
const char usage[] =
    "orvik-sum -a ALGORITHM [OPTIONS] [FILE ...]\n"
    "Options:\n"
    "  --help              Show this help.\n"
    "  -V, --version       Show version information.\n"
    "  --list              List supported hash algorithms.\n"
    "  -a, --algorithm=ALG Hash algorithm to use.\n"
    "  -l, --length=LENGTH Desired digest length (octets)\n"
    "  --raw               Raw binary output.\n";
// Ends the messages of options that don't go together; --help stays as it
// is, so the check mode has this line of its own.
const char check_usage[] = "Usage: orvik-sum -c [--quiet | --status] [FILE ...]\n";

// Writes the table of algorithms: name, digest size and block size.
void list_algorithms() {
  // "digestsize" in one word is kept on purpose: scripts and users match it.
  std::printf("%10s digestsize (internal block size), in units of octets\n", "name");
  for (const orvik_hash *const *h = orvik_hashes; *h; h++)
    std::printf("%10s %d (%d)\n", (*h)->name, int((*h)->digest_size), int((*h)->block_size));
}

// The first algorithm of the list named exactly `name`, or null.
const orvik_hash *find_algorithm(const char *name) {
  for (const orvik_hash *const *h = orvik_hashes; *h; h++)
    if (std::strcmp((*h)->name, name) == 0) return *h;
  return nullptr;
}

// Feeds the whole stream into the initialised context. Returns 1 at the
// end of the stream, 0 on a read error (the bytes of the failing read are
// not hashed, and errno tells the error).
int hash_file(const orvik_hash *hash, void *ctx, FILE *f) {
  uint8_t buffer[HASH_FILE_BLOCK];
  for (;;) {
    size_t res = std::fread(buffer, 1, sizeof buffer, f);
    if (std::ferror(f)) return 0;
    hash->update(ctx, uint32_t(res), buffer);
    if (std::feof(f)) return 1;
  }
}

// Hashes the stream and stores the first `length` bytes of its digest at
// dst. Returns 1, or 0 when reading failed; errno is then that of the failed
// read.
int compute_digest(const orvik_hash *alg, unsigned length, FILE *f, uint8_t *dst) {
  void *ctx = xalloc(alg->context_size);
  alg->init(ctx);
  int ok = hash_file(alg, ctx, f);
  int saved = errno;
  if (ok) alg->digest(ctx, length, dst);
  std::free(ctx);
  errno = saved;
  return ok;
}

// Hashes the stream and writes the first digest_length bytes of its digest
// to standard output, as a hexadecimal line or raw. Returns 1 on success, 0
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
  std::free(digest);
  return 1;
}

// The reports on an input that fails, with errno still that of the failure;
// name is null for standard input, which is never opened.
void report_open_failure(const char *name) {
  werror("Cannot open `%s': %s\n", name, std::strerror(errno));
}

void report_read_failure(const char *name) {
  if (name)
    werror("Reading `%s' failed: %s\n", name, std::strerror(errno));
  else
    werror("Reading standard input failed: %s\n", std::strerror(errno));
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
  const orvik_hash *alg;  // the algorithm chosen with -a; null with check
  unsigned length;        // digest bytes to write, at most alg->digest_size
  bool raw;               // raw bytes instead of hexadecimal lines
  bool check;             // -c: check the files of digest lists instead
  bool quiet;             // --quiet: no line for a file that matched
  bool status_only;       // --status: no output, no reports but the lists' own
};

// One properly formatted line of a digest list, "NAME: HEX-GROUPS ALGORITHM",
// found by parse_digest_line; the name and the digits are zero-terminated in
// the line itself.
struct digest_line {
  const char *name;
  const char *digits;     // the groups, blanks included
  uint32_t digits_size;   // bytes from digits to its terminator
  unsigned length;        // digest bytes listed
  const orvik_hash *alg;
};

bool is_digest_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Lower-case digits that end just before `end`, counting back at most
// `limit` of them.
size_t digits_before(const char *line, size_t end, size_t limit) {
  size_t n = 0;
  while (n < limit && n < end && is_digest_digit(line[end - 1 - n])) n++;
  return n;
}

// Reads one line of size bytes, zero-terminated, from the right: the word
// after the last blank names the algorithm; before it stand groups of 16
// digits separated by single blanks, the last group 2 to 16 digits of an
// even count; before the groups ": ", and before that the name, which is
// taken as it stands (it may hold ": " itself: the groups end at the first
// colon met from the right). False for any other line; on success the line
// is cut after the name and after the digits.
bool parse_digest_line(char *line, size_t size, digest_line *d) {
  if (std::memchr(line, '\0', size)) return false;
  const char *blank = std::strrchr(line, ' ');
  if (!blank) return false;
  d->alg = find_algorithm(blank + 1);
  if (!d->alg) return false;

  const size_t end = size_t(blank - line);
  size_t start = end - digits_before(line, end, 2 * GROUP_BYTES + 1);
  const size_t last = end - start;
  if (last == 0 || last > 2 * GROUP_BYTES || last % 2) return false;
  size_t digits = last;
  for (;;) {
    if (start < 2 || line[start - 1] != ' ') return false;
    if (line[start - 2] == ':') break;
    if (digits_before(line, start - 1, 2 * GROUP_BYTES) != 2 * GROUP_BYTES) return false;
    start -= 2 * GROUP_BYTES + 1;
    digits += 2 * GROUP_BYTES;
  }
  const size_t name_size = start - 2;
  if (name_size == 0 || digits > 2 * size_t(d->alg->digest_size)) return false;

  line[name_size] = '\0';
  line[end] = '\0';
  d->name = line;
  d->digits = line + start;
  d->digits_size = uint32_t(end - start);
  d->length = unsigned(digits / 2);
  return true;
}

// Reads the next line of the list into line, without its line feed and
// zero-terminated; line always has room for the terminator. Returns 0 at
// the end of the list or on a read error (ferror tells which); a last line
// without a line feed is still a line. A line too long for the buffer is
// kept cut short, with *overlong set.
int read_list_line(orvik_buffer *line, FILE *f, bool *overlong) {
  orvik_buffer_reset(line);
  *overlong = false;
  int c;
  while ((c = std::getc(f)) != EOF && c != '\n') {
    if (line->size + 2 > line->alloc && !orvik_buffer_grow(line, 2)) {
      *overlong = true;
      continue;
    }
    line->contents[line->size++] = uint8_t(c);
  }
  if (c == EOF && (std::ferror(f) || (line->size == 0 && !*overlong))) return 0;
  line->contents[line->size] = '\0';
  return 1;
}

// The state of a check: the settings, the line buffer that every list
// reads into, and why writing standard output first failed (0 while it has
// not), since errno has moved on by the final flush.
struct check_run {
  const sum_options *o;
  orvik_buffer line;
  int output_errno;
};

// What the check of one list found.
struct check_counts {
  unsigned long long valid;       // properly formatted lines
  unsigned long long mismatched;  // files whose digest differs from their line
  unsigned long long unreadable;  // listed files that could not be opened or read
  unsigned long long malformed;   // lines not properly formatted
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

// The line on standard output for one listed file.
void put_verdict(check_run *r, const char *name, const char *verdict) {
  std::printf("%s: %s\n", name, verdict);
  note_output(r);
}

// Checks the file that one properly formatted line names against it.
void check_file(check_run *r, const digest_line *d, check_counts *n) {
  const sum_options *o = r->o;
  uint8_t *listed = static_cast<uint8_t *>(xalloc(2 * size_t(d->length)));
  uint8_t *computed = listed + d->length;
  base16_decode_ctx codec;
  orvik_base16_decode_init(&codec);
  uint32_t decoded = d->length;
  const uint8_t *digits = reinterpret_cast<const uint8_t *>(d->digits);
  // parse_digest_line let through only whole pairs of digits and blanks.
  [[maybe_unused]] bool whole =
      orvik_base16_decode_update(&codec, &decoded, listed, d->digits_size, digits) &&
      orvik_base16_decode_final(&codec);
  assert(whole && decoded == d->length);

  FILE *f = std::fopen(d->name, "rb");
  bool read = f && compute_digest(d->alg, d->length, f, computed);
  if (!read) {
    n->unreadable++;
    if (!o->status_only) {
      flush_before_report(r);
      if (f)
        report_read_failure(d->name);
      else
        report_open_failure(d->name);
      put_verdict(r, d->name, "FAILED open or read");
    }
  } else if (std::memcmp(listed, computed, d->length) != 0) {
    n->mismatched++;
    if (!o->status_only) put_verdict(r, d->name, "FAILED");
  } else if (!o->status_only && !o->quiet) {
    put_verdict(r, d->name, "OK");
  }
  if (f) std::fclose(f);
  std::free(listed);
}

// The summary at the end of a list that could be read to its end: the
// warnings, one line per kind of failure, or the message of a list without
// one properly formatted line. Returns whether every line was checked and
// matched.
bool report_list(check_run *r, const char *label, const check_counts *n) {
  if (n->valid == 0) {
    flush_before_report(r);
    werror("orvik-sum: %s: no properly formatted digest lines found\n", label);
    return false;
  }
  bool all_matched = !n->mismatched && !n->unreadable && !n->malformed;
  if (all_matched || r->o->status_only) return all_matched;
  flush_before_report(r);
  if (n->mismatched)
    werror(n->mismatched == 1 ? "orvik-sum: WARNING: %llu computed digest did NOT match\n"
                              : "orvik-sum: WARNING: %llu computed digests did NOT match\n",
           n->mismatched);
  if (n->unreadable)
    werror(n->unreadable == 1 ? "orvik-sum: WARNING: %llu listed file could not be read\n"
                              : "orvik-sum: WARNING: %llu listed files could not be read\n",
           n->unreadable);
  if (n->malformed)
    werror(n->malformed == 1 ? "orvik-sum: WARNING: %llu line is improperly formatted\n"
                             : "orvik-sum: WARNING: %llu lines are improperly formatted\n",
           n->malformed);
  return false;
}

// Checks every line of the list f, named name (null for standard input).
// Returns whether the list was read and every line in it checked and matched.
bool check_list(check_run *r, const char *name, FILE *f) {
  const char *label = name ? name : "standard input";
  check_counts n{};
  unsigned long long number = 0;
  bool overlong;
  while (read_list_line(&r->line, f, &overlong)) {
    number++;
    digest_line d;
    char *text = reinterpret_cast<char *>(r->line.contents);
    if (!overlong && parse_digest_line(text, r->line.size, &d)) {
      n.valid++;
      check_file(r, &d, &n);
      continue;
    }
    n.malformed++;
    if (!r->o->status_only) {
      flush_before_report(r);
      werror("%s:%llu: improperly formatted digest line\n", label, number);
    }
  }
  if (std::ferror(f)) {
    flush_before_report(r);
    report_read_failure(name);
    return false;
  }
  return report_list(r, label, &n);
}

// Checks each named list, in order, or standard input when none is named.
// The exit status: 0 when every list was read and every line in them
// checked and matched. *output_errno tells why writing standard output
// failed, if it did.
int check_lists(const sum_options *o, int nfiles, char *const *files, int *output_errno) {
  check_run r;
  r.o = o;
  r.output_errno = 0;
  orvik_buffer_init_realloc(&r.line, nullptr, orvik_xrealloc);
  // Room for the terminator of an empty line; at this size only memory can
  // run short, which orvik_xrealloc does not return from.
  orvik_buffer_grow(&r.line, 1);
  bool ok = true;
  if (nfiles == 0) {
    ok = check_list(&r, nullptr, stdin);
  } else {
    for (int i = 0; i < nfiles; i++) {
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
  orvik_buffer_clear(&r.line);
  *output_errno = r.output_errno;
  return ok ? 0 : 1;
}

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
    {nullptr, 0, nullptr, 0},
};

// The checks made once every option is read, in this order: the options
// that don't go together, then the algorithm named and the length against
// it. Completes o or ends the run through die.
void settle_options(sum_options *o, const char *alg_name, long long length) {
  if (o->check) {
    if (alg_name || length || o->raw)
      die("orvik-sum: -a, -l and --raw don't go with --check, which reads the algorithm and "
          "the length from each line.\n%s",
          check_usage);
    o->length = 0;
    return;
  }
  if (o->quiet || o->status_only)
    die("orvik-sum: --quiet and --status go with --check only.\n%s", check_usage);

  if (!alg_name)
    die("Algorithm argument (-a option) is mandatory.\n"
        "See orvik-sum --help for further information.\n");
  o->alg = find_algorithm(alg_name);
  // The unfinished "or ." is kept on purpose: scripts and users match it.
  if (!o->alg)
    die("Hash algorithm `%s' not supported or .\n"
        "Use orvik-sum --list to list available algorithms.\n",
        alg_name);
  if (length == 0)
    length = o->alg->digest_size;
  else if (length > o->alg->digest_size)
    die("Length argument %lld too large for selected algorithm.\n", length);
  o->length = unsigned(length);
}

// Fills o from the command line, applying the options in their order, then
// settles them. Ends the process for --help, --version, --list and every
// error.
void parse_options(sum_options *o, int argc, char **argv) {
  const char *alg_name = nullptr;
  // Kept wider than the digest length until it has been checked against
  // the algorithm, so that any number given can be reported.
  long long length = 0;
  o->alg = nullptr;
  o->raw = false;
  o->check = false;
  o->quiet = false;
  o->status_only = false;

  for (;;) {
    int c = getopt_long(argc, argv, "Va:l:c", options, nullptr);
    if (c == -1) break;
    switch (c) {
      case OPT_HELP:
        std::fputs(usage, stdout);
        exit_after_output();
      case 'V':
        std::fputs("orvik-sum (orvik 2.7)\n", stdout);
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
        o->quiet = true;
        break;
      case OPT_STATUS:
        o->status_only = true;
        break;
      default:
        // getopt_long has printed its diagnostic.
        tool_exit(1);
    }
  }

  settle_options(o, alg_name, length);
}

// Writes the digest of each named file, in order, or of standard input when
// none is named. A failure ends the run through die.
void digest_files(const sum_options *o, int nfiles, char *const *files) {
  if (nfiles == 0) {
    if (!digest_file(o->alg, o->length, o->raw, stdin)) {
      report_read_failure(nullptr);
      tool_exit(1);
    }
    return;
  }
  for (int i = 0; i < nfiles; i++) {
    const char *name = files[i];
    FILE *f = std::fopen(name, "rb");
    if (!f) {
      report_open_failure(name);
      tool_exit(1);
    }
    std::printf("%s: ", name);
    if (!digest_file(o->alg, o->length, o->raw, f)) {
      report_read_failure(name);
      tool_exit(1);
    }
    std::fclose(f);
  }
}

// Hashes the inputs, or checks the lists, then flushes standard output. The
// exit status.
int run(const sum_options *o, int nfiles, char *const *files) {
  int status = 0;
  int output_errno = 0;
  if (o->check)
    status = check_lists(o, nfiles, files, &output_errno);
  else
    digest_files(o, nfiles, files);
  finish_output(output_errno);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  sum_options o;
  parse_options(&o, argc, argv);
  return run(&o, argc - optind, argv + optind);
}
