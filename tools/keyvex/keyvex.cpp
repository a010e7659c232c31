// SPDX-License-Identifier: MIT
// keyvex: converts RSA and DSA keys to S-expressions.
//
// Without a type option the input is text in which PEM blocks (RFC 7468)
// are found line by line: "RSA PRIVATE KEY" and "RSA PUBLIC KEY" (PKCS #1),
// "DSA PRIVATE KEY", "PUBLIC KEY" (X.509 SubjectPublicKeyInfo, RFC 5280)
// and "PRIVATE KEY" (PKCS #8, RFC 5208 and 5958) are converted, other
// blocks skipped with a notice. An encrypted key, which only its passphrase
// opens, is refused as such. With a type option each input is one object
// of that type, as DER or with -b as base64 text. One
// growable buffer holds in turn each line or block, its decoded DER and the
// key's S-expression, which goes to standard output as the library wrote it.
//
// The program's main, in keyvex_main.cpp, only calls keyvex_main; the
// steps that the tests and the fuzz targets call are declared in keyvex.hpp.
#include "keyvex/keyvex.hpp"

#include <getopt.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/misc.hpp"
#include "orvik/base64.hpp"
#include "tarsel/asn1.hpp"
#include "tarsel/der_key.hpp"
#include "tarsel/gmp_memory.hpp"
#include "tarsel/sexp_key.hpp"
#include "version.hpp"

static_assert(RSA_PRIVATE_KEY == 512 && RSA_PUBLIC_KEY == 513 && DSA_PRIVATE_KEY == 514 &&
              GENERAL_PUBLIC_KEY == 515 && GENERAL_PRIVATE_KEY == 516);

// The PEM reader: lines, BEGIN and END lines, whole blocks, and their bodies
// decoded in place.

namespace {

// Patterns compared by length, without terminating zero bytes.
constexpr std::array<uint8_t, 11> pem_start_pattern{'-', '-', '-', '-', '-', 'B',
                                                    'E', 'G', 'I', 'N', ' '};
constexpr std::array<uint8_t, 9> pem_end_pattern{'-', '-', '-', '-', '-', 'E', 'N', 'D', ' '};
constexpr std::array<uint8_t, 5> pem_trailer_pattern{'-', '-', '-', '-', '-'};
// The header line that opens the body of a key encrypted the legacy way
// (RFC 1421, section 4.6.1.1); a DEK-Info line follows it.
constexpr std::array<uint8_t, 22> pem_encrypted_pattern{'P', 'r', 'o', 'c', '-', 'T', 'y', 'p',
                                                        'e', ':', ' ', '4', ',', 'E', 'N', 'C',
                                                        'R', 'Y', 'P', 'T', 'E', 'D'};

// Nonzero for the bytes ignored at the end of BEGIN and END lines: tab, line
// feed, vertical tab, form feed, carriage return and space.
constexpr std::array<uint8_t, 33> pem_ws = [] {
  std::array<uint8_t, 33> t{};
  t[9] = t[10] = t[11] = t[12] = t[13] = t[32] = 1;
  return t;
}();

// The range test comes first, so no byte of 33 or more indexes the table.
bool is_pem_ws(uint8_t c) { return c < pem_ws.size() && pem_ws[c]; }

uint32_t trim_trailing_ws(uint32_t length, const uint8_t *line) {
  while (length > 0 && is_pem_ws(line[length - 1])) length--;
  return length;
}

template <size_t N>
bool starts_with(const uint8_t *line, const std::array<uint8_t, N> &pattern) {
  return std::memcmp(line, pattern.data(), N) == 0;
}

// The caller has checked that line holds at least N bytes.
template <size_t N>
bool ends_with(uint32_t length, const uint8_t *line, const std::array<uint8_t, N> &pattern) {
  return std::memcmp(line + length - N, pattern.data(), N) == 0;
}

// Appends one byte, growing the buffer when it is full; the block it
// leaves is zeroed, as the text may be a private key's.
bool append_byte(orvik_buffer *buffer, uint8_t c) {
  if (buffer->size == buffer->alloc && !orvik_buffer_grow_wiping(buffer, 1)) return false;
  buffer->contents[buffer->size++] = c;
  return true;
}

// Whether the end of input reached by getc was an error; 0 after the message
// if so.
int end_of_input(FILE *f, int at_end) {
  if (std::ferror(f)) {
    // No full stop, unlike "Write failed": kept as it is, scripts match it.
    werror("Read failed: %s\n", std::strerror(errno));
    return 0;
  }
  return at_end;
}

}  // namespace

