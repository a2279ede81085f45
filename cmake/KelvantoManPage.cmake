# Writes a gzipped manual page from a program's --help text.
#
#   cmake -DPROGRAM=exe -DARGS="sub;--help" -DNAME=kelvanto-sub -DSECTION=1
#         -DSUMMARY="one line" -DVERSION=x.y.z -DOUTPUT=dir/kelvanto-sub.1 -P KelvantoManPage.cmake
#
# The help text is the page's description, kept as written (no fill), so the
# page and --help never disagree. OUTPUT.gz is what is installed.
execute_process(COMMAND ${PROGRAM} ${ARGS} OUTPUT_VARIABLE help ERROR_VARIABLE help_error RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} ${ARGS} gave no help text (${result}): ${help_error}")
endif()
# roff: a backslash is written \e; a line starting with . or ' would be a
# request, so it gets the zero-width \& in front.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REPLACE "-" "\\-" name_escaped "${NAME}")
string(TOUPPER "${NAME}" title)
file(WRITE "${OUTPUT}"
".TH ${title} ${SECTION} \"\" \"kelvanto ${VERSION}\" \"Kelvanto\"
.SH NAME
${name_escaped} \\- ${SUMMARY}
.SH DESCRIPTION
The text below is the program's own --help output.
.PP
.nf
${help}.fi
.SH SEE ALSO
.BR kelvanto (1),
.BR kelvanto-player (1)
")
execute_process(COMMAND gzip -9nf "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip ${OUTPUT} failed")
endif()
