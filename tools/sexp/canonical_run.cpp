// SPDX-License-Identifier: MIT
// Canonical runs; contract in canonical_run.hpp.
#include "sexp/canonical_run.hpp"

#include <array>
#include <cstring>

#include "sexp/byte_class.hpp"
#include "sexp/output.hpp"
#include "sexp/run_cursor.hpp"
#include "sexp/run_plain.hpp"
#include "sexp/run_text.hpp"
#include "sexp/short_copy.hpp"

namespace {

// The verbatim form of a string: its length, a colon and its bytes, with
// a string of up to 32 bytes formatted straight into the stage.
[[gnu::always_inline]] inline void put_verbatim(run_text *text, const run_string &s, const uint8_t *end) {
  const size_t readable = s.readable(end);
  uint8_t *p = text->room(11 + 1 + 32);
  p = sexp_format_length(static_cast<uint32_t>(s.size()), p);
  *p++ = ':';
  if (s.first >= 0) *p++ = static_cast<uint8_t>(s.first);
  if (s.span_size <= 32) {
    sexp_copy_short(p, text->room_after(p), s.span, readable, s.span_size);
    text->commit(p + s.span_size);
    return;
  }
  text->commit(p);
  text->put(s.span, s.span_size, readable);
}

// Elements in the canonical syntax are their own canonical text. They are
// copied through from the window as one span, from `from` up to `upto`,
// or where from is null from the current character (before the window).
[[gnu::always_inline]] inline void put_taken(run_text *text, const run_cursor &cur, const uint8_t *from,
                                             const uint8_t *upto) {
  if (!from) {
    text->put(cur.parser->input->c);
    from = cur.window.begin;
  }
  text->put(from, static_cast<size_t>(upto - from), static_cast<size_t>(cur.window.end - from));
}

// "n:" for each n up to 32: its text, and its size in the last byte.
inline constexpr std::array<std::array<uint8_t, 4>, 33> length_prefixes = [] {
  std::array<std::array<uint8_t, 4>, 33> t{};
  for (uint32_t n = 0; n <= 32; n++) {
    const uint8_t digits = n < 10 ? 1 : 2;
    if (n >= 10) t[n][0] = static_cast<uint8_t>('0' + n / 10);
    t[n][digits - 1] = static_cast<uint8_t>('0' + n % 10);
    t[n][digits] = ':';
    t[n][3] = static_cast<uint8_t>(digits + 1);
  }
  return t;
}();

// The plain elements (run_take_plain) in their canonical form, written at
// o in the stage's room, which is taken once for all of them.
struct plain_writer {
  run_text *text;
  const uint8_t *end;  // the window's
  uint8_t *o = nullptr;
  uint8_t *safe = nullptr;  // the room for the longest element goes past here
  static constexpr size_t longest = 2 + 1 + 48;

