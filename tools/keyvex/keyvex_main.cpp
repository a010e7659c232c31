// SPDX-License-Identifier: MIT
// keyvex's main: the tool's steps live in keyvex.cpp, a library that the
// tests and fuzz targets link without this file.
#include "keyvex/keyvex.hpp"

int main(int argc, char **argv) { return keyvex_main(argc, argv); }
