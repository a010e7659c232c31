// SPDX-License-Identifier: MIT
// Iteration over DER data (ITU-T X.690, distinguished encoding rules).
//
// An iterator stands on one element of a run of elements at the same level
// and exposes its type and content bytes; constructed elements are entered
// with a second iterator or by moving the iterator itself inside. The
// reader is strict: definite lengths only, each in its minimal form and
// checked against the bytes that remain before anything is read; tag
// numbers of 31 and above (the multi-byte tag form) are rejected. No
// operation reads outside the data it was given, whatever the bytes are.
#ifndef TARSEL_ASN1_HPP
#define TARSEL_ASN1_HPP

#include <array>
#include <cstdint>
#include <cstring>

enum asn1_iterator_result {
  ASN1_ITERATOR_ERROR = 0,
  ASN1_ITERATOR_PRIMITIVE = 1,
  ASN1_ITERATOR_CONSTRUCTED = 2,
  ASN1_ITERATOR_END = 3,
};

// Bits of asn1_type above the tag number.
constexpr unsigned ASN1_TYPE_CONSTRUCTED = 1 << 12;
constexpr unsigned ASN1_CLASS_UNIVERSAL = 0;
constexpr unsigned ASN1_CLASS_APPLICATION = 1 << 13;
constexpr unsigned ASN1_CLASS_CONTEXT_SPECIFIC = 2 << 13;
constexpr unsigned ASN1_CLASS_PRIVATE = 3 << 13;
constexpr unsigned ASN1_CLASS_MASK = 3 << 13;
constexpr unsigned ASN1_TAG_MASK = 0x1f;

// An element's type: its class and constructed bits combined with its tag
// number. Context-specific tags are ASN1_CLASS_CONTEXT_SPECIFIC | number,
// with ASN1_TYPE_CONSTRUCTED added when the element is constructed. The
// fixed underlying type makes every such combination a valid value, not
// only those up to the largest enumerator.
enum asn1_type : unsigned {
  ASN1_BOOLEAN = 1,
  ASN1_INTEGER = 2,
  ASN1_BITSTRING = 3,
  ASN1_OCTETSTRING = 4,
  ASN1_NULL = 5,
  ASN1_IDENTIFIER = 6,
  ASN1_REAL = 9,
  ASN1_ENUMERATED = 10,
  ASN1_UTF8STRING = 12,
  ASN1_SEQUENCE = ASN1_TYPE_CONSTRUCTED | 16,
  ASN1_SET = ASN1_TYPE_CONSTRUCTED | 17,
  ASN1_PRINTABLESTRING = 19,
  ASN1_TELETEXSTRING = 20,
  ASN1_IA5STRING = 22,
  ASN1_UTC = 23,
  ASN1_GENERALIZEDTIME = 24,
  ASN1_UNIVERSALSTRING = 28,
  ASN1_BMPSTRING = 30,
};

struct asn1_der_iterator {
  // The run of elements being walked.
  uint32_t buffer_length;
  const uint8_t *buffer;
  // Offset of the element after the current one.
  uint32_t pos;

  // The current element; type 0, length 0 and data null after
  // ASN1_ITERATOR_END or ASN1_ITERATOR_ERROR.
  asn1_type type;
  uint32_t length;
  const uint8_t *data;
};

// Sets the iterator on the first element of the `length` bytes at data.
// ASN1_ITERATOR_END for empty data.
asn1_iterator_result orvik_asn1_der_iterator_first(asn1_der_iterator *i, uint32_t length,
                                                   const uint8_t *data);

// Moves to the next element at the same level; ASN1_ITERATOR_END when the
// current one was the last. A malformed element gives ASN1_ITERATOR_ERROR.
// Once any operation has given ASN1_ITERATOR_ERROR on an iterator, every
// later move of that iterator gives it too.
asn1_iterator_result orvik_asn1_der_iterator_next(asn1_der_iterator *i);

// Sets `contents` on the first element inside i's current element, which
// must be constructed; i stays where it is.
asn1_iterator_result orvik_asn1_der_decode_constructed(const asn1_der_iterator *i,
                                                       asn1_der_iterator *contents);

// Moves i itself inside its current element, which must be constructed and
// the last one at its level (nothing may follow it).
asn1_iterator_result orvik_asn1_der_decode_constructed_last(asn1_der_iterator *i);

// Reads the contents of i's current element, a BIT STRING with no unused
// bits, as DER, and sets `contents` on their first element.
asn1_iterator_result orvik_asn1_der_decode_bitstring(const asn1_der_iterator *i,
                                                     asn1_der_iterator *contents);

// The same with i itself moving inside; its current element must be the last
// one at its level.
asn1_iterator_result orvik_asn1_der_decode_bitstring_last(asn1_der_iterator *i);

// Reads the current element, an INTEGER in minimal encoding with a value
// from 0 to UINT32_MAX, into *x. 1 on success, else 0.
int orvik_asn1_der_get_uint32(const asn1_der_iterator *i, uint32_t *x);

// Whether the current element's contents are the N bytes of id, as an
// OBJECT IDENTIFIER's contents are compared (the caller checks the type).
template <size_t N>
bool orvik_asn1_der_is_identifier(const asn1_der_iterator *i, const std::array<uint8_t, N> &id) {
  return i->length == N && std::memcmp(i->data, id.data(), N) == 0;
}

#endif