  void start() {
    o = text->room(2 * longest);
    safe = o + text->room_after(o) - longest;
  }
  void finish() { text->commit(o); }
  void refill() {
    finish();
    start();
  }
  void list_start(uint64_t) {
    if (o > safe) refill();
    *o++ = '(';
  }
  void list_end() {
    if (o > safe) refill();
    *o++ = ')';
  }
  // The size bytes (up to 48) at bytes, of which 48 may be read, copied
  // as 16 or 48.
  void put_short(const uint8_t *bytes, size_t size) {
    std::memcpy(o, bytes, 16);
    if (size > 16) std::memcpy(o + 16, bytes + 16, 32);
    o += size;
  }
  // A token of up to 32 bytes after its length, "n:" stored as four bytes
  // from a table, and its bytes as 32: the window holds 16 bytes past it.
  void token(const uint8_t *bytes, size_t size, uint64_t) {
    if (o > safe) refill();
    const std::array<uint8_t, 4> &prefix = length_prefixes[size];
    std::memcpy(o, prefix.data(), 4);
    o += prefix[3];
    std::memcpy(o, bytes, 32);
    o += size;
  }
  // Text copied as it stands, of which 48 bytes may be read.
  void copy(const uint8_t *bytes, size_t size) {
    if (size <= 48) {
      if (o > safe) refill();
      put_short(bytes, size);
      return;
    }
    finish();
    text->put(bytes, size, size);
    start();
  }
  void verbatim(const uint8_t *t, const uint8_t *bytes, size_t size, uint64_t) {
    copy(t, static_cast<size_t>(bytes - t) + size);
  }
  void quoted(const uint8_t *bytes, size_t size, uint64_t depth) {
    if (size <= 32) {
      token(bytes, size, depth);
      return;
    }
    finish();
    put_verbatim(text, {-1, bytes, size, RUN_QUOTED}, end);
    start();
  }
  // A comment has no canonical form.
  void comment(const uint8_t *, size_t) {}
  void display(const run_string &hint, const run_string &s, uint64_t) {
    finish();
    text->put('[');
    put_verbatim(text, hint, end);
    text->put(']');
    put_verbatim(text, s, end);
    start();
  }
};

// The rest of a run where the advanced syntax is read, after the elements
// in the canonical syntax at its start (taken, up to cur.taken, or none):
// each element is written in its canonical form as it comes, white space
// not at all; with an item break, the items after it that begin with a
// list too, each after its break. The cursor is a copy of the caller's,
// whose address is never taken, so that it stays in registers.
void copy_advanced_run(run_cursor cur, sexp_output *output, uint64_t *depth, bool next_items, bool more,
                       sexp_item_break item_break) {
  const uint8_t *const end = cur.window.end;
  run_text text(output);
  if (cur.taken) put_taken(&text, cur, nullptr, cur.taken);
  plain_writer plain{&text, end};
  run_element e{};
  for (;;) {
    while (more) {
      if (!run_take_plain(&cur, plain, next_items)) break;
      if (!run_next(&cur, &e, true)) break;
      switch (e.kind) {
        case RUN_LIST_START:
        case RUN_LIST_END:
          text.put(e.first);
          break;
        case RUN_STRING:
          put_verbatim(&text, e.string, end);
          break;
        case RUN_DISPLAY:
          text.put('[');
          put_verbatim(&text, e.hint, end);
          text.put(']');
          put_verbatim(&text, e.string, end);
          break;
        case RUN_COMMENT:
          break;
      }
      more = run_take(&cur, e, next_items);
    }
    if (!item_break || !run_take_item_start(&cur)) break;
    text.flush();
    item_break(output);
    text.put('(');
    // The next item's elements in the canonical syntax, from the byte
    // after its start.
    const uint8_t *const from = cur.taken;
    more = run_take_canonical(&cur, false);
    if (cur.taken != from) put_taken(&text, cur, from, cur.taken);
  }
  if (!cur.taken) return;
  text.flush();
  run_commit(&cur, depth);
}

// A run where the canonical syntax is read (a transport region's decoded
// bytes): all of it is copied through. With next_items, at the list's end
// that closes an item's region, it goes on into the next item where that
// is a region too, after the parser has taken the two regions' end and
// start (sexp_parse_next_region): between two items the canonical form
// has nothing.
void copy_canonical_syntax_run(run_cursor &cur, sexp_output *output, uint64_t *depth, bool next_items) {
  run_take_canonical_from(&cur, next_items);
  if (!cur.taken) return;
  run_text text(output);
  for (;;) {
    put_taken(&text, cur, nullptr, cur.taken);
    run_commit(&cur, depth);
    if (!next_items || *depth != 1 || !sexp_parse_next_region(cur.parser)) break;
    // The item's last list end; the next item's first list start is
    // current, where the parser left it.
    text.put(')');
    *depth = 0;
    if (!run_cursor_start(&cur, cur.parser, cur.token, 0)) break;
    run_take_canonical_from(&cur, next_items);
    if (!cur.taken) break;
  }
  text.flush();
}

}  // namespace

void sexp_copy_canonical_run(sexp_parser *parser, sexp_compound_token *token, sexp_output *output,
                             uint64_t *depth, bool next_items, sexp_item_break item_break) {
  run_cursor cur;
  if (!run_cursor_start(&cur, parser, token, *depth)) return;
  // Where the advanced syntax is read, the elements in the canonical
  // syntax at the start, which in canonical input go on to the run's end,
  // are taken by the cursor in a loop of its own.
  if (cur.advanced) {
    const bool more = run_take_canonical(&cur, next_items);
    copy_advanced_run(cur, output, depth, next_items, more, item_break);
  } else {
    copy_canonical_syntax_run(cur, output, depth, next_items);
  }
}
