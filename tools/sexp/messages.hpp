// SPDX-License-Identifier: MIT
// Diagnostics of the S-expression engine that checks in more than one
// module print, so that each text stands once in the source.
#ifndef TOOLS_SEXP_MESSAGES_HPP
#define TOOLS_SEXP_MESSAGES_HPP

inline constexpr char msg_unexpected_eof[] = "Unexpected end of file.\n";
inline constexpr char msg_unmatched_end_of_list[] = "Unmatched end of list.\n";

#endif
