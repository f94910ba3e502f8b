# bench_add_test(NAME <name> LABEL unit|e2e|gui SOURCES <files...> LIBS <targets...> [TIMEOUT <s>]
#                [THREADED])
#
# One GoogleTest executable registered with CTest as a single test carrying its label.
# Widget tests run on the offscreen platform so they need no display. THREADED marks a test
# whose code under test runs threads: it also carries the label "threads", and the target
# `threaded_tests` builds it, so the ThreadSanitizer build (BENCH_TSAN) runs exactly these.

# The ThreadSanitizer settings of every test. The longest access history, so that a report shows
# the stack of the earlier access even when it lies far back (a thread that ended long ago).
set(BENCH_TSAN_OPTIONS
    "suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp second_deadlock_stack=1 history_size=7")

function(bench_add_test)
  cmake_parse_arguments(T "THREADED" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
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
  list(APPEND env "TSAN_OPTIONS=${BENCH_TSAN_OPTIONS}")
  list(APPEND env ${T_ENV})
  set(labels ${T_LABEL})
  if(T_THREADED)
    list(APPEND labels threads)
    set_property(GLOBAL APPEND PROPERTY BENCH_THREADED_TESTS ${T_NAME})
  endif()
  if(BENCH_TSAN)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")  # ThreadSanitizer runs several times slower
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# bench_add_fuzzer(NAME <name> SOURCE <file> LIBS <targets...> [SEEDS <dir>] [MAX_LEN <bytes>])
#
# A libFuzzer target, built only with BENCH_BUILD_FUZZERS (clang; every library is then
# instrumented too), and a short smoke run of it registered with CTest as <name>_smoke, label
# "fuzz". The smoke run has a fixed seed, so CI walks the same inputs every time and a failure is
# one that a rerun shows again; the long random runs are scripts/fuzz's. SEEDS is a directory of example inputs in the source tree (read, never written); new
# inputs go to <build>/fuzz-corpus/<name>. The target `fuzzers` builds them all, and
# scripts/fuzz runs them longer.
function(bench_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SOURCE;SEEDS;MAX_LEN" "LIBS" ${ARGN})
  if(NOT BENCH_BUILD_FUZZERS)
    return()
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 600)
  endif()
  add_executable(${F_NAME} ${F_SOURCE})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME})
  file(MAKE_DIRECTORY ${corpus})
  set(seeds "")
  if(F_SEEDS)
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/${F_SEEDS})
  endif()
  add_test(NAME ${F_NAME}_smoke COMMAND ${F_NAME} -seed=1 -runs=20000 -max_total_time=20 -max_len=${F_MAX_LEN} ${corpus} ${seeds})
  set_tests_properties(${F_NAME}_smoke PROPERTIES LABELS fuzz TIMEOUT 300)
  set_property(GLOBAL APPEND PROPERTY BENCH_FUZZERS ${F_NAME})
  set(line "${F_NAME} $<TARGET_FILE:${F_NAME}> ${F_MAX_LEN} ${corpus}")
  if(seeds)
    string(APPEND line " ${seeds}")
  endif()
  set_property(GLOBAL APPEND PROPERTY BENCH_FUZZER_LINES "${line}")
endfunction()

# Called once at the end of the top-level CMakeLists.txt: the `fuzzers` target and the list
# scripts/fuzz reads (<build>/fuzzers.txt: name, program, max length, corpus, seeds).
function(bench_finish_fuzzers)
  if(NOT BENCH_BUILD_FUZZERS)
    return()
  endif()
  get_property(names GLOBAL PROPERTY BENCH_FUZZERS)
  get_property(lines GLOBAL PROPERTY BENCH_FUZZER_LINES)
  add_custom_target(fuzzers DEPENDS ${names})
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${text}\n")
endfunction()

# Called once at the end of the top-level CMakeLists.txt: the target that builds every THREADED
# test (and what it needs), for the ThreadSanitizer build.
function(bench_finish_threaded_tests)
  get_property(names GLOBAL PROPERTY BENCH_THREADED_TESTS)
  add_custom_target(threaded_tests DEPENDS ${names})
endfunction()
