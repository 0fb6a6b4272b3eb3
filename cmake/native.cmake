# Native build: the portable core with its unit tests, and the Linux tools.
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
# The package's deflater, from its pinned source; zlib stays for the tests' inflate and reference.
include(${CMAKE_CURRENT_LIST_DIR}/libdeflate.cmake)

# Fuzz build (clang, the fuzz preset): only the portable core and the libFuzzer targets of
# tests/fuzz, each registered with ctest as a short run from an empty corpus.
option(BRENVIK_FUZZ "Build the libFuzzer targets instead of the unit tests and tools" OFF)

# The libFuzzer targets of tests/fuzz, each registered with ctest as a short run (fuzz.NAME) from
# an empty corpus; FLAGS are the targets' compile and link options besides -fsanitize=fuzzer.
function(brenvik_add_fuzz_targets)
  set(flags ${ARGN})
  set(BRENVIK_FUZZ_SECONDS 3 CACHE STRING "Seconds of each fuzz target's ctest run")
  file(GLOB BRENVIK_FUZZ_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
  foreach(src ${BRENVIK_FUZZ_SRC})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE ${BRENVIK_WARNINGS} ${flags} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE ${flags} -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE brenvik_all)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
    # A fresh corpus each run, so that a run starts from nothing as a new checkout would.
    set(corpus ${CMAKE_BINARY_DIR}/corpus/${name})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/artifacts)
    add_test(NAME fuzz.${name}
             COMMAND sh -c "rm -rf '${corpus}' && mkdir -p '${corpus}' && exec \"$0\" -max_total_time=${BRENVIK_FUZZ_SECONDS} -rss_limit_mb=1024 -artifact_prefix='${CMAKE_BINARY_DIR}/artifacts/${name}-' '${corpus}'"
                     $<TARGET_FILE:${name}>)
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
  endforeach()
endfunction()

# Fuzz build (clang, the fuzz preset): only the portable core and the fuzz targets, optimised, as
# long fuzzing lives on executions per second; the sanitizers still see every fault.
if(BRENVIK_FUZZ)
  set(BRENVIK_FUZZ_FLAGS -O2 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  brenvik_add_layers(NATIVE OPTIONS ${BRENVIK_FUZZ_FLAGS} -fsanitize=fuzzer-no-link
                     LINK brenvik_libdeflate ZLIB::ZLIB OpenSSL::Crypto nlohmann_json::nlohmann_json)
  brenvik_add_fuzz_targets(${BRENVIK_FUZZ_FLAGS})
  return()
endif()

find_package(GTest REQUIRED)

if(BRENVIK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizer build with clang also builds the fuzz targets, over the same objects (their
# coverage hooks cost the unit tests little): scripts/test's short fuzz runs need no second build
# of the core. The fuzz preset's optimised build stays for long runs (scripts/fuzz --long).
set(BRENVIK_FUZZ_HERE OFF)
if(BRENVIK_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(BRENVIK_FUZZ_HERE ON)
endif()
if(BRENVIK_FUZZ_HERE)
  brenvik_add_layers(NATIVE OPTIONS -fsanitize=fuzzer-no-link
                     LINK brenvik_libdeflate ZLIB::ZLIB OpenSSL::Crypto nlohmann_json::nlohmann_json)
else()
  brenvik_add_layers(NATIVE LINK brenvik_libdeflate ZLIB::ZLIB OpenSSL::Crypto nlohmann_json::nlohmann_json)
endif()

file(GLOB BRENVIK_UNIT_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(unit_tests ${BRENVIK_UNIT_SRC})
target_compile_options(unit_tests PRIVATE ${BRENVIK_WARNINGS})
target_link_libraries(unit_tests PRIVATE brenvik_all GTest::gtest GTest::gtest_main)
include(GoogleTest)
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60)

# The FIT files built from summaries, written for the FIT SDK's reader (see flow-sim's FIT test).
add_executable(fit-writer-samples ${CMAKE_SOURCE_DIR}/tests/fit_samples/write_samples.cpp)
target_compile_options(fit-writer-samples PRIVATE ${BRENVIK_WARNINGS})
target_link_libraries(fit-writer-samples PRIVATE brenvik_all)

if(BRENVIK_FUZZ_HERE)
  brenvik_add_fuzz_targets()
endif()

# Linux tools (each folder brings its own CMakeLists.txt when it has native parts).
foreach(tool flow-sim)
  if(EXISTS ${CMAKE_SOURCE_DIR}/tools/${tool}/CMakeLists.txt)
    add_subdirectory(tools/${tool})
  endif()
endforeach()
