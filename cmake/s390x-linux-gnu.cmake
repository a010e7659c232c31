# SPDX-License-Identifier: MIT
# Cross-compiling for 64-bit IBM Z, a big-endian machine; see
# linux-gnu-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ORVIK_CROSS_EMULATOR qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
