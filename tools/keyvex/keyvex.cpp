// SPDX-License-Identifier: MIT
// keyvex: converts RSA and DSA keys to S-expressions.
//
// Without a type option the input is text in which PEM blocks (RFC 7468)
// are found line by line: "RSA PRIVATE KEY" and "RSA PUBLIC KEY" (PKCS #1),
// "DSA PRIVATE KEY", "PUBLIC KEY" (X.509 SubjectPublicKeyInfo, RFC 5280),
// "PRIVATE KEY" (PKCS #8, RFC 5208 and 5958) and "OPENSSH PRIVATE KEY"
// (ssh-keygen's container) are converted, other blocks skipped with a
// notice. An encrypted key, which only its passphrase opens, is refused as
// such. With a type option each input is one object of that type, as DER
// or with -b as base64 text, or for --openssh-public-key text lines of one
// key each. One
// growable buffer holds in turn each line or block, its decoded DER and the
// key's S-expression, which goes to standard output as the library wrote it.
//
// This file is the command line and the run; the PEM reader is
// pem_reader.cpp, the kinds of object and their converters key_convert.cpp.
// The program's main, in keyvex_main.cpp, only calls keyvex_main.
#include "keyvex/keyvex.hpp"

#include <getopt.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/misc.hpp"
#include "keyvex/pem_reader.hpp"
#include "tarsel/gmp_memory.hpp"
#include "version.hpp"

namespace {

// Standard output is one stream for the whole run, so a failed write and a
// failed final flush are the same failure.
int write_failed() {
  werror("Write failed: %s.\n", std::strerror(errno));
  return 0;
}

// Writes the buffer's contents to f; 0 after "Write failed".
int write_file(orvik_buffer *buffer, FILE *f) {
  if (std::fwrite(buffer->contents, 1, buffer->size, f) < buffer->size) return write_failed();
  return 1;
}

// A block holding an encrypted key: marked as one, or of a converted type
// with the legacy encryption header at the start of its body. Other blocks
// keep their notice whatever their body holds.
bool is_encrypted_key(const orvik_buffer *buffer, const pem_info &info, object_type type) {
  const uint8_t *marker = buffer->contents + info.marker_start;
  if (is_encrypted_key_marker(info.marker_length, marker)) return true;
  return type != object_type{} &&
         match_pem_encrypted(info.data_length, buffer->contents + info.data_start);
}

// Converts with the type's converter and writes the key to standard output.
// 1 on success; 0, or -1 from a converter of several algorithms, on
// failure.
int convert_type(orvik_buffer *buffer, object_type type, uint32_t length, const uint8_t *data) {
  const object_kind *k = find_object_kind(type);
  // Only the types of the table reach this point.
  if (!k) std::abort();
  int res = k->convert(buffer, length, data);
  return res > 0 ? write_file(buffer, stdout) : res;
}

// Every PEM block of the input, one after the other.
int convert_pem_input(orvik_buffer *buffer, FILE *f) {
  for (;;) {
    pem_info info;
    orvik_buffer_reset(buffer);
    int res = read_pem(buffer, f, &info);
    if (res == -1) return 1;
    if (res == 0) return 0;
    const uint8_t *marker = buffer->contents + info.marker_start;
    object_type type = classify_marker(info.marker_length, marker);
    // Before decoding: a legacy encrypted body is not base64 alone.
    if (is_encrypted_key(buffer, info, type)) return refuse_encrypted_key();
    // Every other block is decoded, whatever its marker.
    if (!decode_base64(buffer, info.data_start, &info.data_length)) return 0;
    if (type == object_type{}) {
      // The `...' quotes are kept as they are, scripts match the text.
      werror("Ignoring unsupported object type `%s'.\n", reinterpret_cast<const char *>(marker));
      continue;
    }
    if (convert_type(buffer, type, info.data_length, buffer->contents + info.data_start) != 1)
      return 0;
  }
}

// Text lines of one object each: blank lines, and lines whose first
// non-blank character is "#", are passed over; so is the white space at
// both ends of a line, its line break included. The last line may lack
// its line feed.
int convert_line_input(orvik_buffer *buffer, FILE *f, object_type type) {
  for (;;) {
    orvik_buffer_reset(buffer);
    int res = read_line(buffer, f);
    if (res == 0) return 0;
    const uint8_t *line = buffer->contents;
    uint32_t end = trim_trailing_ws(static_cast<uint32_t>(buffer->size), line);
    uint32_t start = 0;
    while (start < end && (line[start] == ' ' || line[start] == '\t')) start++;
    if (start < end && line[start] != '#' &&
        convert_type(buffer, type, end - start, line + start) != 1)
      return 0;
    if (res == -1) return 1;
  }
}

// The whole input as one object of the type.
int convert_raw_input(orvik_buffer *buffer, FILE *f, object_type type, int base64) {
  orvik_buffer_reset(buffer);
  if (!read_file(buffer, f)) return 0;
  // The buffer's size is the length decoded, and shrinks to the bytes.
  uint32_t length = static_cast<uint32_t>(buffer->size);
  if (base64) {
    if (!decode_base64(buffer, 0, &length)) return 0;
    buffer->size = length;
  }
  return convert_type(buffer, type, length, buffer->contents) == 1;
}

}  // namespace

