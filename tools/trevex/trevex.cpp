// SPDX-License-Identifier: MIT
// trevex: the command line, the main loop and the conversion of one item;
// contracts in trevex.hpp. main is thin: parse_options, then trevex_run on
// standard input and output.
#include <fcntl.h>
#include <sys/stat.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sexp/advanced_run.hpp"
#include "sexp/canonical_run.hpp"
#include "sexp/input.hpp"
#include "sexp/layout.hpp"
#include "common/misc.hpp"
#include "orvik/base64.hpp"
#include "orvik/buffer.hpp"
#include "orvik/hash.hpp"
#include "sexp/messages.hpp"
#include "sexp/output.hpp"
#include "sexp/parse.hpp"
#include "sexp/string_output.hpp"
#include "trevex/trevex.hpp"
#include "version.hpp"

#ifndef ORVIK_BUG_ADDRESS
#define ORVIK_BUG_ADDRESS "bugs@orvik.invalid"
#endif

// The algorithms offered for --hash, in the order the help text lists them
// and the names are matched: these three first, then every other algorithm
// of the library's list, in its order.
static const orvik_hash *const first_hashes[] = {&orvik_md5, &orvik_sha1, &orvik_sha256};

static bool is_first_hash(const orvik_hash *h) {
  return std::find(std::begin(first_hashes), std::end(first_hashes), h) != std::end(first_hashes);
}

// The offered algorithm of index i, or null past the last.
static const orvik_hash *offered_hash(size_t i) {
  const size_t first = std::size(first_hashes);
  if (i < first) return first_hashes[i];
  for (const orvik_hash *const *l = orvik_hashes; *l; l++)
    if (!is_first_hash(*l) && i-- == first) return *l;
  return nullptr;
}

enum {
  OPT_ONCE = 300,
  OPT_HASH = 301,
  OPT_LOCK = 302,
  OPT_HELP = 303,
  OPT_POSITIONS = 304,
};

static const option options[] = {
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, 'V'},
    {"once", no_argument, nullptr, OPT_ONCE},
    {"syntax", required_argument, nullptr, 's'},
    {"hash", optional_argument, nullptr, OPT_HASH},
    {"raw-hash", optional_argument, nullptr, OPT_HASH},
    {"width", required_argument, nullptr, 'w'},
    {"lock", no_argument, nullptr, OPT_LOCK},
    {"positions", no_argument, nullptr, OPT_POSITIONS},
    {nullptr, 0, nullptr, 0},
};

// Exact, case-sensitive comparison of a command-line word with a name.
static bool match_argument(const char *given, const char *name) { return std::strcmp(given, name) == 0; }

// The end of every run that wrote to out, the help and the version
// included: what the stream still holds is written, and a write that failed
// now or earlier is reported rather than ending with success.
static void finish_output(FILE *out) {
  int flushed = std::fflush(out);
  int error = errno;
  if (flushed != 0 || std::ferror(out)) die("Final fflush failed: %s.\n", std::strerror(error));
}

static void print_help() {
  std::printf(
      "Usage: trevex [OPTION...]\n"
      "  Conversion:     trevex [OPTION...] <INPUT-SEXP\n"
      "  Fingerprinting: trevex --hash=HASH <INPUT-SEXP\n"
      "\n"
      "Reads an s-expression on stdin, and outputs the same\n"
      "sexp on stdout, possibly with a different syntax.\n"
      "\n"
      "       --hash[=ALGORITHM]   Outputs only the hash of the expression.\n"
      "                            Available hash algorithms:\n");
  // The names, wrapped so that no line is wider than 79 columns, each line
  // indented as the first.
  const int indent = 28, widest = 79;
  const char tail[] = " (default is sha1).";
  int column = std::printf("%*s", indent, "");
  for (size_t i = 0; const orvik_hash *h = offered_hash(i); i++) {
    const orvik_hash *next = offered_hash(i + 1);
    const int after = next ? 1 : int(sizeof tail - 1);  // the comma, or the tail
    const int width = int(std::strlen(h->name)) + after;
    if (column > indent && column + 1 + width > widest) {
      std::printf("\n");
      column = std::printf("%*s", indent, "");
    } else if (column > indent) {
      column += std::printf(" ");
    }
    column += std::printf("%s%s", h->name, next ? "," : tail);
  }
  std::printf(
      "\n"
      "   -s, --syntax=SYNTAX      The syntax used for the output. Available\n"
      "                            variants: advanced, hex, transport, canonical\n"
      "       --once               Process only the first s-expression.\n"
      "   -w, --width=WIDTH        Linewidth for base64 encoded data.\n"
      "                            Zero means no limit.\n"
      "       --lock               Lock output file.\n"
      "       --positions          Precede each error in the input with\n"
      "                            where it was found: line, column, byte.\n"
      "       --raw-hash           Alias for --hash, for compatibility\n"
      "                            with yarrel-1.x.\n"
      "\n"
      "Report bugs to " ORVIK_BUG_ADDRESS ".\n");
}

