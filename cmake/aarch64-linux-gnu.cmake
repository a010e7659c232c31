# SPDX-License-Identifier: MIT
# Cross-compiling for 64-bit ARM (little-endian); see linux-gnu-cross.cmake.
# The emulator's "max" CPU has the ARMv8 SHA instructions, so the tests
# run both the accelerated and the portable block functions.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ORVIK_CROSS_EMULATOR qemu-aarch64-static -cpu max)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
