# SPDX-License-Identifier: MIT
# How the programs in ORVIK_PROGRAMS are linked and installed, with their
# man pages; `uninstall` removes what the last install put in place.

# The C++ runtime linked in: a program then starts with a few dozen
# relocations instead of about 1,800, as fast as a C program, which counts
# for scripts that start a tool once per file or per key. The sanitizer
# runtimes want the shared C++ runtime, so those builds keep it.
if(ORVIK_STATIC_RUNTIME AND NOT ORVIK_SANITIZE AND NOT ORVIK_TSAN AND NOT ORVIK_FUZZ)
  foreach(program ${ORVIK_PROGRAMS})
    target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc)
  endforeach()
endif()

install(TARGETS ${ORVIK_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man pages get the version at configure time (the @PROJECT_VERSION@
# of each .TH line); the generated copies are the ones installed.
foreach(program ${ORVIK_PROGRAMS})
  configure_file(${CMAKE_SOURCE_DIR}/doc/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the files of the last install from this build directory")