// Reads a width like strtol in base 0; false unless the whole argument is
// one number from 0 to 2147483647.
static bool parse_width(const char *arg, uint32_t *width) {
  char *end;
  errno = 0;
  long value = std::strtol(arg, &end, 0);
  if (end == arg || *end || errno == ERANGE || value < 0 || value > 2147483647) return false;
  *width = static_cast<uint32_t>(value);
  return true;
}

// Fills o from the command line, applying the options in their order; ends
// the process for --help, --version and every error.
static void parse_options(conv_options *o, int argc, char **argv) {
  o->mode = SEXP_ADVANCED;
  o->prefer_hex = 0;
  o->once = 0;
  o->lock = 0;
  o->positions = 0;
  o->width = 72;
  o->hash = nullptr;

  for (;;) {
    int c = getopt_long(argc, argv, "Vs:w:", options, nullptr);
    switch (c) {
      case 'V':
        std::printf("trevex (orvik " ORVIK_VERSION ")\n");
        finish_output(stdout);
        tool_exit(0);
      case 's':
        if (o->hash) werror("trevex: Combining --hash and -s usually makes no sense.\n");
        if (match_argument(optarg, "advanced")) {
          o->mode = SEXP_ADVANCED;
        } else if (match_argument(optarg, "transport")) {
          o->mode = SEXP_TRANSPORT;
        } else if (match_argument(optarg, "canonical")) {
          o->mode = SEXP_CANONICAL;
        } else if (match_argument(optarg, "hex")) {
          o->mode = SEXP_ADVANCED;
          o->prefer_hex = 1;
        } else {
          die("Available syntax variants: advanced, transport, canonical\n");
        }
        break;
      case 'w':
        if (!parse_width(optarg, &o->width)) die("trevex: Invalid width `%s'.\n", optarg);
        break;
      case OPT_ONCE:
        o->once = 1;
        break;
      case OPT_HASH:
        o->mode = SEXP_CANONICAL;
        if (!optarg) {
          o->hash = &orvik_sha1;
        } else {
          const orvik_hash *h;
          for (size_t i = 0; (h = offered_hash(i)) && !match_argument(optarg, h->name); i++) {
          }
          if (!h) die("trevex: Unknown hash algorithm `%s'\n", optarg);
          o->hash = h;
        }
        break;
      case OPT_LOCK:
        o->lock = 1;
        break;
      case OPT_POSITIONS:
        o->positions = 1;
        break;
      case OPT_HELP:
        print_help();
        finish_output(stdout);
        tool_exit(0);
      case '?':
        // getopt_long has printed its own diagnostic.
        tool_exit(1);
      case -1:
        if (optind < argc) die("trevex: Command line takes no arguments, only options.\n");
        return;
      default:
        std::abort();
    }
  }
}

