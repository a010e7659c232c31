# SPDX-License-Identifier: MIT
# Source-based coverage (clang): `make coverage` configures a build of its
# own with ORVIK_COVERAGE=ON, runs the whole test suite in it and writes the
# report with cmake/coverage.sh. Every program and test is instrumented;
# each process a test starts writes its own raw profile under the build's
# coverage/profiles/, where the tests' environment (ORVIK_TEST_PROPERTIES,
# given to every test) sends it, whoever runs them. A program of this
# build run by hand still writes default.profraw in its working folder,
# which .gitignore and `make dist` keep out of the tree and the tarball.
option(ORVIK_COVERAGE "Build with clang's source-based coverage instrumentation" OFF)
if(ORVIK_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVIK_COVERAGE needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
  # For the tests whose forked children end with _exit (tests/fastpath_outcome.hpp).
  add_compile_definitions(ORVIK_COVERAGE)
  add_link_options(-fprofile-instr-generate)
  # %p: a profile of its own for every process.
  set(ORVIK_TEST_PROPERTIES ENVIRONMENT "LLVM_PROFILE_FILE=${CMAKE_BINARY_DIR}/coverage/profiles/%p.profraw")
else()
  set(ORVIK_TEST_PROPERTIES)
endif()
