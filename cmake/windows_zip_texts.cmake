# Checks the texts of a Windows zip that windows_zip.cmake packed, run as a
# script by the package test:
#   cmake -DZIPFILE=... -DNAME=... -DSOURCE=... -DOUT=... -P windows_zip_texts.cmake
# Each text opens with the UTF-8 byte order mark and ends its lines with CR LF
# only; README.txt is docs/windows-readme.txt, not the project's README.

cmake_minimum_required(VERSION 3.16)

set(unpacked ${OUT}/unpacked)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIPFILE} WORKING_DIRECTORY ${unpacked}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not unpack ${ZIPFILE}")
endif()

foreach(text README.txt bvqconfg.txt COPYRIGHT.txt)
  set(path ${unpacked}/${NAME}/${text})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${text} is not in the zip")
  endif()
  file(READ ${path} head LIMIT 3 HEX)
  if(NOT head STREQUAL "efbbbf")
    message(FATAL_ERROR "${text} does not open with the UTF-8 byte order mark (${head})")
  endif()
  # Every LF after a CR, and every CR before an LF. As bytes: file(READ) as
  # text drops the CRs. " 0d 0a " and " 0a " stand for whole bytes.
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "(..)" " \\1 " bytes "${hex}")
  string(REPLACE " 0d  0a " "" rest "${bytes}")
  string(FIND "${rest}" " 0a " bare_lf)
  string(FIND "${rest}" " 0d " bare_cr)
  if(NOT bare_lf EQUAL -1 OR NOT bare_cr EQUAL -1)
    message(FATAL_ERROR "${text} has a line end that is not CR LF")
  endif()
endforeach()

# The zip's README is the Windows text, line for line (read as text, without
# its CRs).
file(READ ${unpacked}/${NAME}/README.txt readme)
string(ASCII 239 187 191 BOM)
file(READ ${SOURCE}/docs/windows-readme.txt expected)
if(NOT readme STREQUAL "${BOM}${expected}")
  message(FATAL_ERROR "README.txt in the zip is not docs/windows-readme.txt")
endif()
message(STATUS "${NAME}.zip: its texts in UTF-8 with the byte order mark and CR LF")
