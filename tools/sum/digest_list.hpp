// SPDX-License-Identifier: MIT
// Digest lists: the lines orvik-sum -c reads, the list lines orvik-sum
// --tag and --untagged write, and the check of the files a list names.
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
//              TAG one of MD5 SHA1 SHA224 SHA256 SHA384 SHA512; HEX found
//              from the right, so NAME may hold ") = "
//   untagged = ["\"] HEX "  " NAME | ["\"] HEX " *" NAME
//
//   ALG      the name of an algorithm of the library, as --list shows it
//   HEX      the whole digest of the algorithm, in lower or upper case; an
//            untagged line's algorithm is the one given with -a, or else
//            the one whose digest has that many digits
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
// blanks, ": " and " sha512", or "\SHA512 (" and ") = "), and the carriage
// return. A longer line is read to its end without being stored.
inline constexpr size_t LIST_NAME_MAX = 65536;
inline constexpr size_t LIST_LINE_MAX = LIST_NAME_MAX + 256;

// One digest line of a list.
struct digest_line {
  digest_layout layout;
  const orvik_hash *alg;
  const char *name;       // in the line, escapes undone, zero-terminated
  size_t name_size;
  unsigned length;        // digest bytes listed
  uint8_t digest[DIGEST_MAX_SIZE];
};

// The TAG of an algorithm in tagged lines, or null for one without.
const char *digest_tag(const orvik_hash *alg);

// Reads the line of size bytes at line (without its line feed; line[size]
// may be written) by the grammar above. alg is the algorithm given with -a,
// or null: an untagged line is read with it, and a line that names another
// is improperly formatted. A valid line fills d, whose name then points
// into line, which is changed.
digest_line_kind parse_digest_line(char *line, size_t size, const orvik_hash *alg, digest_line *d);

// Writes one list line for the full digest of alg to standard output, in
// the tagged or untagged layout. name is "-" for standard input.
void write_list_line(digest_layout layout, const orvik_hash *alg, const uint8_t *digest,
                     const char *name);

// The settings of a check.
struct check_options {
  const orvik_hash *alg;  // given with -a, or null
  bool quiet;             // no line for a file that matched
  bool status_only;       // no output, no reports but the lists' own
  bool ignore_missing;    // a listed file that doesn't exist is passed over
};

// Checks each named list, in order, or standard input when none is named.
// The exit status: 0 when every list was read and every line in them
// checked and matched. *output_errno tells why writing standard output
// failed, if it did.
int check_lists(const check_options *o, int nfiles, char *const *files, int *output_errno);

#endif