int read_line(orvik_buffer *buffer, FILE *f) {
  int c;
  while ((c = getc_unlocked(f)) != EOF) {
    if (!append_byte(buffer, static_cast<uint8_t>(c))) return 0;
    if (c == '\n') return 1;
  }
  return end_of_input(f, -1);
}

int read_file(orvik_buffer *buffer, FILE *f) {
  int c;
  while ((c = getc_unlocked(f)) != EOF)
    if (!append_byte(buffer, static_cast<uint8_t>(c))) return 0;
  return end_of_input(f, 1);
}

int match_pem_start(uint32_t length, const uint8_t *line, uint32_t *marker_start,
                    uint32_t *marker_length) {
  constexpr uint32_t frame = pem_start_pattern.size() + pem_trailer_pattern.size();
  uint32_t n = trim_trailing_ws(length, line);
  if (n <= frame || !starts_with(line, pem_start_pattern) ||
      !ends_with(n, line, pem_trailer_pattern))
    return 0;
  *marker_start = pem_start_pattern.size();
  *marker_length = n - frame;
  return 1;
}

int match_pem_end(uint32_t length, const uint8_t *line, uint32_t marker_length,
                  const uint8_t *marker) {
  constexpr uint32_t frame = pem_end_pattern.size() + pem_trailer_pattern.size();
  uint32_t n = trim_trailing_ws(length, line);
  if (n <= frame || !starts_with(line, pem_end_pattern) ||
      !ends_with(n, line, pem_trailer_pattern))
    return 0;
  if (n - frame == marker_length &&
      std::memcmp(line + pem_end_pattern.size(), marker, marker_length) == 0)
    return 1;
  return -1;
}

int match_pem_encrypted(uint32_t length, const uint8_t *body) {
  if (length < pem_encrypted_pattern.size()) return 0;
  const void *end = std::memchr(body, '\n', length);
  uint32_t line = end ? static_cast<uint32_t>(static_cast<const uint8_t *>(end) - body) : length;
  uint32_t n = trim_trailing_ws(line, body);
  return n == pem_encrypted_pattern.size() && starts_with(body, pem_encrypted_pattern);
}

int read_pem(orvik_buffer *buffer, FILE *f, pem_info *info) {
  // Lines outside a block are read into an empty buffer and dropped.
  for (;;) {
    orvik_buffer_reset(buffer);
    int res = read_line(buffer, f);
    if (res != 1) return res;
    if (match_pem_start(static_cast<uint32_t>(buffer->size), buffer->contents,
                        &info->marker_start, &info->marker_length))
      break;
  }
  // Over the trailer's first hyphen, so the marker can be printed as text.
  buffer->contents[info->marker_start + info->marker_length] = 0;
  info->data_start = static_cast<uint32_t>(buffer->size);
  for (;;) {
    uint32_t line_start = static_cast<uint32_t>(buffer->size);
    int res = read_line(buffer, f);
    if (res == 0) return 0;
    // At the end of input the last line, if any, still ends the block when
    // it has an END line's shape, though its line feed is missing: a key
    // pasted or written with printf often ends so.
    switch (match_pem_end(static_cast<uint32_t>(buffer->size) - line_start,
                          buffer->contents + line_start, info->marker_length,
                          buffer->contents + info->marker_start)) {
      case 0:
        if (res == 1) break;
        werror("PEM block without END line.\n");
        return 0;
      case -1:
        werror("PEM END line doesn't match BEGIN.\n");
        return 0;
      default:
        info->data_length = line_start - info->data_start;
        return 1;
    }
  }
}

