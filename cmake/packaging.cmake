# `make package`: one Debian package holding both programs. Its Depends line is worked out
# by dpkg-shlibdeps from the shared libraries the programs actually link, so a library added
# to the link (or a build against other versions) can never ship with a stale list.
include(GNUInstallDirs)
# Installing (and so packaging) takes the two programs as built; it must not first build every
# test and benchmark of the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS kavelo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kavelo-service)
  install(TARGETS kavelo-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Client and local service for scanning source code for AI-readiness")
set(CPACK_PACKAGE_DESCRIPTION
    "kavelo parses Python, JavaScript, TypeScript, TSX, Go and Java locally with tree-sitter, uploads a sanitized syntax-tree map to a scan service and reports a score with findings. kavelo-service is a local service that speaks the same protocol.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "kavelo developers")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Scans inside a git work tree ask git what it ignores; without it they scan as before.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS git)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Only the programs and their documentation: the static libraries, tests and benchmarks of
# the build tree have no install rules and stay out.
include(CPack)