// Writes one element that is not a list, or the "(" that opens one. The
// parser reading from `input` never hands over the kinds it reports as
// faults itself.
static void put_element_start(sexp_input *input, sexp_compound_token *token, sexp_output *output,
                              sexp_mode mode_out, uint32_t indent) {
  switch (token->type) {
    case SEXP_STRING:
      sexp_put_string(output, mode_out, &token->string);
      break;
    case SEXP_DISPLAY:
      sexp_put_char(output, '[');
      sexp_put_string(output, mode_out, &token->display);
      sexp_put_char(output, ']');
      sexp_put_string(output, mode_out, &token->string);
      break;
    case SEXP_COMMENT:
      if (mode_out == SEXP_ADVANCED) {
        sexp_put_data(output, static_cast<uint32_t>(token->string.size), token->string.contents);
        sexp_put_soft_newline(output, indent);
      }
      break;
    case SEXP_LIST_START:
      sexp_put_plain_char(output, '(');
      break;
    case SEXP_LIST_END:
      sexp_input_fail(input, msg_unmatched_end_of_list);
    case SEXP_EOF:
      sexp_input_fail(input, msg_unexpected_eof);
    case SEXP_CODING_END:
      sexp_input_fail(input, "Unexpected end of coding.\n");
    default:
      // The parser consumes display and transport delimiters itself.
      std::abort();
  }
}

// The layout's separators (layout.hpp), written element by element.
struct output_layout {
  sexp_output *output;
  uint32_t column() const { return sexp_output_column(output); }
  void space() { sexp_put_plain_char(output, ' '); }
  void newline(uint32_t indent) { sexp_put_newline(output, indent); }
};

// An item in the transport syntax is its canonical form encoded between
// braces: what goes before it and after it.
static void begin_transport_item(sexp_output *output) {
  sexp_put_plain_char(output, '{');
  sexp_put_code_start(output, &orvik_base64);
}

static void end_transport_item(sexp_output *output) {
  sexp_put_code_end(output);
  sexp_put_plain_char(output, '}');
}

// Between two items with --hash: the first's digest on a line of its own.
static void put_digest_line(sexp_output *output) {
  sexp_put_digest(output);
  sexp_put_newline(output, 0);
}

// Between two items in the transport syntax, as convert_item and the main
// loop write it: the end of the first, its line break, the next's start.
static void next_transport_item(sexp_output *output) {
  end_transport_item(output);
  sexp_put_newline(output, 0);
  begin_transport_item(output);
}

// Converts the item in one loop rather than by recursion over its lists, so
// nesting costs no machine stack: the canonical form needs only the number
// of open lists, the advanced layout one sexp_layout_frame per open list,
// kept in stack (which is left empty, its storage kept for the next item). With
// next_items the runs may also convert the items after this one, in the
// advanced syntax each after its line break (canonical_run.hpp,
// advanced_run.hpp): it then returns at the end of the last item begun.
static void convert_item(sexp_layout_stack *stack, sexp_parser *parser, sexp_compound_token *token,
                         sexp_output *output, sexp_mode mode_out, uint32_t indent, bool next_items,
                         sexp_item_break item_break) {
  if (mode_out == SEXP_TRANSPORT) {
    begin_transport_item(output);
    convert_item(stack, parser, token, output, SEXP_CANONICAL, 0, false, item_break);
    end_transport_item(output);
    return;
  }

  const bool advanced = mode_out == SEXP_ADVANCED;
  sexp_layout_stack_empty(stack);
  uint64_t depth = 0;  // open lists of this item
  for (;;) {
    put_element_start(parser->input, token, output, mode_out, indent);
    if (token->type == SEXP_LIST_START) {
      depth++;
      if (advanced) sexp_layout_stack_push(stack, indent);
    }
    // Find the next element, closing the lists that end before it.
    // Whatever run of elements the input's window holds whole is written
    // in one step first (canonical_run.hpp, advanced_run.hpp).
    for (;;) {
      if (depth == 0) return;
      if (sexp_input_windowed(parser->input)) {
        if (advanced)
          sexp_copy_advanced_run(parser, token, output, stack, &depth, &indent, next_items);
        else
          sexp_copy_canonical_run(parser, token, output, &depth, next_items, item_break);
        if (depth == 0) return;
      }
      if (!sexp_parse_buffered(parser, token)) sexp_parse(parser, token);
      if (token->type != SEXP_LIST_END) break;
      sexp_put_plain_char(output, ')');
      depth--;
      if (advanced) sexp_layout_stack_pop(stack);
    }
    if (advanced) {
      output_layout writer{output};
      indent = sexp_layout_stack_place(stack, writer, token->type == SEXP_COMMENT);
    }
  }
}