int decode_base64(orvik_buffer *buffer, uint32_t start, uint32_t *length) {
  base64_decode_ctx ctx;
  orvik_base64_decode_init(&ctx);
  // In place: the decoder writes at most three bytes for every four
  // characters it has consumed, so it never overtakes its input.
  uint8_t *p = buffer->contents + start;
  if (orvik_base64_decode_update(&ctx, length, p, *length, p) && orvik_base64_decode_final(&ctx))
    return 1;
  // "date", not "data": kept as it is, scripts and users match the text.
  werror("Invalid base64 date.\n");
  return 0;
}

// Key conversion: the DER readers of the library fill the key records, its
// writers put the key's S-expression into the buffer, and write_file sends
// it to standard output.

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

// One algorithm's key records and the library's calls on them, for the
// direct converters.
template <typename Public, typename Private>
struct der_keypair {
  void (*public_init)(Public *);
  void (*public_clear)(Public *);
  void (*private_init)(Private *);
  void (*private_clear)(Private *);
  int (*from_der)(Public *, Private *, unsigned limit, uint32_t length, const uint8_t *data);
  int (*to_sexp)(orvik_buffer *, const char *algorithm_name, const Public *, const Private *);
};

using rsa_keypair_kind = der_keypair<rsa_public_key, rsa_private_key>;
using dsa_keypair_kind = der_keypair<dsa_public_key, dsa_private_key>;

// Each algorithm's records and writer, with the reader of one layout.
constexpr rsa_keypair_kind rsa_keys_read_by(decltype(rsa_keypair_kind::from_der) from_der) {
  return {orvik_rsa_public_key_init, orvik_rsa_public_key_clear,
          orvik_rsa_private_key_init, orvik_rsa_private_key_clear,
          from_der, orvik_rsa_keypair_to_sexp};
}
constexpr dsa_keypair_kind dsa_keys_read_by(decltype(dsa_keypair_kind::from_der) from_der) {
  return {orvik_dsa_public_key_init, orvik_dsa_public_key_clear,
          orvik_dsa_private_key_init, orvik_dsa_private_key_clear,
          from_der, orvik_dsa_keypair_to_sexp};
}

constexpr rsa_keypair_kind rsa_keypair = rsa_keys_read_by(orvik_rsa_keypair_from_der);
constexpr dsa_keypair_kind dsa_keypair = dsa_keys_read_by(orvik_openssl_provate_key_from_der);
// The same keys inside a PKCS #8 PrivateKeyInfo.
constexpr rsa_keypair_kind pkcs8_rsa_keypair = rsa_keys_read_by(orvik_pkcs8_rsa_keypair_from_der);
constexpr dsa_keypair_kind pkcs8_dsa_keypair = dsa_keys_read_by(orvik_pkcs8_dsa_keypair_from_der);

// Reads the DER key into the records, the private one only when
// with_private is set, and writes it over the buffer; prints `invalid` when
// the DER is no such key. The writer's result, or 0.
template <typename Public, typename Private>
int convert_der_keypair(orvik_buffer *buffer, const der_keypair<Public, Private> &kind,
                        bool with_private, const char *invalid, uint32_t length,
                        const uint8_t *data) {
  Public pub;
  Private priv;
  kind.public_init(&pub);
  if (with_private) kind.private_init(&priv);
  Private *p = with_private ? &priv : nullptr;
  int res = 0;
  if (kind.from_der(&pub, p, 0, length, data)) {
    orvik_buffer_reset(buffer);
    res = kind.to_sexp(buffer, nullptr, &pub, p);
  } else {
    werror("%s", invalid);
  }
  kind.public_clear(&pub);
  if (with_private) kind.private_clear(&priv);
  return res;
}

}  // namespace

int convert_rsa_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  return convert_der_keypair(buffer, rsa_keypair, true, "Invalid PKCS#1 private key.\n", length,
                             data);
}

