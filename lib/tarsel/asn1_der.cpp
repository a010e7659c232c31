// SPDX-License-Identifier: MIT
// DER iteration; contracts in asn1.hpp.
#include "asn1.hpp"

#include <span>

static_assert(ASN1_ITERATOR_ERROR == 0 && ASN1_ITERATOR_PRIMITIVE == 1 &&
              ASN1_ITERATOR_CONSTRUCTED == 2 && ASN1_ITERATOR_END == 3);
static_assert(ASN1_BITSTRING == 3 && ASN1_NULL == 5 && ASN1_IDENTIFIER == 6 &&
              ASN1_INTEGER == 2 && ASN1_SEQUENCE == 4112 && ASN1_SEQUENCE == 0x1010);

namespace {

// Identifier octet fields.
constexpr uint8_t TAG_CLASS_SHIFT = 6;
constexpr uint8_t TAG_CONSTRUCTED = 0x20;
constexpr uint8_t TAG_NUMBER_MASK = 0x1f;
// Length octet fields.
constexpr uint8_t LENGTH_LONG = 0x80;
constexpr uint8_t LENGTH_COUNT_MASK = 0x7f;

// An iterator that has failed keeps failing: its position lies past the
// end of an empty run.
asn1_iterator_result fail(asn1_der_iterator *i) {
  i->buffer_length = 0;
  i->pos = UINT32_MAX;
  i->type = static_cast<asn1_type>(0);
  i->length = 0;
  i->data = nullptr;
  return ASN1_ITERATOR_ERROR;
}

// Parses the identifier and length octets of the element at `rest` and
// checks that its contents fit in it. On success sets *header to the number
// of identifier and length octets.
bool parse_header(std::span<const uint8_t> rest, asn1_type *type, uint32_t *length,
                  uint32_t *header) {
  if (rest.size() < 2) return false;
  uint8_t tag = rest[0];
  // Tag number 31 announces the multi-byte form, which no structure read
  // here uses.
  if ((tag & TAG_NUMBER_MASK) == TAG_NUMBER_MASK) return false;
  unsigned t = (tag & TAG_NUMBER_MASK) | (static_cast<unsigned>(tag >> TAG_CLASS_SHIFT) << 13);
  if (tag & TAG_CONSTRUCTED) t |= ASN1_TYPE_CONSTRUCTED;

  uint8_t first = rest[1];
  uint32_t n;
  size_t pos = 2;
  if (!(first & LENGTH_LONG)) {
    n = first;
  } else {
    unsigned count = first & LENGTH_COUNT_MASK;
    // 0 is the indefinite form; more than four octets cannot describe data
    // of a 32-bit length.
    if (count == 0 || count > 4) return false;
    if (rest.size() - pos < count) return false;
    // Minimal form: no leading zero octet, and no long form for what the
    // short form can say.
    if (rest[pos] == 0) return false;
    n = 0;
    for (unsigned k = 0; k < count; k++) n = (n << 8) | rest[pos + k];
    if (n < LENGTH_LONG) return false;
    pos += count;
  }
  if (n > rest.size() - pos) return false;
  *type = static_cast<asn1_type>(t);
  *length = n;
  *header = static_cast<uint32_t>(pos);
  return true;
}

}  // namespace

asn1_iterator_result orvik_asn1_der_iterator_first(asn1_der_iterator *i, uint32_t length,
                                                   const uint8_t *data) {
  i->buffer_length = length;
  i->buffer = data;
  i->pos = 0;
  return orvik_asn1_der_iterator_next(i);
}

asn1_iterator_result orvik_asn1_der_iterator_next(asn1_der_iterator *i) {
  if (i->pos > i->buffer_length) return fail(i);
  if (i->pos == i->buffer_length) {
    i->type = static_cast<asn1_type>(0);
    i->length = 0;
    i->data = nullptr;
    return ASN1_ITERATOR_END;
  }
  std::span<const uint8_t> rest(i->buffer + i->pos, i->buffer_length - i->pos);
  asn1_type type;
  uint32_t length, header;
  if (!parse_header(rest, &type, &length, &header)) return fail(i);
  i->type = type;
  i->length = length;
  i->data = rest.data() + header;
  i->pos += header + length;
  return (type & ASN1_TYPE_CONSTRUCTED) ? ASN1_ITERATOR_CONSTRUCTED : ASN1_ITERATOR_PRIMITIVE;
}

static bool is_last(const asn1_der_iterator *i) { return i->pos == i->buffer_length; }

static bool on_constructed(const asn1_der_iterator *i) {
  return i->data && (i->type & ASN1_TYPE_CONSTRUCTED);
}

asn1_iterator_result orvik_asn1_der_decode_constructed(const asn1_der_iterator *i,
                                                       asn1_der_iterator *contents) {
  if (!on_constructed(i)) return fail(contents);
  return orvik_asn1_der_iterator_first(contents, i->length, i->data);
}

asn1_iterator_result orvik_asn1_der_decode_constructed_last(asn1_der_iterator *i) {
  if (!on_constructed(i) || !is_last(i)) return fail(i);
  return orvik_asn1_der_iterator_first(i, i->length, i->data);
}

// A BIT STRING's contents are one octet counting the unused bits of the
// last octet, then the bits; only whole octets can hold DER.
static bool on_octet_bitstring(const asn1_der_iterator *i) {
  return i->data && i->type == ASN1_BITSTRING && i->length >= 1 && i->data[0] == 0;
}

asn1_iterator_result orvik_asn1_der_decode_bitstring(const asn1_der_iterator *i,
                                                     asn1_der_iterator *contents) {
  if (!on_octet_bitstring(i)) return fail(contents);
  return orvik_asn1_der_iterator_first(contents, i->length - 1, i->data + 1);
}

asn1_iterator_result orvik_asn1_der_decode_bitstring_last(asn1_der_iterator *i) {
  if (!on_octet_bitstring(i) || !is_last(i)) return fail(i);
  return orvik_asn1_der_iterator_first(i, i->length - 1, i->data + 1);
}

int orvik_asn1_der_get_uint32(const asn1_der_iterator *i, uint32_t *x) {
  if (!i->data || i->type != ASN1_INTEGER || i->length == 0) return 0;
  std::span<const uint8_t> v(i->data, i->length);
  // Negative values, and a leading zero octet the next octet does not need.
  if (v[0] & 0x80) return 0;
  if (v.size() > 1 && v[0] == 0 && !(v[1] & 0x80)) return 0;
  if (v[0] == 0) v = v.subspan(1);
  if (v.size() > 4) return 0;
  uint32_t n = 0;
  for (uint8_t b : v) n = (n << 8) | b;
  *x = n;
  return 1;
}
