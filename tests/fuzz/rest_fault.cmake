# Writes COPY: lifomenu's source SOURCE with the guard of its unread rest
# broken, so that once output has failed it gives back what it would have
# given without the failure.  A source without that guard is an error: the
# test that runs the copy would prove nothing.
file(READ ${SOURCE} text)
set(guard "out.failed() ? out.taken() : offset()")
string(FIND "${text}" "${guard}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} has no \"${guard}\" to break")
endif()
string(REPLACE "${guard}" "offset()" text "${text}")
file(WRITE ${COPY} "${text}")
