# Test helpers shared by every folder under tests/.
include(CTest)
find_package(GTest REQUIRED)
include(GoogleTest)

# tesmel_test_suite(NAME LIBS lib... [PROPERTIES prop value...]): one GoogleTest executable
# from every *_test.cpp in the calling folder, each test registered with CTest (with the
# extra CTest properties, if any).
function(tesmel_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tesmel_test_support GTest::gmock GTest::gtest_main)
  # GoogleTest's headers dominate the compile time of every test file.
  target_precompile_headers(${name} PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    # Two properties, not one list: the discovery script splits lists into separate words.
    PROPERTIES ENVIRONMENT "TESMEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    ENVIRONMENT_MODIFICATION "TESMEL_BUILD_DIR=set:${PROJECT_BINARY_DIR}"
    ${ARG_PROPERTIES})
endfunction()

# tesmel_fuzz_target(NAME SOURCE LIBS lib...): a fuzz entry point LLVMFuzzerTestOneInput.
# Every build gets NAME-replay, which runs the committed corpus in tests/fuzz/corpus/NAME
# as a CTest test; with TESMEL_FUZZ and clang it also builds the libFuzzer binary NAME.
function(tesmel_fuzz_target name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name}-replay ${source} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
  target_link_libraries(${name}-replay PRIVATE ${ARG_LIBS})
  add_test(NAME fuzz_replay.${name}
    COMMAND ${name}-replay ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  if(TESMEL_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# tesmel_secret_service_tests(TARGET PREFIX MODE:SUITE...): one CTest test PREFIX.SUITE per
# GoogleTest suite of TARGET. MODE "direct" runs the suite as it is; keyring, none or
# locked run it inside tests/support/with-secret-service.sh on a private session bus.
function(tesmel_secret_service_tests target prefix)
  foreach(entry IN LISTS ARGN)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 mode)
    list(GET parts 1 suite)
    set(command $<TARGET_FILE:${target}> --gtest_filter=${suite}.*)
    if(NOT mode STREQUAL "direct")
      set(command ${PROJECT_SOURCE_DIR}/tests/support/with-secret-service.sh ${mode} ${command})
    endif()
    add_test(NAME ${prefix}.${suite} COMMAND ${command})
    # GLib and libsecret keep process-lifetime allocations that LeakSanitizer reports.
    set_tests_properties(${prefix}.${suite} PROPERTIES TIMEOUT 300
      ENVIRONMENT "TESMEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};TESMEL_BUILD_DIR=${PROJECT_BINARY_DIR};ASAN_OPTIONS=detect_leaks=0")
  endforeach()
endfunction()
