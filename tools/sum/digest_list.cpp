// SPDX-License-Identifier: MIT
// Digest lists: reading and checking them, and writing their lines; the
// grammar is in digest_list.hpp.
#include "sum/digest_list.hpp"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/misc.hpp"
#include "orvik/base16.hpp"
#include "sum/sum_digest.hpp"

namespace {

// The tags of the tagged layout. Their digests have six different lengths,
// which is what lets an untagged line name its algorithm by its length.
struct digest_tag_entry {
  const char *tag;
  const orvik_hash *alg;
};
constexpr digest_tag_entry digest_tags[] = {
    {"MD5", &orvik_md5},       {"SHA1", &orvik_sha1},     {"SHA224", &orvik_sha224},
    {"SHA256", &orvik_sha256}, {"SHA384", &orvik_sha384}, {"SHA512", &orvik_sha512},
};

// Digits of one group of the own layout.
constexpr size_t GROUP_DIGITS = 16;

// The value of a hex digit in either case, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_own_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool all_hex(const char *p, size_t size) {
  for (size_t i = 0; i < size; i++)
    if (hex_value(p[i]) < 0) return false;
  return true;
}

// Decodes the hex digits of size bytes at digits, which the caller has
// checked, into dst; the codec passes over the blanks between groups.
void decode_digits(const char *digits, size_t size, uint8_t *dst) {
  base16_decode_ctx codec;
  orvik_base16_decode_init(&codec);
  uint32_t decoded = orvik_base16_decode_length(static_cast<uint32_t>(size));
  [[maybe_unused]] const bool whole =
      orvik_base16_decode_update(&codec, &decoded, dst, static_cast<uint32_t>(size),
                                 reinterpret_cast<const uint8_t *>(digits)) &&
      orvik_base16_decode_final(&codec);
  assert(whole);
}

// Own-layout digits that end just before `end`, counting back at most
// `limit` of them.
size_t digits_before(const char *line, size_t end, size_t limit) {
  size_t n = 0;
  while (n < limit && n < end && is_own_digit(line[end - 1 - n])) n++;
  return n;
}

// The own layout, read from the right: the word after the last blank names
// the algorithm, the groups before it end at the first ": " met, and what
// stands before is the name. The line is zero-terminated at size.
bool parse_own(char *line, digest_line *d) {
  const char *blank = std::strrchr(line, ' ');
  if (!blank) return false;
  const orvik_hash *alg = find_algorithm(blank + 1);
  if (!alg) return false;

  const size_t end = size_t(blank - line);
  size_t start = end - digits_before(line, end, GROUP_DIGITS + 1);
  const size_t last = end - start;
  if (last == 0 || last > GROUP_DIGITS || last % 2) return false;
  size_t digits = last;
  for (;;) {
    if (start < 2 || line[start - 1] != ' ') return false;
    if (line[start - 2] == ':') break;
    if (digits_before(line, start - 1, GROUP_DIGITS) != GROUP_DIGITS) return false;
    start -= GROUP_DIGITS + 1;
    digits += GROUP_DIGITS;
  }
  const size_t name_size = start - 2;
  if (name_size == 0 || digits > 2 * size_t(alg->digest_size)) return false;

  decode_digits(line + start, end - start, d->digest);
  line[name_size] = '\0';
  d->layout = DIGEST_OWN;
  d->alg = alg;
  d->name = line;
  d->name_size = name_size;
  d->length = unsigned(digits / 2);
  return true;
}

// Takes the size bytes at name as the line's name, undoing the escapes of
// an escaped line in place, and zero-terminates it. False for an empty
// name or a bad escape.
bool take_name(char *name, size_t size, bool escaped, digest_line *d) {
  if (size == 0) return false;
  size_t out = size;
  if (escaped) {
    out = 0;
    for (size_t i = 0; i < size; i++) {
      char c = name[i];
      if (c == '\\') {
        if (++i == size) return false;
        switch (name[i]) {
          case '\\': c = '\\'; break;
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          default: return false;
        }
      }
      name[out++] = c;
    }
  }
  name[out] = '\0';
  d->name = name;
  d->name_size = out;
  return true;
}

