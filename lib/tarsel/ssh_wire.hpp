// SPDX-License-Identifier: MIT
// The data types of the SSH protocols (RFC 4251, section 5) read from a
// byte string: uint32, string and mpint, each in its big-endian form with
// a 32-bit length in front of a string and of an mpint.
//
// A reader stands at a position in its data and moves past each item it
// reads. Every read checks the length against the bytes that remain
// before anything is taken, so no read goes outside the data whatever its
// bytes are; a read that fails leaves the position where it was.
#ifndef TARSEL_SSH_WIRE_HPP
#define TARSEL_SSH_WIRE_HPP

#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <span>

struct ssh_wire_reader {
  std::span<const uint8_t> data;
  size_t pos;  // the offset of the next item
};

// Sets the reader at the start of data.
void orvik_ssh_wire_init(ssh_wire_reader *r, std::span<const uint8_t> data);

// Reads a uint32. 1 on success, 0 when fewer than four bytes remain.
int orvik_ssh_wire_get_uint32(ssh_wire_reader *r, uint32_t *x);

// Reads a string: *s is set on its bytes, which stay in the data. 1 on
// success, 0 when the length runs past the data.
int orvik_ssh_wire_get_string(ssh_wire_reader *r, std::span<const uint8_t> *s);

// Reads an mpint, a string holding a two's-complement integer, most
// significant byte first, in its shortest form (0 is the empty string),
// into x. With max_bits nonzero, a value of more than max_bits bits (sign
// aside) is refused. 1 on success; 0 for a string that runs past the data
// or is not in the shortest form, x then holding an unspecified value.
int orvik_ssh_wire_get_mpint(ssh_wire_reader *r, mpz_ptr x, unsigned max_bits);

// Whether the reader has taken every byte of its data.
bool orvik_ssh_wire_at_end(const ssh_wire_reader *r);

// Whether the bytes of s are the text, whole and exactly.
bool orvik_ssh_wire_is(std::span<const uint8_t> s, const char *text);

#endif
