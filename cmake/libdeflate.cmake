# libdeflate, the deflater of the package's entries (src/package/zip_writer.cpp), built into
# every build from one pinned source: Debian's source package libdeflate 1.14-1, whose upstream
# tarball scripts/setup fetches (apt-get source) into a cache outside the tree. Here the
# tarball's SHA-256 is checked against the pin, it is unpacked into the build tree (so the
# build's path maps apply to it, see reproducible.cmake), and one small patch of ours is
# applied: libdeflate_deflate_compress_piece (cmake/libdeflate-1.14-piece.patch), which lets a
# file be deflated in pieces of bounded memory that join into one stream. Only the compressor
# and CRC-32 are compiled; the library is linked statically.
set(BRENVIK_LIBDEFLATE_VERSION 1.14)
set(BRENVIK_LIBDEFLATE_SHA256 89e7df898c37c3427b0f39aadcf733731321a278771d20fc553f92da8d4808ac)
if(DEFINED ENV{BRENVIK_DEPS_DIR})
  set(brenvik_deps_default $ENV{BRENVIK_DEPS_DIR})
else()
  set(brenvik_deps_default /var/cache/brenvik)
endif()
set(BRENVIK_DEPS_DIR ${brenvik_deps_default} CACHE PATH "Where scripts/setup keeps the pinned third-party sources")
set(BRENVIK_LIBDEFLATE_TARBALL ${BRENVIK_DEPS_DIR}/libdeflate_${BRENVIK_LIBDEFLATE_VERSION}.orig.tar.gz)

if(NOT EXISTS ${BRENVIK_LIBDEFLATE_TARBALL})
  message(FATAL_ERROR "libdeflate's source ${BRENVIK_LIBDEFLATE_TARBALL} is missing: run scripts/setup (as root)")
endif()
file(SHA256 ${BRENVIK_LIBDEFLATE_TARBALL} brenvik_libdeflate_hash)
if(NOT brenvik_libdeflate_hash STREQUAL BRENVIK_LIBDEFLATE_SHA256)
  message(FATAL_ERROR "${BRENVIK_LIBDEFLATE_TARBALL} has SHA-256 ${brenvik_libdeflate_hash}, "
                      "not the pinned ${BRENVIK_LIBDEFLATE_SHA256}: remove it and run scripts/setup")
endif()

set(BRENVIK_LIBDEFLATE_PATCH ${CMAKE_CURRENT_LIST_DIR}/libdeflate-${BRENVIK_LIBDEFLATE_VERSION}-piece.patch)
file(SHA256 ${BRENVIK_LIBDEFLATE_PATCH} brenvik_patch_hash)
set(BRENVIK_LIBDEFLATE_DIR ${CMAKE_BINARY_DIR}/thirdparty/libdeflate-${BRENVIK_LIBDEFLATE_VERSION})
set(brenvik_libdeflate_stamp ${BRENVIK_LIBDEFLATE_DIR}/.brenvik-${brenvik_libdeflate_hash}-${brenvik_patch_hash})
if(NOT EXISTS ${brenvik_libdeflate_stamp})
  file(REMOVE_RECURSE ${BRENVIK_LIBDEFLATE_DIR})
  file(ARCHIVE_EXTRACT INPUT ${BRENVIK_LIBDEFLATE_TARBALL} DESTINATION ${CMAKE_BINARY_DIR}/thirdparty)
  find_program(BRENVIK_PATCH patch REQUIRED)
  execute_process(COMMAND ${BRENVIK_PATCH} -p1 --forward --quiet -i ${BRENVIK_LIBDEFLATE_PATCH}
                  WORKING_DIRECTORY ${BRENVIK_LIBDEFLATE_DIR} RESULT_VARIABLE brenvik_patch_rc)
  if(NOT brenvik_patch_rc EQUAL 0)
    message(FATAL_ERROR "cmake/libdeflate-${BRENVIK_LIBDEFLATE_VERSION}-piece.patch does not apply")
  endif()
  file(TOUCH ${brenvik_libdeflate_stamp})
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BRENVIK_LIBDEFLATE_TARBALL} ${BRENVIK_LIBDEFLATE_PATCH})

add_library(brenvik_libdeflate STATIC
  ${BRENVIK_LIBDEFLATE_DIR}/lib/deflate_compress.c
  ${BRENVIK_LIBDEFLATE_DIR}/lib/crc32.c
  ${BRENVIK_LIBDEFLATE_DIR}/lib/utils.c
  ${BRENVIK_LIBDEFLATE_DIR}/lib/x86/cpu_features.c
  ${BRENVIK_LIBDEFLATE_DIR}/lib/arm/cpu_features.c)
target_include_directories(brenvik_libdeflate SYSTEM PUBLIC ${BRENVIK_LIBDEFLATE_DIR})
# As libdeflate's own Makefile builds it; optimised in every build (a Debug build's -O0 would
# make the deflate the slowest part of every test), last on the line so that it wins.
set_target_properties(brenvik_libdeflate PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
target_compile_options(brenvik_libdeflate PRIVATE -O2 -fomit-frame-pointer -w)
target_compile_definitions(brenvik_libdeflate PRIVATE _ANSI_SOURCE)