// "TAG (NAME) = HEX", the digits found from the right. Only a line that
// starts with a tag can get as far as changing the line, and such a line is
// never untagged: no tag starts with a hex digit. The line is not empty.
bool parse_tagged(char *line, size_t size, digest_line *d) {
  const bool escaped = line[0] == '\\';
  char *p = line + escaped;
  const size_t left = size - escaped;
  for (const digest_tag_entry &t : digest_tags) {
    const size_t tag_size = std::strlen(t.tag);
    if (left < tag_size + 2 || std::memcmp(p, t.tag, tag_size) != 0 ||
        std::memcmp(p + tag_size, " (", 2) != 0)
      continue;
    const size_t hex = 2 * size_t(t.alg->digest_size);
    char *name = p + tag_size + 2;
    const size_t rest = left - tag_size - 2;
    if (rest < 4 + hex) return false;
    const char *digits = name + rest - hex;
    if (!all_hex(digits, hex) || std::memcmp(digits - 4, ") = ", 4) != 0) return false;
    decode_digits(digits, hex, d->digest);
    d->layout = DIGEST_TAGGED;
    d->alg = t.alg;
    d->length = t.alg->digest_size;
    return take_name(name, rest - hex - 4, escaped, d);
  }
  return false;
}

// "HEX  NAME" or "HEX *NAME", with the algorithm given, or else the one
// whose digest has that many digits. The line is not empty.
bool parse_untagged(char *line, size_t size, const orvik_hash *given, digest_line *d) {
  const bool escaped = line[0] == '\\';
  char *p = line + escaped;
  const size_t left = size - escaped;
  size_t hex = 0;
  while (hex < left && hex_value(p[hex]) >= 0) hex++;
  const orvik_hash *alg = given;
  if (!alg) {
    for (const digest_tag_entry &t : digest_tags)
      if (2 * size_t(t.alg->digest_size) == hex) alg = t.alg;
    if (!alg) return false;
  } else if (hex != 2 * size_t(alg->digest_size)) {
    return false;
  }
  if (left < hex + 2 || p[hex] != ' ' || (p[hex + 1] != ' ' && p[hex + 1] != '*')) return false;
  decode_digits(p, hex, d->digest);
  d->layout = DIGEST_UNTAGGED;
  d->alg = alg;
  d->length = alg->digest_size;
  return take_name(p + hex + 2, left - hex - 2, escaped, d);
}

// Writes a name with its backslashes, line feeds and carriage returns
// escaped.
void put_escaped(const char *name) {
  for (const char *p = name; *p; p++) {
    switch (*p) {
      case '\\': std::fputs("\\\\", stdout); break;
      case '\n': std::fputs("\\n", stdout); break;
      case '\r': std::fputs("\\r", stdout); break;
      default: std::putchar(*p);
    }
  }
}

}  // namespace

const char *digest_tag(const orvik_hash *alg) {
  for (const digest_tag_entry &t : digest_tags)
    if (t.alg == alg) return t.tag;
  return nullptr;
}

digest_line_kind parse_digest_line(char *line, size_t size, const orvik_hash *alg, digest_line *d) {
  if (size && line[size - 1] == '\r') size--;
  line[size] = '\0';
  if (std::memchr(line, '\0', size)) return DIGEST_LINE_MALFORMED;
  // The own layout comes first, so that every line it reads is read so,
  // even one that starts with "#".
  if (parse_own(line, d)) return alg && d->alg != alg ? DIGEST_LINE_MALFORMED : DIGEST_LINE_VALID;
  if (size == 0 || line[0] == '#') return DIGEST_LINE_SKIPPED;
  if (parse_tagged(line, size, d))
    return alg && d->alg != alg ? DIGEST_LINE_MALFORMED : DIGEST_LINE_VALID;
  if (parse_untagged(line, size, alg, d)) return DIGEST_LINE_VALID;
  return DIGEST_LINE_MALFORMED;
}

