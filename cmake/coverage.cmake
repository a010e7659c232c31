# SPDX-License-Identifier: MIT
# Source-based coverage (clang): `make coverage` configures a build of its
# own with ORVIK_COVERAGE=ON, runs the whole test suite in it and writes the
# report with cmake/coverage.sh. Every program and test is instrumented;
# each process writes its own raw profile, LLVM_PROFILE_FILE being set by
# the script.
option(ORVIK_COVERAGE "Build with clang's source-based coverage instrumentation" OFF)
if(ORVIK_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVIK_COVERAGE needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
  # For the tests whose forked children end with _exit (tests/fastpath_outcome.hpp).
  add_compile_definitions(ORVIK_COVERAGE)
  add_link_options(-fprofile-instr-generate)
endif()
