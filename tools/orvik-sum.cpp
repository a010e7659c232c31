// orvik-sum: prints the message digest of each named file, or of standard
// input, with one of the library's hash algorithms chosen by name; the
// digest may be cut short, and is written as grouped hexadecimal followed
// by the algorithm's name, or as raw bytes.
//
// main is thin: parse_options fills a sum_options record, run hashes the
// inputs with it.
#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "misc.hpp"
#include "orvik/base16.hpp"
#include "orvik/hash.hpp"

namespace {

enum {
  OPT_HELP = 768,
  OPT_RAW = 769,
  OPT_LIST = 770,
};
static_assert(OPT_HELP == 768 && OPT_RAW == 769 && OPT_LIST == 770);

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

// Hashes the stream and writes the first digest_length bytes of its digest
// to standard output, as a hexadecimal line or raw. Returns 1 on success, 0
// when reading failed; then nothing is written and errno is that of the
// failed read.
int digest_file(const orvik_hash *alg, unsigned digest_length, bool raw, FILE *f) {
  void *ctx = xalloc(alg->context_size);
  alg->init(ctx);
  if (!hash_file(alg, ctx, f)) {
    int saved = errno;
    std::free(ctx);
    errno = saved;
    return 0;
  }
  uint8_t *digest = static_cast<uint8_t *>(xalloc(digest_length));
  alg->digest(ctx, digest_length, digest);
  std::free(ctx);

  if (raw) {
    // A failed write leaves the stream's error indicator set, which the
    // final check in main reports.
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
// the run with the write-failure message.
void finish_output() {
  // A write that failed earlier may have discarded its data, leaving the
  // flush nothing to fail on; the error indicator still tells.
  int flushed = std::fflush(stdout);
  int saved = errno;
  if (flushed != 0 || std::ferror(stdout)) die(msg_write_failed, std::strerror(saved));
}

// The end of a run that only printed information: status 0 once the output
// is known to be written.
[[noreturn]] void exit_after_output() {
  finish_output();
  tool_exit(0);
}

// The result of the command line.
struct sum_options {
  const orvik_hash *alg;  // the algorithm chosen with -a
  unsigned length;        // digest bytes to write, at most alg->digest_size
  bool raw;               // raw bytes instead of hexadecimal lines
};

const option options[] = {
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, 'V'},
    {"algorithm", required_argument, nullptr, 'a'},
    {"length", required_argument, nullptr, 'l'},
    {"list", no_argument, nullptr, OPT_LIST},
    {"raw", no_argument, nullptr, OPT_RAW},
    {nullptr, 0, nullptr, 0},
};

// Fills o from the command line, applying the options in their order, then
// checks the algorithm and the length against each other. Ends the process
// for --help, --version, --list and every error.
void parse_options(sum_options *o, int argc, char **argv) {
  const char *alg_name = nullptr;
  // Kept wider than the digest length until it has been checked against
  // the algorithm, so that any number given can be reported.
  long long length = 0;
  o->raw = false;

  for (;;) {
    int c = getopt_long(argc, argv, "Va:l:", options, nullptr);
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
      default:
        // getopt_long has printed its diagnostic.
        tool_exit(1);
    }
  }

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

// Writes the digest of each named file, in order, or of standard input when
// none is named, then flushes standard output. The exit status; a failure
// ends the run through die.
int run(const sum_options *o, int nfiles, char *const *files) {
  if (nfiles == 0) {
    if (!digest_file(o->alg, o->length, o->raw, stdin))
      die("Reading standard input failed: %s\n", std::strerror(errno));
  } else {
    for (int i = 0; i < nfiles; i++) {
      const char *name = files[i];
      FILE *f = std::fopen(name, "rb");
      if (!f) die("Cannot open `%s': %s\n", name, std::strerror(errno));
      std::printf("%s: ", name);
      if (!digest_file(o->alg, o->length, o->raw, f))
        die("Reading `%s' failed: %s\n", name, std::strerror(errno));
      std::fclose(f);
    }
  }
  finish_output();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  sum_options o;
  parse_options(&o, argc, argv);
  return run(&o, argc - optind, argv + optind);
}