int convert_rsa_public_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  return convert_der_keypair(buffer, rsa_keypair, false, "Invalid PKCS#1 public key.\n", length,
                             data);
}

int convert_dsa_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  return convert_der_keypair(buffer, dsa_keypair, true, "Invalid OpenSSL private key.\n", length,
                             data);
}

// The algorithm is told from the PrivateKeyInfo's structure and identifier
// first, so that a key of another algorithm is reported as unsupported
// whatever its bytes, as in a SubjectPublicKeyInfo.
int convert_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  const char *invalid = "Invalid PKCS#8 private key.\n";
  switch (orvik_pkcs8_key_type(length, data)) {
    case PKCS8_RSA:
      return convert_der_keypair(buffer, pkcs8_rsa_keypair, true, invalid, length, data);
    case PKCS8_DSA:
      return convert_der_keypair(buffer, pkcs8_dsa_keypair, true, invalid, length, data);
    case PKCS8_UNSUPPORTED:
      werror("PKCS#8 private key: Unsupported algorithm.\n");
      return -1;
    case PKCS8_INVALID:
      break;
  }
  werror("%s", invalid);
  return 0;
}

namespace {


// The DSA key of a SubjectPublicKeyInfo: the domain parameters follow the
// identifier at j, the public value is the element at i.
int convert_dsa_public_key_info(orvik_buffer *buffer, asn1_der_iterator *i, asn1_der_iterator *j) {
  int res = 0;
  if (orvik_asn1_der_iterator_next(j) == ASN1_ITERATOR_CONSTRUCTED &&
      orvik_asn1_der_decode_constructed_last(j) == ASN1_ITERATOR_PRIMITIVE) {
    dsa_public_key key;
    orvik_dsa_public_key_init(&key);
    if (orvik_dsa_params_from_der_iterator(&key, 0, j) &&
        orvik_dsa_public_key_from_der_iterator(&key, 0, i)) {
      orvik_buffer_reset(buffer);
      res = orvik_dsa_keypair_to_sexp(buffer, nullptr, &key, nullptr) > 0;
    }
    orvik_dsa_public_key_clear(&key);
  }
  if (!res) werror("SubjectPublicKeyInfo: Invalid DSA key.\n");
  return res;
}

// The RSA key of a SubjectPublicKeyInfo: the identifier at j must be
// followed by exactly one empty NULL, the RSAPublicKey is the element at i.
int convert_rsa_public_key_info(orvik_buffer *buffer, asn1_der_iterator *i, asn1_der_iterator *j) {
  int res = 0;
  if (orvik_asn1_der_iterator_next(j) == ASN1_ITERATOR_PRIMITIVE && j->type == ASN1_NULL &&
      j->length == 0 && orvik_asn1_der_iterator_next(j) == ASN1_ITERATOR_END) {
    rsa_public_key key;
    orvik_rsa_public_key_init(&key);
    if (orvik_rsa_public_key_from_der_iterator(&key, 0, i)) {
      orvik_buffer_reset(buffer);
      res = orvik_rsa_keypair_to_sexp(buffer, nullptr, &key, nullptr) > 0;
    }
    orvik_rsa_public_key_clear(&key);
  }
  if (!res) werror("SubjectPublicKeyInfo: Invalid RSA key.\n");
  return res;
}

}  // namespace