void sexp_convert_item(sexp_parser *parser, sexp_compound_token *token, sexp_output *output,
                       sexp_mode mode_out, uint32_t indent) {
  sexp_layout_stack stack;
  sexp_layout_stack_init(&stack);
  convert_item(&stack, parser, token, output, mode_out, indent, false, nullptr);
  sexp_layout_stack_clear(&stack);
}

void conv_run_init(conv_run *run) {
  sexp_compound_token_init(&run->token);
  run->ctx = nullptr;
  sexp_layout_stack_init(&run->stack);
}

void conv_run_clear(conv_run *run) {
  sexp_compound_token_clear(&run->token);
  std::free(run->ctx);
  run->ctx = nullptr;
  sexp_layout_stack_clear(&run->stack);
}

int trevex_run(conv_run *run, const conv_options *o, FILE *in, FILE *out) {
  sexp_input_init(&run->input, in);
  // Standard input is the only stream the program reads.
  if (o->positions) sexp_input_count_positions(&run->input, "stdin");
  sexp_parse_init(&run->parser, &run->input, SEXP_ADVANCED);
  sexp_output_init(&run->output, out, o->width, o->prefer_hex);

  if (o->lock) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    // Held until the process ends.
    if (fcntl(fileno(out), F_SETLKW, &fl) == -1) die("Locking output file failed: %s\n", std::strerror(errno));
  }

  if (o->hash) {
    run->ctx = xalloc(o->hash->context_size);
    sexp_output_hash_init(&run->output, o->hash, run->ctx);
  }

  sexp_get_char(&run->input);
  sexp_parse(&run->parser, &run->token);
  if (run->token.type == SEXP_EOF && o->once) sexp_input_fail(&run->input, "trevex: No input expression.\n");

  // The runs may go on into the items after the first, writing the line
  // break below themselves in the advanced syntax, but not with --once or
  // where each item has its digest or its region.
  const bool next_items = o->mode != SEXP_TRANSPORT && !o->hash && !o->once;
  // Where they are not, the canonical run may still go on into the next
  // item, writing what the loop below writes between the two itself.
  sexp_item_break item_break = nullptr;
  if (!o->once && o->hash && o->mode == SEXP_CANONICAL) item_break = put_digest_line;
  if (!o->once && !o->hash && o->mode == SEXP_TRANSPORT) item_break = next_transport_item;
  while (run->token.type != SEXP_EOF) {
    convert_item(&run->stack, &run->parser, &run->token, &run->output, o->mode, 0, next_items, item_break);
    if (o->hash) {
      put_digest_line(&run->output);
    } else if (o->mode != SEXP_CANONICAL) {
      sexp_put_newline(&run->output, 0);
    }
    // Read before testing once, so that --once still sees the token after
    // the first item.
    sexp_parse(&run->parser, &run->token);
    if (o->once) break;
  }

  // With --once the input may go on, for whoever reads it next.
  sexp_input_release(&run->input);
  finish_output(out);
  return 0;
}

// Standard input on a regular file is read 64 KiB at a time rather than a
// block at a time: the same bytes in a sixteenth of the system calls. Only
// there, because the library gives such a file back its unread part when
// the process ends (which --once leaves), while what a larger buffer takes
// from a pipe or a terminal would be lost to whoever reads it next.
static void buffer_input_file(FILE *in) {
  struct stat st;
  // The library takes a size only with a block of the caller's, which
  // must last until the process has ended and the library let go of it.
  static char block[size_t{1} << 16];
  if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode)) std::setvbuf(in, block, _IOFBF, sizeof block);
}

int trevex_main(int argc, char **argv) {
  conv_options o;
  parse_options(&o, argc, argv);
  buffer_input_file(stdin);
  conv_run run;
  conv_run_init(&run);
  int status = trevex_run(&run, &o, stdin, stdout);
  conv_run_clear(&run);
  return status;
}
