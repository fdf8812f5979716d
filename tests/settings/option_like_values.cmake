# A build setting that rsync would read as an option is refused when the
# build is configured. Run as: cmake -DSOURCE=dir -DSCRATCH=dir -P option_like_values.cmake
foreach(setting "ORLUME_OUTPUT_DIR=--rsh=touch pwned" "ORLUME_PUSH_DESTINATION=-e sh")
  string(REGEX MATCH "^[A-Z_]+" name "${setting}")
  file(REMOVE_RECURSE "${SCRATCH}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${SCRATCH}" "-D${setting}" -DORLUME_BUILD_TESTS=OFF
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status EQUAL 0)
    message(FATAL_ERROR "${name} beginning with '-' was accepted")
  endif()
  string(REGEX REPLACE "[ \n]+" " " err "${err}") # CMake wraps its messages
  if(NOT err MATCHES "${name} must not begin with '-', which rsync would read as an option")
    message(FATAL_ERROR "${name} refused without its reason:\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