// SubjectPublicKeyInfo ::= SEQUENCE { algorithm AlgorithmIdentifier,
//                                     subjectPublicKey BIT STRING }
// AlgorithmIdentifier ::= SEQUENCE { algorithm OBJECT IDENTIFIER,
//                                    parameters ANY OPTIONAL }
// i walks the outer structure into the bit string, j the identifier.
//
// The algorithm is chosen before the bit string's contents are read as DER:
// only RSA and DSA keys are DER inside it. Other keys, such as an EC point,
// are arbitrary bytes, and reading them first would report some keys of an
// unsupported algorithm as invalid objects, depending on their bytes.
int convert_public_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  asn1_der_iterator i, j, after;
  bool valid = orvik_asn1_der_iterator_first(&i, length, data) == ASN1_ITERATOR_CONSTRUCTED &&
               i.type == ASN1_SEQUENCE &&
               orvik_asn1_der_decode_constructed_last(&i) == ASN1_ITERATOR_CONSTRUCTED &&
               i.type == ASN1_SEQUENCE &&
               orvik_asn1_der_decode_constructed(&i, &j) == ASN1_ITERATOR_PRIMITIVE &&
               j.type == ASN1_IDENTIFIER &&
               orvik_asn1_der_iterator_next(&i) == ASN1_ITERATOR_PRIMITIVE &&
               i.type == ASN1_BITSTRING;
  // Nothing may follow the bit string.
  after = i;
  valid = valid && orvik_asn1_der_iterator_next(&after) == ASN1_ITERATOR_END;
  bool dsa = valid && orvik_asn1_der_is_identifier(&j, orvik_id_dsa);
  bool rsa = valid && orvik_asn1_der_is_identifier(&j, orvik_id_rsa_encryption);
  if (valid && !dsa && !rsa) {
    werror("SubjectPublicKeyInfo: Unsupported algorithm.\n");
    return -1;
  }
  if (!valid || orvik_asn1_der_decode_bitstring_last(&i) == ASN1_ITERATOR_ERROR) {
    werror("SubjectPublicKeyInfo: Invalid object.\n");
    return 0;
  }
  return dsa ? convert_dsa_public_key_info(buffer, &i, &j)
             : convert_rsa_public_key_info(buffer, &i, &j);
}

