# Builds each case's target (CASES: "target:header:outcome", outcome "fails"
# or "compiles") in BUILD_DIR and checks the outcome; a failure must be the
# header that cannot be found, not some other error.
foreach(entry IN LISTS CASES)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 target)
  list(GET parts 1 header)
  list(GET parts 2 outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(outcome STREQUAL "compiles")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${target}: \"${header}\" should compile:\n${output}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "${target}: \"${header}\" compiled, but it is a layer above")
  elseif(NOT output MATCHES "fatal error: ${header}: No such file or directory")
    message(FATAL_ERROR "${target}: failed for another reason than \"${header}\":\n${output}")
  else()
    message(STATUS "${target}: \"${header}\" not found, as expected")
  endif()
endforeach()
