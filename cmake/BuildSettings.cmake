# The build settings: fixed when orlume is built, compiled into a generated
# header, and passed down from main as arguments. Nothing is read from the
# environment at run time.

set(ORLUME_HOME_DIR "$ENV{HOME}" CACHE STRING
    "Home folder holding the vault; notes are read from HOME/Obsidian/05 - Blog/")
set(ORLUME_OUTPUT_DIR "/tmp/orlume/" CACHE STRING
    "Folder the site is written into (keep the trailing slash: rsync sends its contents)")
set(ORLUME_PUSH_DESTINATION "blog@brisaune.example:/opt/blog-orlume" CACHE STRING
    "rsync destination of 'orlume push'")
set(ORLUME_SITE_URL "https://brisaune.example/" CACHE STRING "Public address of the site")
set(ORLUME_SITE_OWNER "Brisaune" CACHE STRING "Name shown in the page footer")
set(ORLUME_AUTHORIZATION_VALUE "orlume-linkscan" CACHE STRING
    "Value of the authorization header sent by 'orlume checkhealth'")
set(ORLUME_PROBE_TIMEOUT_S "30" CACHE STRING "Time limit of one link probe, in seconds")
set(ORLUME_SERVE_PORT "4127" CACHE STRING
    "Port of 'orlume serve' on 127.0.0.1 (the next free of the nine after it when taken; 0: any)")

# Turns a CMake string into the body of a C++ string literal.
function(orlume_cxx_literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Writes DIR/orlume/build_settings.hpp from the given values. The main build
# uses the cache variables above; the end-to-end tests build a second copy of
# the program with settings of their own.
function(orlume_write_settings dir)
  cmake_parse_arguments(ARG "" "HOME_DIR;OUTPUT_DIR;PUSH_DESTINATION;SITE_URL;SITE_OWNER;AUTHORIZATION_VALUE;PROBE_TIMEOUT_S;SERVE_PORT" "" ${ARGN})
  if(NOT DEFINED ARG_SERVE_PORT)
    set(ARG_SERVE_PORT "${ORLUME_SERVE_PORT}")
  endif()
  if(NOT ARG_SERVE_PORT MATCHES "^[0-9]+$" OR ARG_SERVE_PORT GREATER 65535)
    message(FATAL_ERROR "ORLUME_SERVE_PORT must be a port number from 0 to 65535, not '${ARG_SERVE_PORT}'")
  endif()
  if(NOT ARG_PROBE_TIMEOUT_S MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "ORLUME_PROBE_TIMEOUT_S must be a positive whole number of seconds, not '${ARG_PROBE_TIMEOUT_S}'")
  endif()
  # Sent as the value of a request header: printable ASCII, spaces and tabs
  # only, so that nothing can end the header early.
  if(ARG_AUTHORIZATION_VALUE MATCHES "[^ -~\t]")
    message(FATAL_ERROR "ORLUME_AUTHORIZATION_VALUE must be printable ASCII (a header value)")
  endif()
  # Both reach rsync as arguments of their own: one that begins with "-"
  # would be read as an option (--rsh=... runs a command).
  foreach(name OUTPUT_DIR PUSH_DESTINATION)
    if(ARG_${name} MATCHES "^-")
      message(FATAL_ERROR "ORLUME_${name} must not begin with '-', which rsync would read as an option: '${ARG_${name}}'")
    endif()
  endforeach()
  if(ARG_HOME_DIR STREQUAL "")
    message(FATAL_ERROR "ORLUME_HOME_DIR is empty (no HOME at configure time?): set it with -DORLUME_HOME_DIR=...")
  endif()
  string(REGEX REPLACE "/+$" "" home "${ARG_HOME_DIR}")
  set(blog_dir "${home}/Obsidian/05 - Blog/")
  set(images_dir "${blog_dir}images/")
  foreach(name blog_dir images_dir)
    orlume_cxx_literal(ORLUME_GEN_${name} "${${name}}")
  endforeach()
  foreach(name OUTPUT_DIR PUSH_DESTINATION SITE_URL SITE_OWNER AUTHORIZATION_VALUE)
    orlume_cxx_literal(ORLUME_GEN_${name} "${ARG_${name}}")
  endforeach()
  set(ORLUME_GEN_PROBE_TIMEOUT_S "${ARG_PROBE_TIMEOUT_S}")
  set(ORLUME_GEN_SERVE_PORT "${ARG_SERVE_PORT}")
  set(ORLUME_GEN_VERSION "${PROJECT_VERSION}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/build_settings.hpp.in ${dir}/orlume/build_settings.hpp @ONLY)
endfunction()

orlume_write_settings(${CMAKE_BINARY_DIR}/generated
  HOME_DIR "${ORLUME_HOME_DIR}"
  OUTPUT_DIR "${ORLUME_OUTPUT_DIR}"
  PUSH_DESTINATION "${ORLUME_PUSH_DESTINATION}"
  SITE_URL "${ORLUME_SITE_URL}"
  SITE_OWNER "${ORLUME_SITE_OWNER}"
  AUTHORIZATION_VALUE "${ORLUME_AUTHORIZATION_VALUE}"
  PROBE_TIMEOUT_S "${ORLUME_PROBE_TIMEOUT_S}"
  SERVE_PORT "${ORLUME_SERVE_PORT}")
