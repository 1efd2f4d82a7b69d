# Packs the Windows zip (see windows_package.cmake), run as a script:
#   cmake -DEXE=... -DSOURCE=... -DNAME=... -DOUT=... -DGROFF=... -DOBJDUMP=... -DZIP=...
#         [-DSTRIP=...]
#         -P windows_zip.cmake
# The texts get CR LF line ends and a byte order mark, so that every Notepad
# shows them.

cmake_minimum_required(VERSION 3.16)

# The DLLs every Windows has; the program must need no other.
set(SYSTEM_DLLS advapi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll winmm.dll)
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE imports RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${EXE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" dll_lines "${imports}")
foreach(line ${dll_lines})
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST SYSTEM_DLLS)
    message(FATAL_ERROR "bvqconfg.exe needs ${dll}, which not every Windows has")
  endif()
endforeach()

set(stage ${OUT}/${NAME})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
file(COPY ${EXE} DESTINATION ${stage})
# Users need no debugging information.
if(STRIP)
  execute_process(COMMAND ${STRIP} --strip-debug ${stage}/bvqconfg.exe RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${STRIP} could not strip bvqconfg.exe")
  endif()
endif()

# text: what to write, as LF lines; dest: the file in the zip. With a
# byte order mark, so that every Notepad reads the UTF-8 as UTF-8.
string(ASCII 239 187 191 BOM)
function(write_crlf text dest)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${dest} "${BOM}${text}")
endfunction()

# A text of its own for Windows users, not the project's README.
file(READ ${SOURCE}/docs/windows-readme.txt readme)
write_crlf("${readme}" ${stage}/README.txt)
# The licence as it stands in the sources; the Debian package has it in its own format.
file(READ ${SOURCE}/LICENSE copyright)
write_crlf("${copyright}" ${stage}/COPYRIGHT.txt)

# The manual page as plain UTF-8 text (the glyphs it names need it): no overstriking, no escape sequences, no hyphenation.
execute_process(
  COMMAND ${GROFF} -man -Tutf8 -P-c -P-b -P-u -rHY=0 ${SOURCE}/docs/bvqconfg.1
  OUTPUT_VARIABLE manual RESULT_VARIABLE failed ERROR_VARIABLE warnings)
if(failed OR warnings)
  message(FATAL_ERROR "groff could not render the manual page: ${warnings}")
endif()
write_crlf("${manual}" ${stage}/bvqconfg.txt)

# Every entry with one time and no extra fields (which would carry the
# times of this machine's copies): the same build gives the same zip.
set(files ${NAME}/bvqconfg.exe ${NAME}/README.txt ${NAME}/bvqconfg.txt ${NAME}/COPYRIGHT.txt)
set(ENV{TZ} UTC)
execute_process(COMMAND touch -d "2026-12-01 00:00:00" ${files} WORKING_DIRECTORY ${OUT}
                RESULT_VARIABLE failed)
file(REMOVE ${OUT}/${NAME}.zip)
if(NOT failed)
  execute_process(COMMAND ${ZIP} -X -D -q ${OUT}/${NAME}.zip ${files}
                  WORKING_DIRECTORY ${OUT} RESULT_VARIABLE failed)
endif()
if(failed)
  message(FATAL_ERROR "could not write ${OUT}/${NAME}.zip")
endif()

# Read back: the zip holds these files and nothing else.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${OUT}/${NAME}.zip OUTPUT_VARIABLE listed
                RESULT_VARIABLE failed)
string(REGEX REPLACE "[\r\n]+$" "" listed "${listed}")
string(REGEX REPLACE "[\r\n]+" ";" listed "${listed}")
list(SORT listed)
set(expected ${files})
list(SORT expected)
if(failed OR NOT listed STREQUAL expected)
  message(FATAL_ERROR "${NAME}.zip holds [${listed}], not [${expected}]")
endif()
message(STATUS "${OUT}/${NAME}.zip")
