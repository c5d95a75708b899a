# `make release`: kavelo as one program that needs nothing of the machine but glibc 2.31
# or later. It is the release tree's own client, linked a second time: the same objects,
# with the C++ runtime, OpenSSL, zstd and zlib linked in from their static archives, and
# against the C library of Debian 11 (scripts/sysroot.sh), so that no symbol of a later
# glibc is asked for. Only that link differs, so the program scans as fast as `kavelo`.
set(KAVELO_SYSROOT "${CMAKE_SOURCE_DIR}/build/_deps/sysroot" CACHE PATH
    "The glibc 2.31 root the portable program links against (scripts/sysroot.sh)")

# Whether the target being linked is the portable program: the libraries below resolve to
# their static archives for it, and to the shared ones for every other program.
set(_portable "$<BOOL:$<TARGET_PROPERTY:KAVELO_PORTABLE>>")
find_library(KAVELO_SSL_A NAMES libssl.a)
find_library(KAVELO_CRYPTO_A NAMES libcrypto.a)
find_library(KAVELO_ZSTD_A NAMES libzstd.a)
function(kavelo_link_choice name shared)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE "$<$<NOT:${_portable}>:${shared}>")
  foreach(_archive ${ARGN})
    target_link_libraries(${name} INTERFACE "$<${_portable}:${_archive}>")
  endforeach()
endfunction()
# libcrypto loads its engines with dlopen: the C library's libdl after it.
kavelo_link_choice(kavelo_openssl OpenSSL::SSL ${KAVELO_SSL_A} ${KAVELO_CRYPTO_A} ${CMAKE_DL_LIBS})
kavelo_link_choice(kavelo_crypto OpenSSL::Crypto ${KAVELO_CRYPTO_A} ${CMAKE_DL_LIBS})
kavelo_link_choice(kavelo_zstd PkgConfig::ZSTD ${KAVELO_ZSTD_A})

function(kavelo_portable_program)
  if(NOT EXISTS "${KAVELO_SYSROOT}/usr/lib/x86_64-linux-gnu/libc.so" OR NOT KAVELO_SSL_A OR
     NOT KAVELO_CRYPTO_A OR NOT KAVELO_ZSTD_A)
    return()
  endif()
  add_executable(kavelo-portable EXCLUDE_FROM_ALL src/cli/main.cpp cmake/glibc_compat.c)
  target_link_libraries(kavelo-portable PRIVATE kavelo_cli)
  kavelo_flags(kavelo-portable)
  set_target_properties(kavelo-portable PROPERTIES
    KAVELO_PORTABLE ON
    OUTPUT_NAME kavelo
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/portable)
  # The root's C library and start files come first: the compiler would otherwise find
  # this machine's in its own library folders before any of the root's.
  set(_libdir ${KAVELO_SYSROOT}/usr/lib/x86_64-linux-gnu)
  target_link_options(kavelo-portable PRIVATE --sysroot=${KAVELO_SYSROOT} -B${_libdir}
    -L${_libdir} -L${KAVELO_SYSROOT}/lib/x86_64-linux-gnu
    -static-libstdc++ -static-libgcc -pthread -Wl,--as-needed -Wl,-z,relro,-z,now -s)
endfunction()
