# Reproducible Windows builds: the same sources give the same DLL bytes, whichever folder they
# are built in and whenever (scripts/release --check-reproducible compares two builds).
#  - no source or build path in the objects: both folders map to fixed names (debug info,
#    __FILE__ in macros);
#  - GCC seeds the names it invents for each object with the object's path in the build tree,
#    which is the same in every build;
#  - static libraries without time stamps, owner ids or file modes (ar D);
#  - no link time stamp in the PE header.
# __DATE__ and __TIME__ follow SOURCE_DATE_EPOCH, which scripts/release sets from the commit.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
foreach(lang C CXX)
  string(APPEND CMAKE_${lang}_COMPILE_OBJECT " -frandom-seed=<OBJECT>")
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()
add_link_options(-Wl,--no-insert-timestamp)
