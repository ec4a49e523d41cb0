# Shared build helpers for the whole suite.

include_guard(GLOBAL)

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
if(QUILOX_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

set(QUILOX_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with Debian's test-peer packages")
set(QUILOX_SANDBOX ${CMAKE_SOURCE_DIR}/tests/sandbox/sandbox CACHE INTERNAL "")

if(QUILOX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Python test peers that load our shared libraries need the sanitizer runtime first.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE QUILOX_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE QUILOX_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  set(QUILOX_PRELOAD_ENV "LD_PRELOAD=${QUILOX_ASAN_RUNTIME};ASAN_OPTIONS=detect_leaks=0")
else()
  set(QUILOX_PRELOAD_ENV "")
endif()

# The fuzz build puts coverage counters into all our code, so every target is guided by the
# libraries it drives, not only by its harness. Generated code opts out in its own folder.
# Programs and tests link the sanitizer runtime that takes the counters.
set(QUILOX_FUZZ_RUNNER ${CMAKE_SOURCE_DIR}/tests/fuzz/run-fuzzer CACHE INTERNAL "")
# Each configure lists the targets afresh, so a removed target leaves no entry behind.
file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/fuzz-targets)
if(QUILOX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILOX_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
  if(NOT QUILOX_SANITIZE)
    # Python test peers that load our instrumented shared libraries need the runtime first.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.ubsan_standalone-x86_64.so
                    OUTPUT_VARIABLE QUILOX_UBSAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(QUILOX_PRELOAD_ENV "LD_PRELOAD=${QUILOX_UBSAN_RUNTIME}")
  endif()
endif()

# Adds each listed folder that has a CMakeLists.txt.
function(quilox_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# quilox_test(NAME n SOURCES s... [LIBS l...] [SANDBOX] [NET] [TIMEOUT sec] [ARGS a...])
# A GoogleTest binary run by ctest. SANDBOX runs it in private mount namespaces
# (NET adds a private network namespace); without root such tests are skipped.
function(quilox_test)
  cmake_parse_arguments(T "SANDBOX;NET" "NAME;TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  if(T_SANDBOX OR T_NET)
    set(sandbox_args)
    if(T_NET)
      list(APPEND sandbox_args --net)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${QUILOX_SANDBOX} ${sandbox_args} -- $<TARGET_FILE:${T_NAME}> ${T_ARGS})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES SKIP_RETURN_CODE 77)
  if(T_TIMEOUT)
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# quilox_python_test(NAME n SCRIPT path [ARGS a...] [SANDBOX] [NET] [TIMEOUT sec])
# Programs the script runs are passed as ARGS ($<TARGET_FILE:...>).
# A test peer or independent check written in Python, run with Debian's python3.
function(quilox_python_test)
  cmake_parse_arguments(T "SANDBOX;NET" "NAME;SCRIPT;TIMEOUT" "ARGS" ${ARGN})
  set(cmd ${QUILOX_PYTHON} ${T_SCRIPT} ${T_ARGS})
  if(T_SANDBOX OR T_NET)
    set(sandbox_args)
    if(T_NET)
      list(APPEND sandbox_args --net)
    endif()
    set(cmd ${QUILOX_SANDBOX} ${sandbox_args} -- ${cmd})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${cmd})
  set_tests_properties(${T_NAME} PROPERTIES SKIP_RETURN_CODE 77)
  if(QUILOX_PRELOAD_ENV)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${QUILOX_PRELOAD_ENV}")
  endif()
  if(T_TIMEOUT)
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# quilox_benchmark(NAME n SOURCES s... [LIBS l...]): a Google Benchmark binary, not run by ctest.
function(quilox_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT QUILOX_BENCHMARKS)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# quilox_fuzzer(NAME n SOURCES s... [LIBS l...] [SECONDS n] [SEEDS dir] [DICT file] [ARGS a...]
#               [SANDBOX] [NET]):
# a libFuzzer target, built only with QUILOX_FUZZ (clang). ctest runs it for SECONDS from a
# scratch corpus in the build tree that starts as a copy of the committed SEEDS folder, with the
# dictionary DICT (both relative to the calling folder); ARGS go to libFuzzer. SANDBOX (and NET)
# run it in private namespaces, as for quilox_test, for code on the fixed paths. Each target
# also writes build/fuzz-targets/<n>.target, which scripts/fuzz.sh reads for long runs.
function(quilox_fuzzer)
  cmake_parse_arguments(F "SANDBOX;NET" "NAME;SECONDS;SEEDS;DICT" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT QUILOX_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  # Both given relative to the calling folder, and both must exist.
  set(seeds "")
  set(dict "")
  foreach(input IN ITEMS seeds dict)
    string(TOUPPER ${input} given)
    if(F_${given})
      get_filename_component(${input} ${F_${given}} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(NOT EXISTS ${${input}})
        message(FATAL_ERROR "${F_NAME}: no ${input} at ${${input}}")
      endif()
    endif()
  endforeach()
  set(sandbox "")
  if(F_SANDBOX OR F_NET)
    set(sandbox ${QUILOX_SANDBOX})
    if(F_NET)
      list(APPEND sandbox --net)
    endif()
    list(APPEND sandbox --)
  endif()
  add_test(NAME ${F_NAME}
           COMMAND ${sandbox} ${QUILOX_FUZZ_RUNNER} --work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.fuzz --seeds "${seeds}"
                   --dict "${dict}" --seconds ${F_SECONDS} -- $<TARGET_FILE:${F_NAME}> ${F_ARGS})
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT 600 LABELS fuzz SKIP_RETURN_CODE 77)
  string(REPLACE ";" " " args "${F_ARGS}")
  string(REPLACE ";" " " sandbox "${sandbox}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${F_NAME}.target
       CONTENT "name=${F_NAME}\nbinary=$<TARGET_FILE:${F_NAME}>\nseeds=${seeds}\ndict=${dict}\nargs=${args}\nsandbox=${sandbox}\n")
endfunction()
