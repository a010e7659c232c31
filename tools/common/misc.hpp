// SPDX-License-Identifier: MIT
// Support shared by the tools: diagnostics and checked allocation.
#ifndef TOOLS_MISC_HPP
#define TOOLS_MISC_HPP

#include <cstddef>
#include <cstdint>

// A diagnostic that more than one tool prints, so that the text stands
// once in the source.
inline constexpr char msg_write_failed[] = "Write failed: %s\n";

// Formats like printf to standard error, adding nothing, and ends the
// process with status 1 through tool_exit.
[[noreturn]] void die(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formats like printf to standard error, adding nothing, and returns.
void werror(const char *format, ...) __attribute__((format(printf, 1, 2)));
// malloc that never returns null: on failure prints "Virtual memory
// exhausted.\n" and aborts. Release the block with free.
void *xalloc(size_t size);

// Ends the process with the given status after a fatal diagnostic. The
// programs link the version that calls exit; a fuzz target links one that
// returns control to its driver instead.
[[noreturn]] void tool_exit(int status);

#endif