namespace {

// The supported objects: the marker of their PEM blocks and their converter.
// The type options carry the same values.
struct object_kind {
  object_type type;
  const char *marker;
  int (*convert)(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
};

constexpr std::array<object_kind, 5> object_kinds{{
    {RSA_PRIVATE_KEY, "RSA PRIVATE KEY", convert_rsa_private_key},
    {RSA_PUBLIC_KEY, "RSA PUBLIC KEY", convert_rsa_public_key},
    {DSA_PRIVATE_KEY, "DSA PRIVATE KEY", convert_dsa_private_key},
    {GENERAL_PUBLIC_KEY, "PUBLIC KEY", convert_public_key},
    {GENERAL_PRIVATE_KEY, "PRIVATE KEY", convert_private_key},
}};

// The marker of an encrypted PKCS #8 key (RFC 5958's
// EncryptedPrivateKeyInfo), what openssl writes for a key with a
// passphrase unless asked for the legacy form.
constexpr const char *encrypted_key_marker = "ENCRYPTED PRIVATE KEY";

// Whether the `length` bytes at marker are the text, whole and exactly.
bool is_marker(uint32_t length, const uint8_t *marker, const char *text) {
  return std::strlen(text) == length && std::memcmp(text, marker, length) == 0;
}

// The type whose marker the `length` bytes at marker equal exactly, or 0.
object_type classify_marker(uint32_t length, const uint8_t *marker) {
  for (const object_kind &k : object_kinds)
    if (is_marker(length, marker, k.marker)) return k.type;
  return object_type{};
}

// A block holding an encrypted key: marked as one, or of a converted type
// with the legacy encryption header at the start of its body. Other blocks
// keep their notice whatever their body holds.
bool is_encrypted_key(const orvik_buffer *buffer, const pem_info &info, object_type type) {
  const uint8_t *marker = buffer->contents + info.marker_start;
  if (is_marker(info.marker_length, marker, encrypted_key_marker)) return true;
  return type != object_type{} &&
         match_pem_encrypted(info.data_length, buffer->contents + info.data_start);
}

// Converts with the type's converter and writes the key to standard output.
// 1 on success; 0, or -1 from convert_public_key or convert_private_key,
// on failure.
int convert_type(orvik_buffer *buffer, object_type type, uint32_t length, const uint8_t *data) {
  for (const object_kind &k : object_kinds) {
    if (k.type != type) continue;
    int res = k.convert(buffer, length, data);
    return res > 0 ? write_file(buffer, stdout) : res;
  }
  // Only the types of the table reach this point.
  std::abort();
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
    if (is_encrypted_key(buffer, info, type)) {
      werror("Encrypted keys are not supported; decrypt the key first.\n");
      return 0;
    }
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
  return type == object_type{} ? convert_pem_input(buffer, f)
                               : convert_raw_input(buffer, f, type, base64);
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

enum {
  OPT_PRIVATE_RSA = RSA_PRIVATE_KEY,
  OPT_PUBLIC_RSA = RSA_PUBLIC_KEY,
  OPT_PRIVATE_DSA = DSA_PRIVATE_KEY,
  OPT_PUBLIC_KEY = GENERAL_PUBLIC_KEY,
  OPT_PRIVATE_KEY = GENERAL_PRIVATE_KEY,
  OPT_HELP = 768,
};
static_assert(OPT_HELP == 768 && OPT_PRIVATE_RSA == 512 && OPT_PUBLIC_RSA == 513 &&
              OPT_PRIVATE_DSA == 514 && OPT_PUBLIC_KEY == 515 && OPT_PRIVATE_KEY == 516);

const option options[] = {
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, 'V'},
    {"private-rsa-key", no_argument, nullptr, OPT_PRIVATE_RSA},
    {"public-rsa-key", no_argument, nullptr, OPT_PUBLIC_RSA},
    {"private-dsa-key", no_argument, nullptr, OPT_PRIVATE_DSA},
    {"public-key-info", no_argument, nullptr, OPT_PUBLIC_KEY},
    {"private-key", no_argument, nullptr, OPT_PRIVATE_KEY},
    {"base-64", no_argument, nullptr, 'b'},
    {nullptr, 0, nullptr, 0},
};

// The answer to --help; keyvex(1) says the same at more length.
constexpr const char usage[] =
    "Usage: keyvex [OPTIONS] [FILE ...]\n"
    "Converts the RSA and DSA keys in each FILE, or in standard input without\n"
    "a FILE, to canonical S-expressions on standard output.\n"
    "\n"
    "Options:\n"
    "  --private-rsa-key   Each input is one PKCS #1 RSAPrivateKey in DER.\n"
    "  --public-rsa-key    Each input is one PKCS #1 RSAPublicKey in DER.\n"
    "  --private-dsa-key   Each input is one DSA private key in DER.\n"
    "  --public-key-info   Each input is one X.509 SubjectPublicKeyInfo in DER.\n"
    "  --private-key       Each input is one PKCS #8 PrivateKeyInfo in DER.\n"
    "  -b, --base-64       With a type option, the input is base64 text.\n"
    "  --help              Show this help.\n"
    "  -V, --version       Show version information.\n"
    "\n"
    "Without a type option the input is text whose PEM blocks marked\n"
    "RSA PRIVATE KEY, RSA PUBLIC KEY, DSA PRIVATE KEY, PUBLIC KEY or\n"
    "PRIVATE KEY are converted; other blocks are skipped with a notice.\n"
    "Encrypted keys are refused: decrypt them first.\n"
    "\n"
    "Exit status: 0 when every input was converted, 1 at the first failure.\n";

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
    int c = getopt_long(argc, argv, "Vb", options, nullptr);
    switch (c) {
      case -1:
        return -1;
      case OPT_HELP:
        std::fputs(usage, stdout);
        return 0;
      case 'V':
        std::printf("keyvex (orvik " ORVIK_VERSION ")\n");
        return 0;
      case OPT_PRIVATE_RSA:
      case OPT_PUBLIC_RSA:
      case OPT_PRIVATE_DSA:
      case OPT_PUBLIC_KEY:
      case OPT_PRIVATE_KEY:
        o->type = static_cast<object_type>(c);
        break;
      case 'b':
        o->base64 = 1;
        break;
      case '?':
        // getopt_long has printed its own diagnostic.
        return 1;
      default:
        std::abort();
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
