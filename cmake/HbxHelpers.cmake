# Build helpers shared by every component.

# hbx_add_library(name TYPE SHARED|MODULE|STATIC DIR dir [LINKS libs...] [PRIVATE_LINKS libs...])
# Sources are src/*.c, src/*.cpp of the component; public headers live in include/.
function(hbx_add_library name)
  cmake_parse_arguments(A "" "TYPE;DIR" "LINKS;PRIVATE_LINKS" ${ARGN})
  if(NOT A_TYPE)
    set(A_TYPE SHARED)
  endif()
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/src/*.c ${A_DIR}/src/*.cpp)
  if(NOT srcs)
    # A component whose sources are not written yet offers its headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${A_DIR}/include)
    target_link_libraries(${name} INTERFACE hbx_common ${A_LINKS})
    return()
  endif()
  add_library(${name} ${A_TYPE} ${srcs})
  target_include_directories(${name} PUBLIC ${A_DIR}/include PRIVATE ${A_DIR}/src)
  target_link_libraries(${name} PUBLIC hbx_common ${A_LINKS} PRIVATE ${A_PRIVATE_LINKS})
  if(A_TYPE STREQUAL "MODULE")
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
  # The exported names are listed in exports.txt beside the sources; the check keeps internals hidden.
  if(HBX_TESTS AND EXISTS ${A_DIR}/exports.txt)
    add_test(NAME ${name}_exports
             COMMAND ${CMAKE_SOURCE_DIR}/cmake/check_exports.sh $<TARGET_FILE:${name}> ${A_DIR}/exports.txt)
  endif()
endfunction()

# hbx_add_tests(name [LINKS libs...]): one GoogleTest executable from tests/*.cpp of the component.
function(hbx_add_tests name)
  if(NOT HBX_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.c)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LINKS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    HBX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" HBX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "HBX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# hbx_add_fuzzer(name SOURCES files... [LINKS libs...] [CORPUS dir] [DICT file])
# With libFuzzer the target runs as a fuzzer (the libraries it calls are instrumented too, see the
# top-level CMakeLists.txt); otherwise a small driver replays the seed corpus, and the corpus replay
# is a test. DICT names a libFuzzer dictionary for inputs with a grammar.
function(hbx_add_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS;DICT" "SOURCES;LINKS" ${ARGN})
  if(HBX_LIBFUZZER)
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LINKS})
  if(HBX_TESTS AND A_CORPUS)
    add_test(NAME ${name}_corpus COMMAND ${name} ${A_CORPUS})
  endif()
  set_property(GLOBAL APPEND PROPERTY HBX_FUZZERS "${name}")
  set_property(GLOBAL PROPERTY HBX_FUZZER_${name} "${A_CORPUS}|${A_DICT}")
endfunction()

# hbx_fuzzer_list(): after every component, the target hbx_fuzzers builds every fuzz target and
# fuzzers.txt in the build folder lists them, one "name|program|seed folder|dictionary" a line,
# for ./dev fuzz.
function(hbx_fuzzer_list)
  get_property(names GLOBAL PROPERTY HBX_FUZZERS)
  set(lines "")
  foreach(n IN LISTS names)
    get_property(rest GLOBAL PROPERTY HBX_FUZZER_${n})
    string(APPEND lines "${n}|$<TARGET_FILE:${n}>|${rest}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${lines}")
  add_custom_target(hbx_fuzzers)
  if(names)
    add_dependencies(hbx_fuzzers ${names})
  endif()
endfunction()

# hbx_add_benchmark(name SOURCES files... [LINKS libs...])
function(hbx_add_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINKS} benchmark::benchmark)
endfunction()

# hbx_add_plugin(name [LINKS libs...])
# A plug-in is built in two pieces: ${name}_core, a static library of the decoder (src/*.cpp, also in
# stage folders below src/; headers are included by their path from src/) that the tests link to reach
# internal entry points, and the loadable module ${name} (plugin/*.cpp, the
# exported C interface) that holds the whole core. Nothing links against the module; hosts dlopen it.
function(hbx_add_plugin name)
  cmake_parse_arguments(A "" "" "LINKS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE core_srcs CONFIGURE_DEPENDS ${dir}/src/*.c ${dir}/src/*.cpp)
  file(GLOB plugin_srcs CONFIGURE_DEPENDS ${dir}/plugin/*.c ${dir}/plugin/*.cpp)
  if(core_srcs)
    add_library(${name}_core STATIC ${core_srcs})
  else()
    add_library(${name}_core INTERFACE)
  endif()
  get_target_property(kind ${name}_core TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name}_core INTERFACE ${dir}/include ${dir}/src)
    target_link_libraries(${name}_core INTERFACE hbx_common ${A_LINKS})
  else()
    target_include_directories(${name}_core PUBLIC ${dir}/include ${dir}/src)
    target_link_libraries(${name}_core PUBLIC hbx_common ${A_LINKS})
  endif()
  if(plugin_srcs)
    add_library(${name} MODULE ${plugin_srcs})
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_link_libraries(${name} PRIVATE ${name}_core)
    if(HBX_TESTS AND EXISTS ${dir}/exports.txt)
      add_test(NAME ${name}_exports
               COMMAND ${CMAKE_SOURCE_DIR}/cmake/check_exports.sh $<TARGET_FILE:${name}> ${dir}/exports.txt)
    endif()
  endif()
endfunction()

# hbx_export_only(target listfile): only the names in listfile (one a line, "#" comments) leave the
# shared object, through a linker version script, so that the C++ of static pieces linked into it
# (and the standard library templates they instantiate) stays hidden.
function(hbx_export_only target listfile)
  file(STRINGS ${listfile} names REGEX "^[A-Za-z_]")
  list(JOIN names ";\n    " body)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(WRITE ${map} "{\n  global:\n    ${body};\n  local: *;\n};\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${listfile})
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
