# bvqconfg.exe's resources: version information from the project's version
# and the manifest, compiled by the toolchain's windres. Included by
# CMakeLists.txt for WIN32 builds, after the bvqconfg target.
enable_language(RC)

# Four numbers, as Windows keeps a version: 1.0 is 1.0.0.0.
set(BVQ_VERSION_PARTS ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
foreach(part PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND BVQ_VERSION_PARTS 0)
  else()
    list(APPEND BVQ_VERSION_PARTS ${PROJECT_VERSION_${part}})
  endif()
endforeach()
string(REPLACE ";" "." BVQ_VERSION_QUAD "${BVQ_VERSION_PARTS}")
string(REPLACE ";" "," BVQ_VERSION_COMMAS "${BVQ_VERSION_PARTS}")

set(BVQ_MANIFEST ${CMAKE_BINARY_DIR}/bvqconfg.exe.manifest)
configure_file(${CMAKE_SOURCE_DIR}/src/main_win32.manifest.in ${BVQ_MANIFEST} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/src/main_win32.rc.in ${CMAKE_BINARY_DIR}/main_win32.rc @ONLY)
target_sources(bvqconfg PRIVATE ${CMAKE_BINARY_DIR}/main_win32.rc)
# windres does not see that the manifest it takes in has changed.
set_source_files_properties(${CMAKE_BINARY_DIR}/main_win32.rc PROPERTIES OBJECT_DEPENDS
                            ${BVQ_MANIFEST})
