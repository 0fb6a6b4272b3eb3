# Sources are picked up by layer folder (its rooms included) and suffix, so adding a file needs no edit here:
#   *_win.cpp     Win32 code, only in the DLL build
#   *_native.cpp  the native stand-ins of platform seams, only in the native build
#   other *.cpp   portable core, built both ways
# Layers include only downward; each becomes one static library that links only the layers
# below it, so an upward call fails the link (and scripts/check-layers fails an upward include).
set(BRENVIK_LAYERS common win fit cloud import config package plugin)
set(BRENVIK_LAYER_DEPS_common "")
set(BRENVIK_LAYER_DEPS_win common)
set(BRENVIK_LAYER_DEPS_fit common)
set(BRENVIK_LAYER_DEPS_cloud win)
set(BRENVIK_LAYER_DEPS_import cloud fit)
set(BRENVIK_LAYER_DEPS_config cloud)
set(BRENVIK_LAYER_DEPS_package win)
set(BRENVIK_LAYER_DEPS_plugin import config package)

# Fills BRENVIK_<layer>_CORE, _WIN and _NATIVE for every layer.
foreach(layer ${BRENVIK_LAYERS})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp)
  set(core ${all})
  list(FILTER core EXCLUDE REGEX "_(win|native)\\.cpp$")
  set(win ${all})
  list(FILTER win INCLUDE REGEX "_win\\.cpp$")
  # The export table lives in the DLL itself, not in the library that tests link.
  list(FILTER win EXCLUDE REGEX "/src/plugin/exports_win\\.cpp$")
  set(native ${all})
  list(FILTER native INCLUDE REGEX "_native\\.cpp$")
  set(BRENVIK_${layer}_CORE ${core})
  set(BRENVIK_${layer}_WIN ${win})
  set(BRENVIK_${layer}_NATIVE ${native})
endforeach()

# brenvik_<layer> for each layer with sources of this build (`kind`: WIN or NATIVE), each linking
# the libraries of the layers below; brenvik_all names the top for tests and tools. A layer
# without sources here is an interface library, so the chain stays unbroken.
function(brenvik_add_layers kind)
  cmake_parse_arguments(ARG "" "" "OPTIONS;LINK" ${ARGN})
  foreach(layer ${BRENVIK_LAYERS})
    set(src ${BRENVIK_${layer}_CORE} ${BRENVIK_${layer}_${kind}})
    set(deps "")
    foreach(d ${BRENVIK_LAYER_DEPS_${layer}})
      list(APPEND deps brenvik_${d})
    endforeach()
    if(src)
      add_library(brenvik_${layer} STATIC ${src})
      target_compile_options(brenvik_${layer} PRIVATE ${BRENVIK_WARNINGS} ${ARG_OPTIONS})
      target_link_libraries(brenvik_${layer} PUBLIC ${deps})
    else()
      add_library(brenvik_${layer} INTERFACE)
      target_link_libraries(brenvik_${layer} INTERFACE ${deps})
    endif()
  endforeach()
  # The client credentials the plug-in sends to the service come from the build.
  target_compile_definitions(brenvik_import PRIVATE "BRENVIK_CLIENT_ID=\"${BRENVIK_CLIENT_ID}\""
                             "BRENVIK_CLIENT_SECRET=\"${BRENVIK_CLIENT_SECRET}\"")
  target_compile_definitions(brenvik_cloud PUBLIC "BRENVIK_CONFIRM_URL=\"${BRENVIK_CONFIRM_URL}\"")
  # common is the root of every chain: the include root and the third-party libraries hang on it.
  target_include_directories(brenvik_common PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(brenvik_common PUBLIC ${ARG_LINK})
  add_library(brenvik_all INTERFACE)
  target_link_libraries(brenvik_all INTERFACE brenvik_plugin)
endfunction()
