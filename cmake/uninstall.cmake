# SPDX-License-Identifier: MIT
# Removes every file that the last `cmake --install` of a build directory
# put in place, as its install manifest lists them, under the DESTDIR in
# the environment (the one that install had). Directories are left: they
# may hold other files. Run as
# cmake -DMANIFEST=BUILD/install_manifest.txt -P uninstall.cmake.
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "uninstall: no install manifest ${MANIFEST}: nothing was installed from this build directory")
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(path IN LISTS installed)
  set(file "$ENV{DESTDIR}${path}")
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      message(FATAL_ERROR "uninstall: could not remove ${file}")
    endif()
  else()
    message(STATUS "Already gone: ${file}")
  endif()
endforeach()
