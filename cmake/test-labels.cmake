# SPDX-License-Identifier: MIT
# Labels of the tests that a run may leave out with ctest -LE, read by
# ctest after the test programs have listed their tests. Every
# command-line test has the label cli (given where they are listed); a
# label set here replaces it, so it is repeated.
#   peak-memory     checks the programs' peak memory, which under a wrapper
#                   or an emulator is the wrapper's own
#   gigabyte        streams a gigabyte, far too slow under an emulator
#   signal-message  expects a program's last message before a fatal signal
#                   to end its standard error, where an emulator adds a
#                   line of its own
set_tests_properties(Faults.GigabyteStringStreamsInBoundedMemory PROPERTIES LABELS "cli;peak-memory;gigabyte")
set_tests_properties(Faults.LongStreamsInSmallMemory PROPERTIES LABELS "cli;peak-memory")
set_tests_properties(XallocDeathTest.AbortsOnExhaustion BufferDeathTest.XreallocAbortsOnExhaustion
                     PROPERTIES LABELS signal-message)
