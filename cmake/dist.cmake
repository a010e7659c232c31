# SPDX-License-Identifier: MIT
# The release tarball: `dist` writes orvik-VERSION.tar.gz of the committed
# tree into the build directory, with its checksum beside it; `distcheck`
# builds, tests, installs and uninstalls that tarball in a scratch folder.
set(ORVIK_DIST_NAME orvik-${PROJECT_VERSION})

add_custom_target(dist
  COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/dist.sh ${CMAKE_SOURCE_DIR} ${ORVIK_DIST_NAME}
          $<TARGET_FILE:orvik-sum> ${CMAKE_BINARY_DIR}
  VERBATIM USES_TERMINAL)
add_dependencies(dist orvik-sum)

add_custom_target(distcheck
  COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/distcheck.sh ${CMAKE_BINARY_DIR}/${ORVIK_DIST_NAME}.tar.gz
  VERBATIM USES_TERMINAL)
add_dependencies(distcheck dist)
