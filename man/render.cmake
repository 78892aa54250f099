# One page, or a document, as installed: cmake -DFORMAT=gz|html|txt
# -DTOOL=program -DIN=page -DOUT=file -P render.cmake; render_command() of
# cmake/pages.cmake runs it as a build step.
if(FORMAT STREQUAL "gz")
  set(command ${TOOL} -9nc ${IN})
elseif(FORMAT STREQUAL "html")
  # Links to the other pages go to their files beside this one, as does
  # the stylesheet.
  set(command ${TOOL} -T html -O man=%N.html,style=page.css ${IN})
elseif(FORMAT STREQUAL "txt")
  # Plain characters, without the overstrikes that make bold and underline.
  set(command ${TOOL} -T ascii -P-cbou -mandoc ${IN})
else()
  message(FATAL_ERROR "render.cmake: no format ${FORMAT}")
endif()
execute_process(COMMAND ${command} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${command}: ${status}")
endif()
# Notepad before Windows 10 1809 shows LF-only text as one line.
if(FORMAT STREQUAL "txt")
  file(READ ${OUT} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUT} "${text}")
endif()
