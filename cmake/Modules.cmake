# How a folder becomes a library, a test program or a benchmark. CONTRIBUTING.md has examples.

# Adds every folder below the given ones that has a CMakeLists.txt.
function(ovra_add_folders)
  foreach(root IN LISTS ARGN)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/CMakeLists.txt)
    foreach(list IN LISTS lists)
      cmake_path(GET list PARENT_PATH folder)
      add_subdirectory(${folder})
    endforeach()
  endforeach()
endfunction()

# The current folder as modules are named: base/log, testing/http.
function(_ovra_module_path out)
  file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^src/" "" path ${path})
  set(${out} ${path} PARENT_SCOPE)
endfunction()

# Module paths to target names.
function(_ovra_targets out)
  list(TRANSFORM ARGN REPLACE "/" "_")
  list(TRANSFORM ARGN PREPEND ovra_)
  set(${out} ${ARGN} PARENT_SCOPE)
endfunction()

set(_ovra_empty_source ${PROJECT_BINARY_DIR}/empty.cc)
file(CONFIGURE OUTPUT ${_ovra_empty_source} CONTENT "")
include_directories(${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
include_directories(SYSTEM ${PROJECT_BINARY_DIR}/generated)

# Whole layers: every module above one of these may use all of it without naming it.
add_library(ovra_base INTERFACE)
add_library(ovra_schema INTERFACE)

# Precompiled headers: with or without the generated messages, with or without GoogleTest.
function(_ovra_declare_pch name)
  add_library(pch_${name} OBJECT EXCLUDE_FROM_ALL ${_ovra_empty_source})
  target_precompile_headers(pch_${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_base.h ${ARGN})
  if(name MATCHES messages)
    add_dependencies(pch_${name} generated_messages)
  endif()
endfunction()
_ovra_declare_pch(base)
_ovra_declare_pch(messages ${PROJECT_SOURCE_DIR}/src/schema/messages/messages.h)
if(OVRA_TESTS)
  _ovra_declare_pch(base_test <gmock/gmock.h>)
  _ovra_declare_pch(messages_test ${PROJECT_SOURCE_DIR}/src/schema/messages/messages.h
                    <gmock/gmock.h>)
  target_link_libraries(pch_base_test PRIVATE GTest::gmock)
  target_link_libraries(pch_messages_test PRIVATE GTest::gmock)
  add_library(no_key_ring OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/testing/check/no_key_ring.cc)
endif()

# Which precompiled header suits a module at `path` that uses the modules in ARGN.
function(_ovra_pch_kind out path)
  list(FILTER ARGN EXCLUDE REGEX "^(base|testing)/")
  if(ARGN OR NOT path MATCHES "^(base|testing|bench|examples)(/|$)")
    set(${out} messages PARENT_SCOPE)
  else()
    set(${out} base PARENT_SCOPE)
  endif()
endfunction()

# Makes the test program of the current folder, and adds it to the targets test-LAYER,
# test-LAYER-MODULE and test-all.
function(_ovra_test_program path pch)
  cmake_parse_arguments(arg "" "" "SOURCES;LINK" ${ARGN})
  string(REPLACE "/" "_" name ${path}_test)
  add_executable(${name} EXCLUDE_FROM_ALL ${arg_SOURCES})
  # Compiled as the libraries are, so that they can share a precompiled header.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE -fPIC)
  # Not position independent when linked either: a fifth smaller, and no relocations to apply at
  # each start, which every test case is.
  target_link_options(${name} PRIVATE -no-pie)
  target_compile_definitions(${name} PRIVATE OVRA_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${arg_LINK} no_key_ring GTest::gmock GTest::gtest_main)
  target_precompile_headers(${name} REUSE_FROM pch_${pch}_test)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       TEST_PREFIX ${path}: PROPERTIES LABELS ${path} TIMEOUT 240)

  string(REPLACE "/" ";" folders ${path})
  set(groups test-all)
  set(group test)
  foreach(folder IN LISTS folders)
    string(APPEND group -${folder})
    list(APPEND groups ${group})
  endforeach()
  foreach(group IN LISTS groups)
    if(NOT TARGET ${group})
      add_custom_target(${group})
    endif()
    add_dependencies(${group} ${name})
  endforeach()
endfunction()

# Declares the current folder as a module: a static library of its *.cc files, and a test program
# of its *_test.cc files.
#
#   DEPS       modules that it uses, by path (geo/geometry). base/ and schema/ need not be named
#              from the layers above them; testing/ names the schema modules that it uses.
#   LIBS       outside libraries (see Dependencies.cmake)
#   TEST_DEPS  further modules, and TEST_LIBS further libraries, that only its tests use
#   SOURCES    generated sources
#   THREADS    its tests use threads, so they also run under the thread sanitizer
#   NO_PCH     compile without a precompiled header
function(ovra_module)
  cmake_parse_arguments(arg "THREADS;NO_PCH" "" "DEPS;LIBS;TEST_DEPS;TEST_LIBS;SOURCES" ${ARGN})
  _ovra_module_path(path)
  _ovra_targets(target ${path})
  _ovra_targets(deps ${arg_DEPS})
  _ovra_targets(test_deps ${arg_TEST_DEPS})

  file(GLOB sources CONFIGURE_DEPENDS *.cc)
  set(tests ${sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cc$")
  list(FILTER tests INCLUDE REGEX "_test\\.cc$")
  list(APPEND sources ${arg_SOURCES})
  if(NOT sources)
    set(sources ${_ovra_empty_source})
  endif()

  add_library(${target} STATIC EXCLUDE_FROM_ALL ${sources})
  target_link_libraries(${target} PUBLIC ${deps} ${arg_LIBS})
  if(path MATCHES "^base/")
    target_link_libraries(ovra_base INTERFACE ${target})
  elseif(path MATCHES "^schema/")
    target_link_libraries(ovra_schema INTERFACE ${target})
    target_link_libraries(${target} PUBLIC ovra_base)
  elseif(path MATCHES "^testing/")
    target_link_libraries(${target} PUBLIC ovra_base)
  else()
    target_link_libraries(${target} PUBLIC ovra_schema)
  endif()
  if(NOT arg_NO_PCH)
    _ovra_pch_kind(pch ${path} ${arg_DEPS})
    target_precompile_headers(${target} REUSE_FROM pch_${pch})
  endif()

  if(tests AND OVRA_TESTS AND (arg_THREADS OR NOT OVRA_THREADED_TESTS_ONLY))
    _ovra_pch_kind(pch ${path} ${arg_DEPS} ${arg_TEST_DEPS})
    _ovra_test_program(${path} ${pch} SOURCES ${tests} LINK ${target} ${test_deps} ${arg_TEST_LIBS})
  endif()
endfunction()

# Declares the current folder, bench/NAME, as the program that `./dev bench NAME` runs.
function(ovra_benchmark)
  cmake_parse_arguments(arg "" "" "DEPS;LIBS" ${ARGN})
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME name)
  _ovra_targets(deps ${arg_DEPS})
  file(GLOB sources CONFIGURE_DEPENDS *.cc)
  add_executable(bench_${name} EXCLUDE_FROM_ALL ${sources})
  target_link_libraries(bench_${name} PRIVATE no_key_ring
                        ovra_base ${deps} ${arg_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  if(NOT TARGET bench-all)
    add_custom_target(bench-all)
  endif()
  add_dependencies(bench-all bench_${name})
endfunction()

# Declares fuzz/NAME.cc as the libFuzzer target that `./dev fuzz NAME` explores, starting from
# fuzz/corpus/NAME. DEPS are modules, LIBS outside libraries.
function(ovra_fuzz_target name)
  cmake_parse_arguments(arg "" "" "DEPS;LIBS" ${ARGN})
  _ovra_targets(deps ${arg_DEPS})
  add_executable(fuzz_${name} EXCLUDE_FROM_ALL ${name}.cc)
  target_link_libraries(fuzz_${name} PRIVATE ovra_base ${deps} ${arg_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES OUTPUT_NAME ${name}
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  if(NOT TARGET fuzz-all)
    add_custom_target(fuzz-all)
  endif()
  add_dependencies(fuzz-all fuzz_${name})
endfunction()
