# 32-bit Windows build: the plug-in DLL, the host stand-in and the tests run under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/reproducible.cmake)

# Header-only libraries come from the Debian packages, but /usr/include itself must never
# reach the MinGW include path: link just the needed folders into a private one.
set(BRENVIK_THIRDPARTY_INC ${CMAKE_BINARY_DIR}/thirdparty/include)
file(MAKE_DIRECTORY ${BRENVIK_THIRDPARTY_INC})
foreach(dir nlohmann boost)
  if(NOT EXISTS ${BRENVIK_THIRDPARTY_INC}/${dir} AND EXISTS /usr/include/${dir})
    file(CREATE_LINK /usr/include/${dir} ${BRENVIK_THIRDPARTY_INC}/${dir} SYMBOLIC)
  endif()
endforeach()

enable_language(RC)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
# Self-contained: C/C++ runtime, winpthread and libdeflate are linked statically.
add_link_options(-static -static-libgcc -static-libstdc++)

set(BRENVIK_SYSTEM_LIBS wininet user32 gdi32 comctl32 shell32 ole32 oleaut32 advapi32
    bcrypt crypt32 secur32 ws2_32 mswsock)

# One static library per layer: each holds its portable code and the Win32 code of its platform
# seams (text, clock, locale), and links only the layers below it.
# The package's deflater, built from its pinned source (libdeflate.cmake); zlib is not in the DLL.
include(${CMAKE_CURRENT_LIST_DIR}/libdeflate.cmake)
brenvik_add_layers(WIN LINK brenvik_libdeflate ${BRENVIK_SYSTEM_LIBS})
target_include_directories(brenvik_common SYSTEM PUBLIC ${BRENVIK_THIRDPARTY_INC})

configure_file(${CMAKE_SOURCE_DIR}/src/plugin/version.h.in ${CMAKE_BINARY_DIR}/generated/version.h @ONLY)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/device.bmp
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/make_bitmap.py ${CMAKE_BINARY_DIR}/generated/device.bmp
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/make_bitmap.py)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/plugin/brenvik.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/generated/device.bmp)
add_library(brenvik SHARED
  ${CMAKE_SOURCE_DIR}/src/plugin/exports_win.cpp
  ${CMAKE_SOURCE_DIR}/src/plugin/brenvik.def
  ${CMAKE_SOURCE_DIR}/src/plugin/brenvik.rc
  ${CMAKE_BINARY_DIR}/generated/device.bmp)
set_target_properties(brenvik PROPERTIES PREFIX "" OUTPUT_NAME brenvik
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(brenvik PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_compile_options(brenvik PRIVATE ${BRENVIK_WARNINGS})
# --kill-at: stdcall names without @n, as the .def lists them.
target_link_options(brenvik PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup)
target_link_libraries(brenvik PRIVATE brenvik_all)

# Tools and Wine tests bring their own CMakeLists.txt.
foreach(dir tools/plugin-host tools/cert-trust tools/file-holder tests/wine)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()
