# SPDX-License-Identifier: MIT
# Shared part of the cross toolchain files: Debian's cross compilers for
# CMAKE_SYSTEM_PROCESSOR, and the target's libraries (GNU MP, GoogleTest)
# from its multiarch directories, /usr/lib/<triplet> and
# /usr/include/<triplet>. Test programs run under ORVIK_CROSS_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(ORVIK_CROSS_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
set(CMAKE_C_COMPILER ${ORVIK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ORVIK_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ORVIK_CROSS_TRIPLET})

set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVIK_CROSS_EMULATOR})
