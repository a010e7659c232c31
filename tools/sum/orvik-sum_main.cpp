// SPDX-License-Identifier: MIT
// orvik-sum's main: the tool's steps live in orvik-sum.cpp, a library that
// the tests and fuzz targets link without this file.
#include "sum/orvik-sum.hpp"

int main(int argc, char **argv) { return orvik_sum_main(argc, argv); }
