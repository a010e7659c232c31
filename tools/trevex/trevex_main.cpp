// SPDX-License-Identifier: MIT
// trevex's main: the tool's steps live in trevex.cpp, a library that the
// tests and fuzz targets link without this file.
#include "trevex/trevex.hpp"

int main(int argc, char **argv) { return trevex_main(argc, argv); }
