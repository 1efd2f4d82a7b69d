# The Windows build's package (make package-windows): one zip that holds
# bvqconfg.exe, its Windows README, the manual as text and the copyright, in a
# folder of the zip's own name. Included by CMakeLists.txt for WIN32 builds.
# The build itself needs none of these; the package says which is missing.
find_program(BVQ_GROFF groff)
find_program(BVQ_ZIP zip)
if(NOT CMAKE_OBJDUMP)
  find_program(CMAKE_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump)
endif()
set(BVQ_WINDOWS_ZIP_NAME bvqconfg-${PROJECT_VERSION}-windows-x86_64)
# dir: where the zip goes.
function(bvq_windows_zip_command out dir)
  set(${out}
    ${CMAKE_COMMAND}
    -DEXE=$<TARGET_FILE:bvqconfg>
    -DSOURCE=${CMAKE_SOURCE_DIR}
    -DNAME=${BVQ_WINDOWS_ZIP_NAME}
    -DOUT=${dir}
    -DGROFF=${BVQ_GROFF}
    -DOBJDUMP=${CMAKE_OBJDUMP}
    -DZIP=${BVQ_ZIP}
    -DSTRIP=${CMAKE_STRIP}
    -P ${CMAKE_SOURCE_DIR}/cmake/windows_zip.cmake
    PARENT_SCOPE)
endfunction()

if(BVQ_GROFF AND BVQ_ZIP AND CMAKE_OBJDUMP)
  bvq_windows_zip_command(pack ${CMAKE_BINARY_DIR})
else()
  set(pack ${CMAKE_COMMAND} -E echo "package-windows needs groff, zip and objdump (scripts/deps.sh package-windows)"
      COMMAND ${CMAKE_COMMAND} -E false)
endif()
add_custom_target(package_windows COMMAND ${pack} DEPENDS bvqconfg
  COMMENT "Packing ${BVQ_WINDOWS_ZIP_NAME}.zip" VERBATIM)

if(BVQ_TESTS AND BVQ_GROFF AND BVQ_ZIP AND CMAKE_OBJDUMP)
  # The zip packs in a folder of its own: the exe needs only system DLLs,
  # the manual renders, and the zip holds what it should.
  bvq_windows_zip_command(pack_test ${CMAKE_BINARY_DIR}/package-test)
  add_test(NAME windows_package COMMAND ${pack_test})
  set_tests_properties(windows_package PROPERTIES FIXTURES_SETUP windows_zip)
  # Its texts as Notepad reads them, the README the Windows text.
  add_test(NAME windows_package_texts COMMAND ${CMAKE_COMMAND}
    -DZIPFILE=${CMAKE_BINARY_DIR}/package-test/${BVQ_WINDOWS_ZIP_NAME}.zip
    -DNAME=${BVQ_WINDOWS_ZIP_NAME} -DSOURCE=${CMAKE_SOURCE_DIR}
    -DOUT=${CMAKE_BINARY_DIR}/package-test
    -P ${CMAKE_SOURCE_DIR}/cmake/windows_zip_texts.cmake)
  set_tests_properties(windows_package_texts PROPERTIES FIXTURES_REQUIRED windows_zip)
endif()
