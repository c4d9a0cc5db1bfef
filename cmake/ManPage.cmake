# Writes the manual page vstudio.1 from the program's own help texts, so the
# page cannot drift from them.
#   cmake -DVSTUDIO=path/to/vstudio -DOUT=vstudio.1 -DVERSION=x.y.z -P ManPage.cmake

function(roff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  # A line may not start with a control character of roff.
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(help_of out)
  execute_process(COMMAND ${VSTUDIO} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vstudio ${ARGN} --help failed (${rc})")
  endif()
  roff_escape("${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(overview)
string(REGEX MATCH "Commands:\n(([ ]+[a-z]+[^\n]*\n)+)" commands "${overview}")
string(REGEX MATCHALL "\n  [a-z]+" names "\n${CMAKE_MATCH_1}")

set(page ".TH VSTUDIO 1 \"\" \"vstudio ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nvstudio \\- headless runtime of the virtual-studio viewer\n")
string(APPEND page ".SH SYNOPSIS\n.B vstudio\n.I COMMAND\n[options]\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${overview}.fi\n")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  help_of(text ${name})
  string(APPEND page ".SH \"VSTUDIO ${name}\"\n.nf\n${text}.fi\n")
endforeach()
string(APPEND page ".SH \"SEE ALSO\"\nThe host protocol: share/doc/vstudio/protocol.md of the install prefix (/usr for the Debian package).\n")
file(WRITE ${OUT} "${page}")
