# The web page (make web): the settings program, the form engine, the console
# layer and the software PC compiled to WebAssembly with the web host, and the
# page around them, as one HTML file with everything inside it.
# Included by CMakeLists.txt when emcmake configures the build.

file(GLOB WEB_CORE_SOURCES CONFIGURE_DEPENDS
  src/pc/*.cpp src/console/*.cpp src/form/*.cpp src/settings/*.cpp src/target/*.cpp
  src/where/*.cpp src/image/*.cpp src/platform/*.cpp src/host/*.cpp src/web/*.cpp)
# The browser's file calls in place of the system's.
list(FILTER WEB_CORE_SOURCES EXCLUDE REGEX "_(posix|win32|linux|portable)\\.cpp$")

add_executable(bvqconfg_module src/main_web.cpp ${WEB_CORE_SOURCES})
target_include_directories(bvqconfg_module PRIVATE src)
set_target_properties(bvqconfg_module PROPERTIES OUTPUT_NAME bvqconfg SUFFIX .js)
target_compile_options(bvqconfg_module PRIVATE -Os)
# Asyncify suspends the program wherever the PC waits, so the core stays as
# it is; its stack holds the frames of the deepest wait. One file: the
# WebAssembly goes inside the script, which the page then holds.
target_link_options(bvqconfg_module PRIVATE
  -Os -g0 -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sMODULARIZE -sEXPORT_NAME=createBvq
  -sSINGLE_FILE -sENVIRONMENT=web -sINITIAL_MEMORY=16777216 -sALLOW_MEMORY_GROWTH
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8
  -sEXPORTED_FUNCTIONS=_main,_web_glyph,_web_key_code_buffer,_web_key_value_buffer,_web_pc_key,_web_pasted_key,_web_lock_bits
  -sEXIT_RUNTIME=0 -sFILESYSTEM=0)

set(WEB_PAGE_PARTS
  src/web/page.html src/web/page.css src/web/screen.js src/web/keys.js src/web/audio.js
  src/web/files.js src/web/page.js)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bvqconfg.html
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/src/web
    -DMODULE=$<TARGET_FILE:bvqconfg_module> -DOUTPUT=${CMAKE_BINARY_DIR}/bvqconfg.html
    -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/web_page.cmake
  DEPENDS bvqconfg_module ${WEB_PAGE_PARTS} cmake/web_page.cmake VERBATIM)
add_custom_target(bvqconfg_page ALL DEPENDS ${CMAKE_BINARY_DIR}/bvqconfg.html)
