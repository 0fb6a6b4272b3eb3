# Native build: the portable core with its unit tests, and the Linux tools.
find_package(GTest REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)

if(BRENVIK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

add_library(brenvik_core STATIC ${BRENVIK_CORE_SRC} ${BRENVIK_NATIVE_SRC})
target_include_directories(brenvik_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(brenvik_core PRIVATE ${BRENVIK_WARNINGS})
target_link_libraries(brenvik_core PUBLIC ZLIB::ZLIB OpenSSL::Crypto nlohmann_json::nlohmann_json)

file(GLOB BRENVIK_UNIT_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(unit_tests ${BRENVIK_UNIT_SRC})
target_compile_options(unit_tests PRIVATE ${BRENVIK_WARNINGS})
target_link_libraries(unit_tests PRIVATE brenvik_core GTest::gtest GTest::gtest_main)
include(GoogleTest)
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60)

# Linux tools (each folder brings its own CMakeLists.txt when it has native parts).
foreach(tool flow-sim)
  if(EXISTS ${CMAKE_SOURCE_DIR}/tools/${tool}/CMakeLists.txt)
    add_subdirectory(tools/${tool})
  endif()
endforeach()
