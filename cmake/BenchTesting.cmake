# bench_add_test(NAME <name> LABEL unit|e2e|gui SOURCES <files...> LIBS <targets...> [TIMEOUT <s>])
#
# One GoogleTest executable registered with CTest as a single test carrying its label.
# Widget tests run on the offscreen platform so they need no display.

function(bench_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "bench_add_test(${T_NAME}): LABEL is required (unit, e2e or gui)")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
  list(APPEND env ${T_ENV})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# bench_add_fuzzer(NAME <name> SOURCE <file> LIBS <targets...>)
#
# A libFuzzer target, built only with BENCH_BUILD_FUZZERS on a clang build, and a short smoke run
# of it registered with CTest as <name>_smoke; long runs are done by hand.
function(bench_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SOURCE" "LIBS" ${ARGN})
  if(NOT BENCH_BUILD_FUZZERS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCE})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${F_NAME}_smoke COMMAND ${F_NAME} -runs=20000 -max_len=600)
  set_tests_properties(${F_NAME}_smoke PROPERTIES LABELS unit TIMEOUT 120)
endfunction()