int convert_file(orvik_buffer *buffer, FILE *f, object_type type, int base64) {
  if (type == object_type{}) return convert_pem_input(buffer, f);
  const object_kind *k = find_object_kind(type);
  if (!k) std::abort();
  // Lines are text: -b has no effect on them.
  if (k->input == OBJECT_LINES) return convert_line_input(buffer, f, type);
  return convert_raw_input(buffer, f, type, base64);
}

int convert_named_file(orvik_buffer *buffer, const char *name, object_type type, int base64) {
  FILE *f = std::fopen(name, "rb");
  if (!f) {
    // die exits at once: the earlier inputs' keys go first.
    orvik_buffer_clear_wiping(buffer);
    // The `...' quotes are kept as they are, scripts match the text.
    die("Failed to open `%s': %s.\n", name, std::strerror(errno));
  }
  // Given before the first read, as setvbuf must be; fclose leaves it to
  // its owner, so it can be zeroed after the stream is gone.
  // keyvex's reallocation function, orvik_xrealloc, ends the run itself
  // when memory is short.
  void *text = buffer->realloc(buffer->realloc_ctx, nullptr, NAMED_INPUT_BUFFER_SIZE);
  if (!text) std::abort();
  std::setvbuf(f, static_cast<char *>(text), _IOFBF, NAMED_INPUT_BUFFER_SIZE);
  int ok = convert_file(buffer, f, type, base64);
  std::fclose(f);
  orvik_wipe(text, NAMED_INPUT_BUFFER_SIZE);
  buffer->realloc(buffer->realloc_ctx, text, 0);
  return ok;
}

// The command line and the run.

