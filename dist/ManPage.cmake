# Makes a manual page from a program's --help and --version with help2man, then gives the
# headings that help2man writes in English their Czech names, as the rest of the page is Czech.
# help2man runs in a UTF-8 locale (else it turns every Czech letter into '?'); the one-line
# description goes in afterwards, as help2man would encode a non-ASCII argument twice.
# Arguments: HELP2MAN, PROGRAM, NAME (the one-line description), PAGE (the output file).
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          ${HELP2MAN} --locale=C.UTF-8 --no-info --no-discard-stderr --section=1
          --name=DAVKOVNA_NAME_PLACEHOLDER ${PROGRAM}
  OUTPUT_VARIABLE page
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man ${PROGRAM} failed (${status})")
endif()
foreach(heading "NAME;JMÉNO" "SYNOPSIS;POUŽITÍ" "DESCRIPTION;POPIS" "OPTIONS;VOLBY"
                "SEE ALSO;VIZ TAKÉ" "AUTHOR;AUTOR")
  list(GET heading 0 english)
  list(GET heading 1 czech)
  string(REPLACE ".SH ${english}\n" ".SH ${czech}\n" page "${page}")
  string(REPLACE ".SH \"${english}\"\n" ".SH \"${czech}\"\n" page "${page}")
endforeach()
string(REPLACE "DAVKOVNA_NAME_PLACEHOLDER" "${NAME}" page "${page}")
string(REPLACE "\"User Commands\"" "\"Uživatelské příkazy\"" page "${page}")
# man reads a page under cs/ in the legacy Czech encoding unless the page says it is UTF-8.
file(WRITE ${PAGE} "'\\\" -*- coding: UTF-8 -*-\n${page}")
