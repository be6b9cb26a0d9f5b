# jexo_platform_library(NAME SOURCES ... LIBS ...)
#   A platform layer: a shared library in lib/jexo5, so process-wide state exists once.
function(jexo_platform_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# jexo_app_library(NAME SOURCES ... LIBS ...)
#   An application subsystem, linked into JEXO5. A shared library, so classes that register
#   themselves by name at load time are kept in JEXO5 and in every test that links it.
function(jexo_app_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# jexo_add_test(NAME SOURCES ... LIBS ... [XVFB [XVFB_SCREEN WxHxD] [SHARDS n]] [MAIN target] [SERIAL])
#   One GoogleTest executable per module. Test cases are discovered at test time so
#   CTest runs them in parallel. XVFB runs the whole executable on an X server of its own
#   (tests/support/xvfb-run.sh) as one test, on a screen of XVFB_SCREEN (default 1280x1024x24);
#   such tests run in parallel too. SHARDS n splits a long XVFB program into the tests NAME/0 ..
#   NAME/n-1, each running its share of the cases (GoogleTest's sharding) on a server of its own,
#   so that no test runs long. MAIN names the library providing
#   main() (default: jexo_testmain). Every test is labelled with its executable's name
#   (ctest -L osc_test runs all of the program's cases, every shard).
function(jexo_add_test name)
  cmake_parse_arguments(A "XVFB;SERIAL" "MAIN;TIMEOUT;XVFB_SCREEN;SHARDS" "SOURCES;LIBS" ${ARGN})
  # SERIAL: each case runs with nothing else beside it (tests that drive heavy child processes,
  # such as a web engine, miss their time limits on a machine loaded by the parallel run).
  if(NOT A_XVFB_SCREEN)
    set(A_XVFB_SCREEN 1280x1024x24)
  endif()
  if(NOT A_MAIN)
    set(A_MAIN jexo_testmain)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  # A sanitizer tree runs each program two to three times slower, and its stage runs while the
  # machine is loaded: the same margin over the program's own time there.
  if(JEXO_SANITIZE)
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 3")
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} ${A_MAIN} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${JEXO_TEST_OUTPUT_DIRECTORY})
  if(A_XVFB AND A_SHARDS GREATER 1)
    math(EXPR last "${A_SHARDS} - 1")
    foreach(k RANGE ${last})
      add_test(NAME ${name}/${k} COMMAND env GTEST_TOTAL_SHARDS=${A_SHARDS} GTEST_SHARD_INDEX=${k}
        sh ${CMAKE_SOURCE_DIR}/tests/support/xvfb-run.sh ${A_XVFB_SCREEN} $<TARGET_FILE:${name}>)
      set_tests_properties(${name}/${k} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "xvfb;${name}" RUN_SERIAL ${A_SERIAL})
    endforeach()
  elseif(A_XVFB)
    add_test(NAME ${name} COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/xvfb-run.sh ${A_XVFB_SCREEN}
      $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "xvfb;${name}" RUN_SERIAL ${A_SERIAL})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS ${name} RUN_SERIAL ${A_SERIAL})
  endif()
endfunction()