void write_list_line(digest_layout layout, const orvik_hash *alg, const uint8_t *digest,
                     const char *name) {
  assert(layout != DIGEST_OWN && alg->digest_size <= DIGEST_MAX_SIZE);
  char hex[2 * DIGEST_MAX_SIZE + 1];
  orvik_base16_encode_update(reinterpret_cast<uint8_t *>(hex), alg->digest_size, digest);
  hex[2 * alg->digest_size] = '\0';
  const bool escaped = std::strpbrk(name, "\\\n\r") != nullptr;
  if (escaped) std::putchar('\\');
  if (layout == DIGEST_TAGGED) {
    const char *tag = digest_tag(alg);
    assert(tag);
    std::printf("%s (", tag);
  } else {
    std::printf("%s  ", hex);
  }
  if (escaped)
    put_escaped(name);
  else
    std::fputs(name, stdout);
  if (layout == DIGEST_TAGGED)
    std::printf(") = %s\n", hex);
  else
    std::putchar('\n');
}

namespace {

// Reads the next line of the list into line, which has room for
// LIST_LINE_MAX + 1 bytes, without its line feed; *size is its length.
// Returns 0 at the end of the list or on a read error (ferror tells which);
// a last line without a line feed is still a line. A line longer than
// LIST_LINE_MAX is read to its end but not kept, and *overlong is set.
int read_list_line(char *line, FILE *f, size_t *size, bool *overlong) {
  size_t n = 0;
  bool any = false;
  *overlong = false;
  int c;
  while ((c = std::getc(f)) != EOF && c != '\n') {
    any = true;
    if (n < LIST_LINE_MAX)
      line[n++] = char(c);
    else
      *overlong = true;
  }
  *size = n;
  return c != EOF || (!std::ferror(f) && any);
}

// The state of a check: the settings, the line buffer that every list
// reads into, and why writing standard output first failed (0 while it has
// not), since errno has moved on by the final flush.
struct check_run {
  const check_options *o;
  char *line;
  int output_errno;
};

// What the check of one list found.
struct check_counts {
  unsigned long long valid;       // properly formatted lines
  unsigned long long checked;     // listed files read to their end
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

// Checks the file that one digest line names against it.
void check_file(check_run *r, const digest_line *d, check_counts *n) {
  const check_options *o = r->o;
  uint8_t computed[DIGEST_MAX_SIZE];
  FILE *f = std::fopen(d->name, "rb");
  if (!f && o->ignore_missing && errno == ENOENT) return;
  // hash_file reads whole blocks, which go straight into its own buffer:
  // the stream needs none, and taking none saves asking the system for the
  // file's block size, which is much of the cost of a small file.
  if (f) std::setvbuf(f, nullptr, _IONBF, 0);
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
  } else {
    n->checked++;
    if (std::memcmp(d->digest, computed, d->length) != 0) {
      n->mismatched++;
      if (!o->status_only) put_verdict(r, d->name, "FAILED");
    } else if (!o->status_only && !o->quiet) {
      put_verdict(r, d->name, "OK");
    }
  }
  if (f) std::fclose(f);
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
  }
  if (r->o->ignore_missing && n->checked == 0) {
    flush_before_report(r);
    werror("orvik-sum: %s: no file was verified\n", label);
    return false;
  }
  return all_matched;
}

// Checks every line of the list f, named name (null for standard input).
// Returns whether the list was read and every line in it checked and matched.
bool check_list(check_run *r, const char *name, FILE *f) {
  const char *label = name ? name : "standard input";
  check_counts n{};
  unsigned long long number = 0;
  size_t size;
  bool overlong;
  while (read_list_line(r->line, f, &size, &overlong)) {
    number++;
    digest_line d;
    digest_line_kind kind =
        overlong ? DIGEST_LINE_MALFORMED : parse_digest_line(r->line, size, r->o->alg, &d);
    if (kind == DIGEST_LINE_SKIPPED) continue;
    if (kind == DIGEST_LINE_VALID) {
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

}  // namespace

int check_lists(const check_options *o, int nfiles, char *const *files, int *output_errno) {
  check_run r;
  r.o = o;
  r.output_errno = 0;
  r.line = static_cast<char *>(xalloc(LIST_LINE_MAX + 1));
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
  std::free(r.line);
  *output_errno = r.output_errno;
  return ok ? 0 : 1;
}
