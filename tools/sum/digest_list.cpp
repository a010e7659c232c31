// SPDX-License-Identifier: MIT
// Digest lists: reading their lines and writing them; the grammar is in
// digest_list.hpp.
#include "sum/digest_list.hpp"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "orvik/base16.hpp"
#include "sum/sum_digest.hpp"

namespace {

// How a tag gives the length of its digest.
enum tag_length {
  TAG_WHOLE = 0,   // the whole digest
  TAG_BITS = 1,    // BLAKE2: the whole digest, or "-N" for N bits of its own
  TAG_DIGITS = 2,  // SHAKE: as many bytes as the line has digit pairs
};

// The tags of the tagged layout, with the name of the library's algorithm
// each stands for; an algorithm the library lacks is never matched. The
// first DIGEST_BY_LENGTH have digests of six different lengths, which is
// what lets an untagged line name one of them by its length alone; their
// title is how the reports call them.
struct digest_tag_entry {
  const char *tag;
  const char *alg_name;
  tag_length length;
  const char *title;
};
constexpr digest_tag_entry digest_tags[] = {
    {"MD5", "md5", TAG_WHOLE, "MD5"},
    {"SHA1", "sha1", TAG_WHOLE, "SHA-1"},
    {"SHA224", "sha224", TAG_WHOLE, "SHA-224"},
    {"SHA256", "sha256", TAG_WHOLE, "SHA-256"},
    {"SHA384", "sha384", TAG_WHOLE, "SHA-384"},
    {"SHA512", "sha512", TAG_WHOLE, "SHA-512"},
    {"BLAKE2b", "blake2b", TAG_BITS, nullptr},
    {"BLAKE2s", "blake2s", TAG_BITS, nullptr},
    {"SHA3-224", "sha3-224", TAG_WHOLE, nullptr},
    {"SHA3-256", "sha3-256", TAG_WHOLE, nullptr},
    {"SHA3-384", "sha3-384", TAG_WHOLE, nullptr},
    {"SHA3-512", "sha3-512", TAG_WHOLE, nullptr},
    {"SHA512/224", "sha512-224", TAG_WHOLE, nullptr},
    {"SHA512/256", "sha512-256", TAG_WHOLE, nullptr},
    {"SHAKE128", "shake128", TAG_DIGITS, nullptr},
    {"SHAKE256", "shake256", TAG_DIGITS, nullptr},
};
static_assert(sizeof digest_tags / sizeof digest_tags[0] >= DIGEST_BY_LENGTH);

// The entry of an algorithm, or null.
const digest_tag_entry *entry_of(const orvik_hash *alg) {
  for (const digest_tag_entry &t : digest_tags)
    if (std::strcmp(t.alg_name, alg->name) == 0) return &t;
  return nullptr;
}

// Whether a line may list the algorithm's digest at fewer bytes than its
// whole: BLAKE2 and SHAKE.
bool any_length(const orvik_hash *alg) {
  const digest_tag_entry *t = entry_of(alg);
  return t && t->length != TAG_WHOLE;
}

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

// Whether `digits` hex digits are a digest of alg that a line may list:
// an even count, from 2 to the whole digest, and the whole digest for an
// algorithm that can't be listed shorter.
bool listable_digits(const orvik_hash *alg, size_t digits) {
  const size_t whole = 2 * size_t(alg->digest_size);
  if (!any_length(alg)) return digits == whole;
  return digits >= 2 && digits % 2 == 0 && digits <= whole;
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
  d->by_length = -1;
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

// After a BLAKE2 tag: "-N" with N bits, a multiple of 8 from 8 to the whole
// digest, written without a leading zero. Returns the bytes and moves *p
// past it, or 0.
unsigned read_tag_bits(const char **p, const char *end, const orvik_hash *alg) {
  const char *q = *p;
  if (q == end || *q != '-') return 0;
  q++;
  if (q == end || *q < '1' || *q > '9') return 0;
  unsigned bits = 0;
  // Three digits hold any digest of the library's; a fourth is too long.
  for (int n = 0; q != end && *q >= '0' && *q <= '9'; q++, n++) {
    if (n == 3) return 0;
    bits = 10 * bits + unsigned(*q - '0');
  }
  if (bits % 8 || bits / 8 > alg->digest_size) return 0;
  *p = q;
  return bits / 8;
}

// "TAG (NAME) = HEX", the digits found from the right. Only a line that
// starts with a tag can get as far as changing the line, and such a line is
// never untagged: no tag starts with a hex digit. The line is not empty.
bool parse_tagged(char *line, size_t size, digest_line *d) {
  const bool escaped = line[0] == '\\';
  char *p = line + escaped;
  char *const end = line + size;
  for (const digest_tag_entry &t : digest_tags) {
    const size_t tag_size = std::strlen(t.tag);
    if (size_t(end - p) < tag_size || std::memcmp(p, t.tag, tag_size) != 0) continue;
    const char *after = p + tag_size;
    const orvik_hash *alg = find_algorithm(t.alg_name);
    if (!alg) continue;
    // The bytes listed, or 0 where the digits tell.
    unsigned length = alg->digest_size;
    if (t.length == TAG_BITS && after != end && *after == '-') {
      length = read_tag_bits(&after, end, alg);
      if (length == 0) return false;
    } else if (t.length == TAG_DIGITS) {
      length = 0;
    }
    // "SHA512" is the start of "SHA512/224": another tag may follow.
    if (end - after < 2 || std::memcmp(after, " (", 2) != 0) continue;
    char *name = const_cast<char *>(after) + 2;
    const size_t rest = size_t(end - name);
    size_t hex = 2 * size_t(length);
    if (length == 0) {
      while (hex < rest && hex_value(name[rest - 1 - hex]) >= 0) hex++;
      if (!listable_digits(alg, hex)) return false;
    }
    if (rest < 4 + hex) return false;
    const char *digits = name + rest - hex;
    if (!all_hex(digits, hex) || std::memcmp(digits - 4, ") = ", 4) != 0) return false;
    decode_digits(digits, hex, d->digest);
    d->layout = DIGEST_TAGGED;
    d->alg = alg;
    d->length = unsigned(hex / 2);
    d->by_length = -1;
    return take_name(name, rest - hex - 4, escaped, d);
  }
  return false;
}

// "HEX  NAME" or "HEX *NAME", with the algorithm given, or else the one
// chosen by the length of its digits. The line is not empty.
bool parse_untagged(char *line, size_t size, const orvik_hash *given, digest_line *d) {
  const bool escaped = line[0] == '\\';
  char *p = line + escaped;
  const size_t left = size - escaped;
  size_t hex = 0;
  while (hex < left && hex_value(p[hex]) >= 0) hex++;
  const orvik_hash *alg = given;
  int by_length = -1;
  if (!alg) {
    for (unsigned i = 0; i < DIGEST_BY_LENGTH; i++) {
      const orvik_hash *a = digest_by_length_alg(i);
      if (a && 2 * size_t(a->digest_size) == hex) {
        alg = a;
        by_length = int(i);
      }
    }
    if (!alg) return false;
  } else if (!listable_digits(alg, hex)) {
    return false;
  }
  if (left < hex + 2 || p[hex] != ' ' || (p[hex + 1] != ' ' && p[hex + 1] != '*')) return false;
  decode_digits(p, hex, d->digest);
  d->layout = DIGEST_UNTAGGED;
  d->alg = alg;
  d->length = unsigned(hex / 2);
  d->by_length = by_length;
  return take_name(p + hex + 2, left - hex - 2, escaped, d);
}

}  // namespace

const char *digest_tag(const orvik_hash *alg, unsigned length, char *dst) {
  const digest_tag_entry *t = entry_of(alg);
  if (!t || length == 0 || length > alg->digest_size) return nullptr;
  if (length == alg->digest_size || t->length == TAG_DIGITS)
    std::snprintf(dst, DIGEST_TAG_ROOM, "%s", t->tag);
  else if (t->length == TAG_BITS)
    std::snprintf(dst, DIGEST_TAG_ROOM, "%s-%u", t->tag, 8 * length);
  else
    return nullptr;
  return dst;
}

bool digest_length_is_own(const orvik_hash *alg) {
  const digest_tag_entry *t = entry_of(alg);
  return t && t->length == TAG_BITS;
}

const orvik_hash *digest_by_length_alg(unsigned index) {
  assert(index < DIGEST_BY_LENGTH);
  return find_algorithm(digest_tags[index].alg_name);
}

const char *digest_by_length_title(unsigned index) {
  assert(index < DIGEST_BY_LENGTH);
  return digest_tags[index].title;
}

bool digest_same_length_names(unsigned index, char *dst, size_t room) {
  const orvik_hash *chosen = digest_by_length_alg(index);
  size_t used = 0;
  dst[0] = '\0';
  // In the order of the tags, the library's own order aside.
  for (const digest_tag_entry &t : digest_tags) {
    const orvik_hash *h = find_algorithm(t.alg_name);
    if (!h || h == chosen || t.length == TAG_DIGITS) continue;
    const bool same = t.length == TAG_BITS ? chosen->digest_size <= h->digest_size
                                           : chosen->digest_size == h->digest_size;
    if (!same) continue;
    int n = std::snprintf(dst + used, room - used, "%s%s", used ? ", " : "", h->name);
    assert(n > 0 && size_t(n) < room - used);
    used += size_t(n);
  }
  return used != 0;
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

void write_list_line(digest_layout layout, const orvik_hash *alg, unsigned length,
                     const uint8_t *digest, const char *name) {
  assert(layout != DIGEST_OWN && length <= DIGEST_MAX_SIZE);
  char hex[2 * DIGEST_MAX_SIZE + 1];
  orvik_base16_encode_update(reinterpret_cast<uint8_t *>(hex), length, digest);
  hex[2 * length] = '\0';
  const bool escaped = std::strpbrk(name, "\\\n\r") != nullptr;
  if (escaped) std::putchar('\\');
  if (layout == DIGEST_TAGGED) {
    char tag[DIGEST_TAG_ROOM];
    [[maybe_unused]] const char *given = digest_tag(alg, length, tag);
    assert(given);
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
