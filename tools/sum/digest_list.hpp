// SPDX-License-Identifier: MIT
// Digest lists: the grammar of the lines orvik-sum -c reads, and the list
// lines orvik-sum --tag and --untagged write. The check of the files a list
// names is in check_run.hpp.
//
// The grammar of one list line, as read (LF ends a line; a last line
// without one is still a line):
//
//   line     = own | comment | blank | tagged | untagged, tried in this order
//   own      = NAME ": " GROUPS " " ALG
//              GROUPS: groups of 16 lower-case hex digits separated by single
//              blanks, the last of 2 to 16 digits, an even count, at most the
//              digest of ALG; the groups are found from the right, so NAME
//              is taken as it stands (it may hold ": " and blanks)
//   comment  = "#" anything
//   blank    = nothing
//   tagged   = ["\"] TAG " (" NAME ") = " HEX
//              HEX found from the right, so NAME may hold ") = ". TAG is
//              one of the table in digest_list.cpp:
//                MD5 SHA1 SHA224 SHA256 SHA384 SHA512, SHA3-224 to SHA3-512,
//                SHA512/224 SHA512/256: HEX is the whole digest
//                BLAKE2b BLAKE2s: the whole digest; BLAKE2b-N, BLAKE2s-N: N
//                bits (a multiple of 8 from 8 to the whole digest), HEX of
//                N/4 digits, the algorithm's own digest of N/8 bytes
//                SHAKE128 SHAKE256: HEX of any even count up to the digest
//   untagged = ["\"] HEX "  " NAME | ["\"] HEX " *" NAME
//
//   ALG      the name of an algorithm of the library, as --list shows it
//   HEX      digits in lower or upper case. An untagged line's algorithm is
//            the one given with -a, or else the one of MD5, SHA-1, SHA-224,
//            SHA-256, SHA-384 and SHA-512 whose digest has that many digits
//            (no other is chosen by length). With -a naming BLAKE2 or SHAKE
//            the line lists as many bytes as it has digit pairs, up to the
//            digest; with any other, the whole digest.
//   NAME     at least one byte. After a leading "\" it is escaped: "\\"
//            stands for a backslash, "\n" for a line feed, "\r" for a
//            carriage return, and any other "\" makes the line improperly
//            formatted
//
// A carriage return just before the line feed is dropped first. A line
// holding a zero byte, or longer than LIST_LINE_MAX, is improperly
// formatted. Written lines are tagged or untagged, with the name escaped
// when it holds a backslash, a line feed or a carriage return.
#ifndef TOOLS_DIGEST_LIST_HPP
#define TOOLS_DIGEST_LIST_HPP

#include <cstddef>
#include <cstdint>

#include "orvik/hash.hpp"

enum digest_layout {
  DIGEST_OWN = 0,       // "NAME: HEX-GROUPS ALGORITHM"
  DIGEST_TAGGED = 1,    // "TAG (NAME) = HEX"
  DIGEST_UNTAGGED = 2,  // "HEX  NAME"
};

// What parse_digest_line made of a line.
enum digest_line_kind {
  DIGEST_LINE_VALID = 0,      // a digest line, in the record
  DIGEST_LINE_SKIPPED = 1,    // a comment or a blank line, passed over
  DIGEST_LINE_MALFORMED = 2,  // improperly formatted
};

// The longest digest of the library's algorithms, in bytes.
inline constexpr unsigned DIGEST_MAX_SIZE = 64;

// The longest line kept, without its line feed. No file name the system can
// open comes near 64 KiB (a path is at most 4096 bytes on Linux, 1024 on
// the BSDs), even escaped at two bytes a byte; the rest leaves room for the
// longest digest in any layout (128 digits, with the own layout's seven
// blanks, ": " and the longest algorithm's name, or "\SHA512/256 (" and
// ") = "), and the carriage return. A longer line is read to its end
// without being stored.
inline constexpr size_t LIST_NAME_MAX = 65536;
inline constexpr size_t LIST_LINE_MAX = LIST_NAME_MAX + 256;

// The algorithms an untagged line may be given by the length of its digits
// alone: MD5, SHA-1, SHA-224, SHA-256, SHA-384, SHA-512.
inline constexpr unsigned DIGEST_BY_LENGTH = 6;

// One digest line of a list.
struct digest_line {
  digest_layout layout;
  const orvik_hash *alg;
  const char *name;       // in the line, escapes undone, zero-terminated
  size_t name_size;
  unsigned length;        // digest bytes listed
  int by_length;          // untagged with the algorithm chosen by length:
                          // its index below DIGEST_BY_LENGTH; otherwise -1
  uint8_t digest[DIGEST_MAX_SIZE];
};

// Room for the longest TAG, "SHA512/256" or "BLAKE2b-512", and its end.
inline constexpr size_t DIGEST_TAG_ROOM = 16;

// The TAG of alg's digest of `length` bytes in tagged lines, such as
// "SHA256" or "BLAKE2b-256", written to dst (DIGEST_TAG_ROOM bytes) and
// returned; null for an algorithm without a tag, or a length that no tag
// gives for it.
const char *digest_tag(const orvik_hash *alg, unsigned length, char *dst);

// Whether the algorithm's digest of each length is a function of its own
// (BLAKE2), so that a list holds it at any length, as -l gives it.
bool digest_length_is_own(const orvik_hash *alg);

// The algorithm an untagged line of index (below DIGEST_BY_LENGTH) is
// chosen by length, and its name in the reports ("SHA-512").
const orvik_hash *digest_by_length_alg(unsigned index);
const char *digest_by_length_title(unsigned index);

// The names of the library's other algorithms whose digest may have as many
// bytes as that of by-length algorithm index: those of that digest size,
// and BLAKE2 at any length up to its own (a SHAKE output, a prefix of any
// length, is left out), in the order of the tags: BLAKE2, SHA-3,
// SHA-512/t. Written separated by ", " into dst, which has room for `room`
// bytes; false when there is none.
bool digest_same_length_names(unsigned index, char *dst, size_t room);

// Reads the line of size bytes at line (without its line feed; line[size]
// may be written) by the grammar above. alg is the algorithm given with -a,
// or null: an untagged line is read with it, and a line that names another
// is improperly formatted. A valid line fills d, whose name then points
// into line, which is changed.
digest_line_kind parse_digest_line(char *line, size_t size, const orvik_hash *alg, digest_line *d);

// Writes one list line for the `length` bytes at digest, alg's digest of
// that length, to standard output in the tagged or untagged layout; the
// length is the whole digest except for an algorithm whose digest of each
// length is its own. name is "-" for standard input.
void write_list_line(digest_layout layout, const orvik_hash *alg, unsigned length,
                     const uint8_t *digest, const char *name);

// Writes a name to standard output with its backslashes, line feeds and
// carriage returns escaped as "\\", "\n" and "\r".
void put_escaped(const char *name);

#endif
