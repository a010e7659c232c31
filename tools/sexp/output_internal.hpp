// SPDX-License-Identifier: MIT
// Steps of the output writer that only the writer's own module and its
// unit tests call.
#ifndef TOOLS_OUTPUT_INTERNAL_HPP
#define TOOLS_OUTPUT_INTERNAL_HPP

#include <cstdint>

#include "sexp/output.hpp"

// Writes the decimal digits of length, without leading zeros ("0" for
// zero), each through sexp_put_char.
void sexp_put_length(sexp_output *output, uint32_t length);

#endif
