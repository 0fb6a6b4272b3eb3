# Sources are picked up by folder and suffix, so adding a file needs no edit here:
#   *_win.cpp     Win32 code, only in the DLL build
#   *_native.cpp  the native stand-ins of platform seams, only in the native build
#   other *.cpp   portable core, built both ways
file(GLOB_RECURSE BRENVIK_ALL_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
set(BRENVIK_CORE_SRC ${BRENVIK_ALL_SRC})
list(FILTER BRENVIK_CORE_SRC EXCLUDE REGEX "_(win|native)\\.cpp$")
set(BRENVIK_WIN_SRC ${BRENVIK_ALL_SRC})
list(FILTER BRENVIK_WIN_SRC INCLUDE REGEX "_win\\.cpp$")
# The export table lives in the DLL itself, not in the library that tests link.
list(FILTER BRENVIK_WIN_SRC EXCLUDE REGEX "/src/plugin/exports_win\\.cpp$")
set(BRENVIK_NATIVE_SRC ${BRENVIK_ALL_SRC})
list(FILTER BRENVIK_NATIVE_SRC INCLUDE REGEX "_native\\.cpp$")

set(BRENVIK_WARNINGS -Wall -Wextra)
