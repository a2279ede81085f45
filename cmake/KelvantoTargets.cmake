# Our own code builds with -Wall -Wextra; third-party sources built into the
# tree (the dialog backends) get no such flags. Warnings become errors only
# when asked (scripts/test and CI do): a user's compiler may know warnings
# ours does not, and a build for playing a demo must not fail on them.
option(KELVANTO_WERROR "Treat warnings in the project's own code as errors" OFF)
function(kelvanto_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12's optimiser reports impossible sizes inside libstdc++'s own
  # std::string concatenation (GCC bug 105329) and vector comparison at -O3;
  # these warnings say nothing about our code there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-stringop-overread)
  endif()
  if(KELVANTO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# kelvanto_library(NAME SOURCES ... [LIBS ...]) - a static library of ours.
function(kelvanto_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
  kelvanto_warnings(${name})
endfunction()

# kelvanto_test(NAME SOURCES ... [LIBS ...]) - one GoogleTest executable.
# Tests whose name ends in _gl_test need an OpenGL context; they are labelled
# "gl" so the test command can run them under a display (Xvfb or offscreen).
function(kelvanto_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  kelvanto_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(name MATCHES "_gl_test$")
    set_tests_properties(${name} PROPERTIES LABELS gl)
  else()
    set_tests_properties(${name} PROPERTIES LABELS unit)
  endif()
endfunction()