namespace {

enum { OPT_HELP = 768 };
static_assert(OPT_HELP == 768);

// The kinds that have a type option; their type is the option's code.
constexpr size_t type_option_count = [] {
  size_t n = 0;
  for (const object_kind &k : object_kinds) n += k.option != nullptr;
  return n;
}();

// --help and --version, the type options in the order of the table, then
// --base-64 and the end of the table.
constexpr std::array<option, type_option_count + 4> options = [] {
  std::array<option, type_option_count + 4> o{};
  size_t n = 0;
  o[n++] = {"help", no_argument, nullptr, OPT_HELP};
  o[n++] = {"version", no_argument, nullptr, 'V'};
  for (const object_kind &k : object_kinds)
    if (k.option) o[n++] = {k.option, no_argument, nullptr, k.type};
  o[n++] = {"base-64", no_argument, nullptr, 'b'};
  o[n++] = {nullptr, 0, nullptr, 0};
  return o;
}();

// The answer to --help, around the type options' lines; keyvex(1) says the
// same at more length.
constexpr const char usage_head[] =
    "Usage: keyvex [OPTIONS] [FILE ...]\n"
    "Converts the RSA, DSA, elliptic-curve and Edwards keys in each FILE, or\n"
    "in standard input without a FILE, to canonical S-expressions on\n"
    "standard output.\n"
    "\n"
    "Options:\n";
constexpr const char usage_tail[] =
    "  -b, --base-64         With a type option for DER, the input is base64 text.\n"
    "  --help                Show this help.\n"
    "  -V, --version         Show version information.\n"
    "\n"
    "Without a type option the input is text whose PEM blocks marked\n"
    "RSA PRIVATE KEY, RSA PUBLIC KEY, DSA PRIVATE KEY, PUBLIC KEY,\n"
    "PRIVATE KEY, EC PRIVATE KEY or OPENSSH PRIVATE KEY are converted; other\n"
    "blocks are skipped with a notice. Encrypted keys are refused: decrypt\n"
    "them first.\n"
    "\n"
    "Examples:\n"
    "  ssh-keygen -t ed25519 -N '' -f k && keyvex k\n"
    "  keyvex --openssh-public-key k.pub\n"
    "\n"
    "Exit status: 0 when every input was converted, 1 at the first failure.\n";

void print_usage() {
  std::fputs(usage_head, stdout);
  // The options' descriptions start in one column, that of usage_tail's.
  for (const object_kind &k : object_kinds)
    if (k.option) std::printf("  --%-20s%s\n", k.option, k.help);
  std::fputs(usage_tail, stdout);
}

struct keyvex_options {
  object_type type;
  int base64;
};

// Fills o from the options, in their order. -1 to go on with the run, or
// the exit status when --help, --version or a bad option ends it.
int parse_options(keyvex_options *o, int argc, char **argv) {
  o->type = object_type{};
  o->base64 = 0;
  for (;;) {
    int c = getopt_long(argc, argv, "Vb", options.data(), nullptr);
    switch (c) {
      case -1:
        return -1;
      case OPT_HELP:
        print_usage();
        return 0;
      case 'V':
        std::printf("keyvex (orvik " ORVIK_VERSION ")\n");
        return 0;
      case 'b':
        o->base64 = 1;
        break;
      case '?':
        // getopt_long has printed its own diagnostic.
        return 1;
      default:
        // A type option: its code is the type.
        if (!find_object_kind(static_cast<object_type>(c))) std::abort();
        o->type = static_cast<object_type>(c);
        break;
    }
  }
}

// Converts standard input, or each named file in turn until the first
// failure. The exit status, before the final flush.
int run(const keyvex_options *o, int nfiles, char *const *files) {
  orvik_buffer buffer;
  orvik_buffer_init_realloc(&buffer, nullptr, orvik_xrealloc);
  int ok = 1;
  if (nfiles == 0) {
    ok = convert_file(&buffer, stdin, o->type, o->base64);
  } else {
    for (int k = 0; ok && k < nfiles; k++) ok = convert_named_file(&buffer, files[k], o->type, o->base64);
  }
  // It may still hold a private key: its text, its DER or its S-expression.
  orvik_buffer_clear_wiping(&buffer);
  return ok ? 0 : 1;
}

// What a successful run wrote, a key or the answer to --help or --version,
// may still sit in the stream's buffer, and is lost if the final flush
// fails. 0 after the message if so.
int flush_output() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return write_failed();
  return 1;
}

}  // namespace

int keyvex_main(int argc, char **argv) {
  // Before any GNU MP integer holds memory: every integer's limbs are then
  // zeroed before they are freed or moved.
  orvik_gmp_set_wiping_memory(nullptr, orvik_xrealloc);
  keyvex_options o;
  int status = parse_options(&o, argc, argv);
  if (status < 0) status = run(&o, argc - optind, argv + optind);
  if (status == 0 && !flush_output()) status = 1;
  return status;
}
