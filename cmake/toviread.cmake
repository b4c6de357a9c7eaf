# Shared build helpers.

include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

set(TOVIREAD_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Stops the configuration when a helper below was given an argument it does not know.
macro(toviread_reject_unparsed name)
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${name}: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
endmacro()

# toviread_library(NAME SOURCES ... [PUBLIC ...] [PRIVATE ...]): a static library of one
# subsystem. PUBLIC names what its headers need, which its users get too; PRIVATE what only its
# sources need. Users include its headers by their path from the project root; its sources may
# also name their neighbours in the library's own folder.
function(toviread_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  toviread_reject_unparsed(${name})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name}
    PUBLIC ${PROJECT_SOURCE_DIR}
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TOVIREAD_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  toviread_own_headers(${name} ${ARG_SOURCES})
endfunction()

# toviread_program(NAME SOURCES ... LIBS ...): a program in build/bin.
function(toviread_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  toviread_reject_unparsed(${name})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TOVIREAD_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  toviread_check_includes(${name})
endfunction()

# toviread_test(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT S] [SERIAL]
#               [DESKTOP WxH [WINDOW_MANAGER wm]]): a GoogleTest program with the shared test
# main (a QApplication) and tv_testsupport, which knows the build and source folders. SERIAL
# tests run alone (they drive the one shared display from outside).
function(toviread_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT;DESKTOP;WINDOW_MANAGER" "SOURCES;LIBS;LABELS" ${ARGN})
  toviread_reject_unparsed(${name})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TOVIREAD_WARNINGS})
  target_link_libraries(${name} PRIVATE tv_testsupport ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  toviread_check_includes(${name})
  # DESKTOP WIDTHxHEIGHT [WINDOW_MANAGER wm]: the program runs (and lists its tests) on a
  # virtual desktop of its own of that size, with its own sound server.
  if(ARG_DESKTOP)
    if(NOT ARG_WINDOW_MANAGER)
      set(ARG_WINDOW_MANAGER -)
    endif()
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
      "${PROJECT_SOURCE_DIR}/scripts/on_desktop.sh;${ARG_DESKTOP};${ARG_WINDOW_MANAGER}")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Without labels the LABELS property is left out: an empty value would swallow the next
  # property's name.
  set(serial)
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}" ${serial})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${serial})
  endif()
endfunction()

# toviread_fuzz_target(NAME SOURCES ... LIBS ...): a libFuzzer target with AddressSanitizer.
# Only clang has libFuzzer; with another compiler nothing is defined. See docs/design.md for
# the fuzz build folder and scripts/fuzz.sh for the runs.
function(toviread_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  toviread_reject_unparsed(${name})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES Clang)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
