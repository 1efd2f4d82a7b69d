cmake_minimum_required(VERSION 3.16)
# Puts the web page together: the template with its style, its scripts and
# the module (whose WebAssembly is already inside it) written into it.
# Run as a script: -DSOURCE=src/web -DMODULE=bvqconfg.js -DOUTPUT=... -DVERSION=...

file(READ ${SOURCE}/page.html page)
file(READ ${SOURCE}/page.css css)
set(scripts "")
foreach(part screen keys audio files page)
  file(READ ${SOURCE}/${part}.js text)
  string(APPEND scripts "${text}\n")
endforeach()
file(READ ${MODULE} module)
# Nothing inside a script may end it early.
foreach(var scripts module)
  string(REPLACE "</script" "<\\/script" ${var} "${${var}}")
endforeach()
# Replaced one by one, so that no part's text is read as another's marker.
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(FIND "${page}" "@STYLE@" at)
string(SUBSTRING "${page}" 0 ${at} head)
math(EXPR at "${at} + 7")
string(SUBSTRING "${page}" ${at} -1 rest)
string(FIND "${rest}" "@SCRIPTS@" at2)
string(SUBSTRING "${rest}" 0 ${at2} middle)
math(EXPR at2 "${at2} + 9")
string(SUBSTRING "${rest}" ${at2} -1 tail)
file(WRITE ${OUTPUT} "${head}${css}${middle}${module}\n${scripts}${tail}")
