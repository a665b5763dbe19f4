# Module helpers: one static library per folder, one test binary per module.
#
#   kv_library(config SOURCES a.cpp b.cpp DEPS base platform kv::toml
#              WIN32_SOURCES win32/x.cpp POSIX_SOURCES posix/x.cpp)
#   kv_test(config_test SOURCES a_test.cpp DEPS config WIN32_SOURCES win32/x_test.cpp)
#     (POSIX_SOURCES likewise for the native build)
#
# Names in DEPS that are modules of ours link kavelune_<name>; anything else is linked as given.

set(KV_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# Warnings as errors in every preset (each sets KV_WERROR), so that a new warning stops a
# newcomer's build as it stops the test run, instead of scrolling past in a long log.
# kv_own_target_options() gives -Werror to every target defined in this tree and to nothing else:
# GoogleTest, built from its sources for Windows, and the libraries scripts/mingw-deps builds
# keep their own flags.
option(KV_WERROR "Treat warnings as errors in this tree's own targets" OFF)

# Where the libFuzzer targets are built beside the tests (the native-asan preset) the libraries
# that a fuzz target links carry libFuzzer's coverage instrumentation, which the test programs
# link without using; kv_fuzz_coverage() gives it to them once every target is known. The other
# libraries and the test units do not need it, and it costs a unit about 8 % of its compile.
set(KV_LIBRARY_COMPILE_OPTIONS)
set(KV_FUZZ_COVERAGE_OPTIONS -fsanitize=fuzzer-no-link)

# Shared libraries (KV_SHARED, the sanitizer build that runs the tests): a changed library then
# relinks itself, not each of the twenty-odd test programs above it, since the link of a library,
# a test program or a fuzz target does not wait for the shared objects it uses
# (LINK_DEPENDS_NO_SHARED); each finds the new one when it starts. Other programs still relink:
# some of them write the build's data, and that step runs again only when its program changes.
# The plain native build (scripts/run, the benchmarks) and the Windows build stay static.
option(KV_SHARED "Build the libraries as shared objects" OFF)
if(KV_SHARED)
  set(KV_LIBRARY_TYPE SHARED)
else()
  set(KV_LIBRARY_TYPE STATIC)
endif()
function(kv_link_without_waiting target)
  if(KV_SHARED)
    set_target_properties(${target} PROPERTIES LINK_DEPENDS_NO_SHARED ON)
  endif()
endfunction()

# Unity builds: a library's or a test program's units are compiled in batches of
# KV_UNITY_BATCH_SIZE, each batch one unit that includes them, so the headers they share are
# parsed once per batch instead of once per unit. A unit that cannot share a batch (a macro or a
# name in an anonymous namespace that would clash with its neighbours') sets
# SKIP_UNITY_BUILD_INCLUSION with a comment saying why. Names with internal linkage are kept
# unique across a whole target, not only a batch: batches shift as units are added.
# scripts/check-unity-names checks the batches of both builds (the Windows one has its own
# units, so its batches differ).
#
# The batch files are written here rather than by CMake's UNITY_BUILD, which includes each unit
# by its absolute path: such a batch differs between two checkouts of the same commit, so a
# fresh clone in another folder (CI's, a new worktree) never hit the compiler cache for it. Ours
# include the units by their path from the source root, which the target has on its include
# path, and ccache (CCACHE_BASEDIR) sees the same batch in every checkout.
#
# A target whose folder is edited often may set a smaller batch in its folder's CMakeLists.txt
# (set_target_properties(kavelune_x PROPERTIES KV_UNITY_BATCH_SIZE 2)): changing one unit then
# recompiles its batch, so the batch size is what a one-file rebuild costs, against a little
# more for the cold build.
option(KV_UNITY "Compile the libraries and test programs in unity batches" ON)
set(KV_UNITY_BATCH_SIZE 8 CACHE STRING "Units per unity batch")
# The libraries edited most say so (kv_unity_edited_often); the build the tests run in gives
# them smaller batches. In the engine, batches of 2 cost the sanitizer build about 9 CPU-s more
# cold (71 against 62) and cut the batch a one-file change recompiles from about 22 CPU-s to 10;
# one unit a batch would bring it to 5 for 24 CPU-s more cold. 0 keeps KV_UNITY_BATCH_SIZE.
set(KV_UNITY_EDITED_BATCH_SIZE 0 CACHE STRING "Units per unity batch of the libraries edited most")
function(kv_unity_edited_often target)
  if(KV_UNITY_EDITED_BATCH_SIZE)
    set_target_properties(${target} PROPERTIES KV_UNITY_BATCH_SIZE ${KV_UNITY_EDITED_BATCH_SIZE})
  endif()
endfunction()
function(kv_unity target)
  if(NOT KV_UNITY)
    return()
  endif()
  # At the end of the folder's CMakeLists.txt, so that sources added to the target after
  # kv_library or kv_test, and their properties, are seen.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kv_unity_batches [[${target}]])")
endfunction()

function(kv_unity_batches target)
  get_target_property(size ${target} KV_UNITY_BATCH_SIZE)
  if(NOT size)
    set(size ${KV_UNITY_BATCH_SIZE})
  endif()
  get_target_property(sources ${target} SOURCES)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/Unity)
  set(kept)
  set(batch)
  set(batches)
  set(count 0)
  set(index 0)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
    set(join OFF)
    # Only C++ units of the source tree: a generated unit is written later, and one outside the
    # tree has no path from the root.
    if(source MATCHES "\\.cpp$" AND EXISTS ${path} AND NOT rel MATCHES "^\\.\\./")
      set(join ON)
      # As CMake's own batches: a unit with flags, definitions or include folders of its own
      # compiles alone.
      foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                       INCLUDE_DIRECTORIES)
        get_source_file_property(value ${source} ${property})
        if(value)
          set(join OFF)
        endif()
      endforeach()
      # A unit that compiles a header-only library's implementation (stb_image, nanosvg: it
      # defines <NAME>_IMPLEMENTATION and that library's options before the include) stays out
      # of the batches: in one it would hand its neighbours that implementation, a second copy
      # of it, or options they did not ask for.
      if(join)
        file(STRINGS ${path} implementation REGEX "^[ \t]*#[ \t]*define[ \t]+[A-Z_]+_IMPLEMENTATION")
        if(implementation)
          set(join OFF)
        endif()
      endif()
    endif()
    if(NOT join)
      list(APPEND kept ${source})
      continue()
    endif()
    string(APPEND batch "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL size)
      kv_unity_write(${dir}/unity_${index}_cxx.cxx "${batch}")
      list(APPEND batches ${dir}/unity_${index}_cxx.cxx)
      math(EXPR index "${index} + 1")
      set(batch)
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    kv_unity_write(${dir}/unity_${index}_cxx.cxx "${batch}")
    list(APPEND batches ${dir}/unity_${index}_cxx.cxx)
  endif()
  # A batch left from a larger target or another batch size would still be read by
  # scripts/check-unity-names.
  file(GLOB stale ${dir}/unity_*_cxx.cxx)
  if(batches)
    list(REMOVE_ITEM stale ${batches})
  endif()
  if(stale)
    file(REMOVE ${stale})
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

function(kv_unity_write file text)
  # Written only when it changes, so that configuring again recompiles nothing.
  file(CONFIGURE OUTPUT ${file} CONTENT "/* unity batch, written by cmake/kv.cmake */\n${text}" @ONLY)
endfunction()

# Precompiled headers: the standard and fmt headers that nearly every unit includes take a small
# unit most of its compile time, and GoogleTest and GoogleMock are the heaviest part of every test
# unit. Only stable third-party headers go in; our own are included by the units as usual.
set(KV_PCH <algorithm> <cstdint> <expected> <filesystem> <functional> <map> <memory> <optional> <span>
    <string> <string_view> <unordered_map> <utility> <variant> <vector> <fmt/format.h>)
set(KV_TEST_PCH ${KV_PCH} <gmock/gmock.h> <gtest/gtest.h>)
# Every library shares one precompiled header and every test program another, each built once
# per build folder: a header costs 11-16 CPU-s and about 150 MB, and a unit that uses it saves
# 2-3 CPU-s (library) or 8-10 (test). The owners are object libraries of one empty unit with the
# same flags as their users; GCC checks the flags when it loads the header and says so
# (-Winvalid-pch) when it must parse the headers itself instead.
#
# A precompiled header is seen by every unit of its users, so a unit that forgets an include
# still compiles, as it does in a unity batch. `-DKV_UNITY=OFF -DKV_PRECOMPILE=OFF` compiles
# every unit alone with only what it includes itself, which shows such a unit.
option(KV_PRECOMPILE "Precompiled headers for the libraries and test programs" ON)
set(kv_pch_stub ${CMAKE_BINARY_DIR}/kv_pch_stub.cpp)
file(WRITE ${kv_pch_stub} "")
# Clang refuses a precompiled header built with other coverage or position-independence flags,
# so the libraries with fuzzer coverage have their own.
function(kv_library_pch_owner name)
  add_library(${name} OBJECT ${kv_pch_stub})
  target_compile_options(${name} PRIVATE ${KV_WARNINGS} ${KV_LIBRARY_COMPILE_OPTIONS} ${ARGN})
  target_link_libraries(${name} PRIVATE kv::fmt)
  target_precompile_headers(${name} PRIVATE ${KV_PCH})
  if(KV_SHARED)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()
if(KV_PRECOMPILE)
  kv_library_pch_owner(kv_library_pch)
  if(KV_WITH_FUZZ)
    kv_library_pch_owner(kv_library_fuzz_pch ${KV_FUZZ_COVERAGE_OPTIONS})
  endif()
endif()

# The fuzz targets' own units take their own precompiled header, built with -fsanitize=fuzzer and
# without position-independent code, as they are: about 50 units of a few CPU-s each, most of it
# the standard headers, fmt and the JSON library, which the requests and files they read are
# made of.
set(KV_FUZZ_PCH ${KV_PCH} <nlohmann/json.hpp>)
if(KV_PRECOMPILE AND (KV_FUZZ OR KV_WITH_FUZZ))
  add_library(kv_fuzz_pch OBJECT ${kv_pch_stub})
  target_compile_options(kv_fuzz_pch PRIVATE -fsanitize=fuzzer)
  target_link_libraries(kv_fuzz_pch PRIVATE kv::fmt kv::json)
  target_precompile_headers(kv_fuzz_pch PRIVATE ${KV_FUZZ_PCH})
endif()

function(kv_precompile target sources owner)
  if(NOT KV_PRECOMPILE)
    return()
  endif()
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
endfunction()

# A test unit's own code is light at run time, but GoogleTest's macros make it costly to
# optimise, so test units are optimised less than the code they test, which keeps its flags. In
# the sanitizer build (Debug) they are built at -O0 with the sanitizers, which check -O0 code at
# least as closely. Both test builds keep only line tables (-g1, from the presets): enough for
# the sanitizers' reports and a backtrace, at a fraction of the size and link time of full
# debug information. The Windows test programs only run under
# Wine, never under a debugger: their units are built at -O1 (-O0 makes objects several times
# larger for no faster compile) without debug information, and the programs are linked
# stripped. The libraries keep their line tables, so the shipped programs keep theirs.
if(WIN32)
  set(KV_TEST_COMPILE_OPTIONS -O1 -g0)
  set(KV_TEST_LINK_OPTIONS -s)
elseif(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(KV_TEST_COMPILE_OPTIONS -O0)
endif()

if(NOT KV_FUZZ AND KV_PRECOMPILE)
  add_library(kv_test_pch OBJECT ${kv_pch_stub})
  target_compile_options(kv_test_pch PRIVATE ${KV_WARNINGS} ${KV_TEST_COMPILE_OPTIONS})
  target_link_libraries(kv_test_pch PRIVATE kv::fmt GTest::gmock GTest::gtest)
  target_precompile_headers(kv_test_pch PRIVATE ${KV_TEST_PCH})
endif()

function(kv_resolve_deps out)
  set(result)
  foreach(dep IN LISTS ARGN)
    if(TARGET kavelune_${dep})
      list(APPEND result kavelune_${dep})
    else()
      list(APPEND result ${dep})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(kv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;WIN32_SOURCES;POSIX_SOURCES" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(WIN32)
    list(APPEND sources ${ARG_WIN32_SOURCES})
  else()
    list(APPEND sources ${ARG_POSIX_SOURCES})
  endif()
  add_library(kavelune_${name} ${KV_LIBRARY_TYPE} ${sources})
  target_include_directories(kavelune_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(kavelune_${name} PRIVATE ${KV_WARNINGS} ${KV_LIBRARY_COMPILE_OPTIONS})
  kv_resolve_deps(deps ${ARG_DEPS})
  target_link_libraries(kavelune_${name} PUBLIC ${deps} kv::fmt)
  kv_precompile(kavelune_${name} "${sources}" kv_library_pch)
  kv_link_without_waiting(kavelune_${name})
  kv_unity(kavelune_${name})
endfunction()

function(kv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;WIN32_SOURCES;POSIX_SOURCES" ${ARGN})
  if(KV_FUZZ)
    return()
  endif()
  set(sources ${ARG_SOURCES})
  if(WIN32)
    list(APPEND sources ${ARG_WIN32_SOURCES})
  else()
    list(APPEND sources ${ARG_POSIX_SOURCES})
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${KV_WARNINGS})
  kv_resolve_deps(deps ${ARG_DEPS})
  target_link_libraries(${name} PRIVATE ${deps} GTest::gmock GTest::gtest_main)
  kv_precompile(${name} "${sources}" kv_test_pch)
  target_compile_options(${name} PRIVATE ${KV_TEST_COMPILE_OPTIONS})
  target_link_options(${name} PRIVATE ${KV_TEST_LINK_OPTIONS})
  kv_link_without_waiting(${name})
  kv_unity(${name})
  kv_add_test_entries(${name})
endfunction()

# The test programs that run longest, with their seconds on one core of a two-core machine in the
# sanitizer build. ctest -j starts the costliest first (COST), so a run does not end waiting on one
# long program started late, and natively the longest are split into shards by GoogleTest's own
# sharding that run side by side. Under Wine each program stays one entry: every start of a
# program there costs a second of Wine's own.
set(KV_TEST_COST_service_e2e_test 350)
set(KV_TEST_COST_coordinator_test 320)
set(KV_TEST_SHARDS_coordinator_test 4)
set(KV_TEST_COST_cli_e2e_test 69)
set(KV_TEST_COST_store_test 34)
set(KV_TEST_COST_lexicon_test 29)
set(KV_TEST_COST_bundle_test 21)

function(kv_add_test_entries name)
  set(cost ${KV_TEST_COST_${name}})
  set(shards 1)
  if(NOT WIN32 AND KV_TEST_SHARDS_${name})
    set(shards ${KV_TEST_SHARDS_${name}})
  endif()
  if(shards EQUAL 1)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "KV_TEST_DATA=${PROJECT_SOURCE_DIR}")
    if(cost)
      set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    set(entry ${name}_shard${index})
    add_test(NAME ${entry} COMMAND ${name})
    set_tests_properties(${entry} PROPERTIES ENVIRONMENT
                         "KV_TEST_DATA=${PROJECT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    if(cost)
      math(EXPR share "${cost} / ${shards}")
      set_tests_properties(${entry} PROPERTIES COST ${share})
    endif()
  endforeach()
endfunction()

function(kv_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KV_WARNINGS})
  kv_resolve_deps(deps ${ARG_DEPS})
  target_link_libraries(${name} PRIVATE ${deps})
endfunction()

# A program a user installs ships without its debug information, which goes to <program>.debug
# beside it (found through the program's debug link), so a crash stack can still be read with
# the build's files: on Windows the line tables are most of a program's size, and Wine reads
# every section of a program into private memory, which nothing reads at run time. The split
# runs right after the link, before anything (the uninstaller's archive) is appended to a copy.
# The sanitizer build (Debug) keeps its programs whole, for the sanitizers' own reports.
#   kv_split_debug_info(target [MAX_BYTES n])
# A test entry <target>_stripped checks the result and the program's largest size.
function(kv_split_debug_info target)
  cmake_parse_arguments(ARG "" "MAX_BYTES" "" ${ARGN})
  if(NOT CMAKE_OBJCOPY OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    VERBATIM)
  if(CMAKE_OBJDUMP AND NOT KV_FUZZ)
    add_test(NAME ${target}_stripped
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DOBJDUMP=${CMAKE_OBJDUMP} -DMAX_BYTES=${ARG_MAX_BYTES}
              -P ${PROJECT_SOURCE_DIR}/cmake/check-stripped.cmake)
  endif()
endfunction()

# A libFuzzer target, built beside the tests in the native-asan preset (clang) and alone in the
# fuzz preset. CI runs each one briefly on its seed corpus in `SEEDS`;
# `build/native-asan/<folder>/<name> -max_total_time=600 <corpus>` runs it for longer (the
# fuzz preset builds them optimised into build/fuzz).
#
# The test entry runs every seed, then mutates them for KV_FUZZ_RUNS executions in all (RUNS n
# for a target whose input is costly to run: one that writes files or opens pipes), so each
# machine does the same work, a few seconds of it; the 30 s limit only stops a run that has
# gone wrong. Finding new inputs is the long runs' work, not the test's.
set(KV_FUZZ_RUNS 1000)
function(kv_fuzz name)
  cmake_parse_arguments(ARG "" "SEEDS;RUNS" "SOURCES;DEPS" ${ARGN})
  if(NOT KV_FUZZ AND NOT KV_WITH_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY KV_FUZZ_TARGETS ${name})
  kv_resolve_deps(deps ${ARG_DEPS})
  target_link_libraries(${name} PRIVATE ${deps})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  kv_precompile(${name} "${ARG_SOURCES}" kv_fuzz_pch)
  kv_link_without_waiting(${name})
  # libFuzzer writes what it finds into the first folder it is given: a scratch one, so that
  # the seeds in the source tree stay as they are.
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${scratch})
  set(runs ${KV_FUZZ_RUNS})
  if(ARG_RUNS)
    set(runs ${ARG_RUNS})
  endif()
  # Through a check that the run left no file, socket or named object behind.
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/cmake/fuzz-seed-run $<TARGET_FILE:${name}>
           -runs=${runs} -max_total_time=30 ${scratch} ${ARG_SEEDS})
endfunction()

# Called once at the end of the top-level CMakeLists.txt: gives libFuzzer's coverage to every
# library of ours that some fuzz target links, directly, through another library or through an
# imported target (kv::toml links kavelune_toml).
function(kv_fuzz_coverage)
  if(NOT KV_WITH_FUZZ)
    return()
  endif()
  get_property(pending GLOBAL PROPERTY KV_FUZZ_TARGETS)
  set(walked)
  set(libraries)
  while(pending)
    list(POP_FRONT pending target)
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    foreach(lib IN LISTS links)
      if(NOT TARGET ${lib} OR lib IN_LIST walked)
        continue()
      endif()
      list(APPEND walked ${lib})
      list(APPEND pending ${lib})
      get_target_property(imported ${lib} IMPORTED)
      get_target_property(type ${lib} TYPE)
      if(NOT imported AND type MATCHES "^(STATIC|SHARED)_LIBRARY$")
        list(APPEND libraries ${lib})
      endif()
    endforeach()
  endwhile()
  foreach(lib IN LISTS libraries)
    target_compile_options(${lib} PRIVATE ${KV_FUZZ_COVERAGE_OPTIONS})
    get_target_property(owner ${lib} PRECOMPILE_HEADERS_REUSE_FROM)
    if(owner STREQUAL "kv_library_pch")
      set_target_properties(${lib} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM kv_library_fuzz_pch)
    endif()
  endforeach()
endfunction()

# Called once at the end of the top-level CMakeLists.txt, when every target is known: the options
# every compiled target of this tree takes, however it was made (kv_library, a plain
# add_executable in bench/ or tools/, a precompiled header's owner). Folders outside the source
# tree (GoogleTest's, for Windows) are skipped.
function(kv_own_target_options)
  set(options)
  if(KV_WERROR)
    list(APPEND options -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # A false report inside libstdc++ 12 that clang makes and GCC does not: see the header.
    list(APPEND options "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/clang-stl-tempbuf.h>")
  endif()
  if(NOT options)
    return()
  endif()
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${sub} NORMALIZE inside)
      if(inside)
        list(APPEND pending ${sub})
      endif()
    endforeach()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        target_compile_options(${target} PRIVATE ${options})
      endif()
    endforeach()
  endwhile()
endfunction()
