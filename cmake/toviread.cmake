# Shared build helpers.

set(TOVIREAD_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# toviread_library(NAME SOURCES ... LIBS ...): a static library of one subsystem.
function(toviread_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TOVIREAD_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# toviread_program(NAME SOURCES ... LIBS ...): a program in build/bin.
function(toviread_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TOVIREAD_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# toviread_test(NAME SOURCES ... LIBS ... [LABELS ...]): a GoogleTest program with the shared
# test main (a QApplication, temp folders, the path of build/bin and of the shared fixtures).
function(toviread_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TOVIREAD_WARNINGS})
  target_link_libraries(${name} PRIVATE tv_testsupport ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
    ENVIRONMENT "TOVIREAD_BIN=${CMAKE_BINARY_DIR}/bin;TOVIREAD_SOURCE=${PROJECT_SOURCE_DIR};TOVIREAD_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts")
endfunction()
