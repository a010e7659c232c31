// SPDX-License-Identifier: MIT
// Runs each of keyvex's DER key readers (elliptic-curve and Edwards keys
// included), the SubjectPublicKeyInfo walk, the PrivateKeyInfo reader,
// the SEC 1 reader, the OpenSSH container reader and the OpenSSH
// public key line on arbitrary bytes lying in the tool's buffer
// as they do after decoding: the converter empties that buffer and writes
// the key's S-expression over the input, so a reader that kept a pointer
// into the input shows here.
// A plain walk of every element, with its bounds checked, covers the DER
// iterator on its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_exit.hpp"
#include "keyvex/key_convert.hpp"
#include "orvik/buffer.hpp"
#include "tarsel/asn1.hpp"

namespace {

using converter = int (*)(orvik_buffer *, uint32_t, const uint8_t *);

constexpr converter converters[] = {convert_rsa_private_key,     convert_rsa_public_key,
                                    convert_dsa_private_key,     convert_public_key,
                                    convert_private_key,         convert_ec_private_key,
                                    convert_openssh_private_key, convert_openssh_public_key};

// The converters that may refuse a kind (-1).
bool may_refuse(converter c) {
  return c == convert_public_key || c == convert_private_key || c == convert_ec_private_key ||
         c == convert_openssh_private_key || c == convert_openssh_public_key;
}

void require(bool condition) {
  if (!condition) std::abort();
}

// Every element lies inside the run it was found in, and every constructed
// element, or BIT STRING holding DER, is walked in turn.
void walk(asn1_der_iterator *i, asn1_iterator_result r) {
  const uint8_t *begin = i->buffer;
  const uint8_t *end = i->buffer + i->buffer_length;
  for (; r == ASN1_ITERATOR_PRIMITIVE || r == ASN1_ITERATOR_CONSTRUCTED;
       r = orvik_asn1_der_iterator_next(i)) {
    require(i->data >= begin && i->length <= static_cast<size_t>(end - i->data));
    require(i->pos <= i->buffer_length);
    // A copy reads every content byte, so that the sanitizer sees a reach
    // beyond the data.
    std::vector<uint8_t> contents(i->data, i->data + i->length);
    asn1_der_iterator inner;
    if (r == ASN1_ITERATOR_CONSTRUCTED) {
      walk(&inner, orvik_asn1_der_decode_constructed(i, &inner));
    } else if (i->type == ASN1_BITSTRING) {
      asn1_iterator_result b = orvik_asn1_der_decode_bitstring(i, &inner);
      if (b != ASN1_ITERATOR_ERROR) walk(&inner, b);
    } else if (i->type == ASN1_INTEGER) {
      uint32_t x;
      orvik_asn1_der_get_uint32(i, &x);
    }
  }
  if (r == ASN1_ITERATOR_END) require(i->pos == i->buffer_length);
  // Once failed, an iterator keeps failing.
  if (r == ASN1_ITERATOR_ERROR) require(orvik_asn1_der_iterator_next(i) == ASN1_ITERATOR_ERROR);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  stderr = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  {
    // A copy of exactly the input's size, so that any read past it is seen.
    uint8_t *copy = static_cast<uint8_t *>(std::malloc(size ? size : 1));
    std::memcpy(copy, data, size);
    asn1_der_iterator i;
    walk(&i, orvik_asn1_der_iterator_first(&i, static_cast<uint32_t>(size), copy));
    std::free(copy);
  }
  for (converter convert : converters) {
    orvik_buffer buffer;
    orvik_buffer_init_realloc(&buffer, nullptr, orvik_xrealloc);
    // Storage of exactly the input's size, so that any read past it is
    // seen and the writer must grow (and move) it for any key it writes.
    if (size) {
      buffer.contents = static_cast<uint8_t *>(orvik_xrealloc(nullptr, nullptr, size));
      std::memcpy(buffer.contents, data, size);
      buffer.size = buffer.alloc = size;
    }
    int res = -2;
    require(!fuzz_guard([&] { res = convert(&buffer, static_cast<uint32_t>(size), buffer.contents); }));
    require(res == 1 || res == 0 || (res == -1 && may_refuse(convert)));
    // A key converted is one canonical expression, alone in the buffer.
    if (res == 1) require(buffer.size > 2 && buffer.contents[0] == '(' && buffer.contents[buffer.size - 1] == ')');
    orvik_buffer_clear(&buffer);
  }
  return 0;
}
