// SPDX-License-Identifier: MIT
// keyvex's run: the command line, the conversion of one input in PEM mode
// or raw mode, and the whole run; main, the tests and the fuzz targets
// call these. The PEM reader is in pem_reader.hpp, the kinds of object and
// their converters in key_convert.hpp.
//
// Every operation answers with an int: 1 for success, 0 for failure (after
// any message, through werror). Nothing here exits the process except the
// run's handling of a file that cannot be opened, so a test or fuzz driver
// can call every step on bytes of its own.
#ifndef TOOLS_KEYVEX_HPP
#define TOOLS_KEYVEX_HPP

#include <cstddef>
#include <cstdio>

#include "keyvex/key_convert.hpp"
#include "orvik/buffer.hpp"

// Converts one input: every PEM block of a supported type when type is 0,
// else the whole input as one object of that type (its base64 text when
// base64 is set), each key written to standard output. 1 when the whole
// input was converted; 0 at the first failure.
int convert_file(orvik_buffer *buffer, FILE *f, object_type type, int base64);

// The size of the stream buffer through which convert_named_file reads.
inline constexpr size_t NAMED_INPUT_BUFFER_SIZE = 8192;

// Opens the named file and converts it with convert_file, then closes it;
// convert_file's result. The stream reads through a buffer of keyvex's own,
// taken from the buffer's reallocation function and zeroed once fclose has
// returned: the C library frees its own stream buffer without zeroing it,
// and that buffer held the key's text. A file that cannot be opened ends
// the run through die, after the buffer is cleared.
int convert_named_file(orvik_buffer *buffer, const char *name, object_type type, int base64);

// The whole run, from the command line to the exit status.
int keyvex_main(int argc, char **argv);

#endif
