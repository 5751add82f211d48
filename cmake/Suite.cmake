# Shared build settings and helpers of the suite.

set(SUITE_WARNINGS -Wall -Wextra)
if(SUITE_WERROR)
  list(APPEND SUITE_WARNINGS -Werror)
endif()

if(SUITE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SUITE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# clang links its sanitizer runtime statically into programs by default, and
# the deliverable libraries are linked with --no-undefined: link the shared
# AddressSanitizer runtime everywhere (as gcc does), so that one runtime
# serves a program and every library it loads. Programs of the build tree
# find it by their rpath; the fuzz programs load it first too (fuzz/).
# clang's shared ThreadSanitizer runtime crashes at start on current kernels:
# there the programs keep the static runtime, and the libraries leave its
# symbols to the program that loads them (no --no-undefined).
set(SUITE_LINK_NO_UNDEFINED TRUE)
if(SUITE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_link_options(-shared-libsan)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                  OUTPUT_VARIABLE SUITE_SANITIZER_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND CMAKE_BUILD_RPATH ${SUITE_SANITIZER_RUNTIME_DIR})
elseif(SUITE_TSAN AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(SUITE_LINK_NO_UNDEFINED FALSE)
endif()
# With SUITE_FUZZ the libraries carry libFuzzer's coverage hooks, so the fuzz
# programs (fuzz/) can be built in the same tree as the tests; test programs
# stay without them. Without a fuzzer linked in, the hooks are the sanitizer
# runtime's empty defaults.
set(SUITE_COVERAGE_FLAGS "")
if(SUITE_FUZZ)
  set(SUITE_COVERAGE_FLAGS -fsanitize=fuzzer-no-link)
endif()

# suite_library(<name> [RECURSE] [EXCLUDE <files...>] [DEPS <targets...>])
# One static library from the .cpp files of the calling folder (not its
# subfolders, which are libraries of their own; with RECURSE the subfolders'
# files too, for a library whose subfolders are only folders), but for the
# EXCLUDE files that another target of the folder builds. Headers are
# included by their path from the project root: #include "base/QKMutex.h".
function(suite_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "EXCLUDE;DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${SUITE_WARNINGS} ${SUITE_COVERAGE_FLAGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(SUITE_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${SUITE_UNITY_BATCH})
  endif()
endfunction()

# suite_test(<prefix> [DEPS <targets...>] [PCH <headers...>] [SHARDS <n>]
#            [ALONE <files...>] [UNITY <n>])
# One GoogleTest program per tests folder, named <prefix>, built from every
# .cpp file of the folder (a file that does not compile stops its folder's
# program). Test suite names must be unique within the folder. A test file
# whose cases need a process of their own (they fill a process-wide table
# that cannot be emptied, or check what happens first in a process) is named
# under ALONE and becomes the program <prefix>_<file name>.
#
# UNITY <n> compiles the program's files n at a time as one source: for
# folders whose files each instantiate the same large templates (the model's
# round trips), that is most of their compile time, paid once per group.
# Names at file scope, anonymous namespace included, must then be unique
# within the folder.
#
# CTest runs a program's cases in one process (test "<prefix>", label
# "program"), split into SHARDS processes (default 1) by GoogleTest's own
# sharding for programs whose cases take long; a failure names the failing
# case in the output. Every case is also listed as a CTest test of its own
# (label "case", discovered when CTest runs, not at build time), so that one
# case can be run alone: ctest -L case -R <Suite.Case>. scripts/test.sh runs
# -L program. A program that runs threads also carries the label "threads":
# scripts/tsan.sh runs every such program, all its cases, under
# ThreadSanitizer (see suite_starts_threads).
#
# GoogleTest, GoogleMock and the standard headers are precompiled for each
# program; PCH adds headers of the program's own area (an engine header for
# the model's tests, say).
function(suite_test prefix)
  cmake_parse_arguments(ARG "" "SHARDS;UNITY" "DEPS;PCH;ALONE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(shards 1)
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  endif()
  foreach(alone IN LISTS ARG_ALONE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${alone})
    get_filename_component(stem ${alone} NAME_WE)
    suite_test_program(${prefix}_${stem} 1 "${ARG_DEPS}" "${ARG_PCH}" ${CMAKE_CURRENT_SOURCE_DIR}/${alone})
  endforeach()
  if(srcs)
    suite_test_program(${prefix} ${shards} "${ARG_DEPS}" "${ARG_PCH}" ${srcs})
    if(ARG_UNITY)
      set_target_properties(${prefix} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ARG_UNITY})
    endif()
  endif()
endfunction()

# What starts a thread: the standard library's, the system's and SDL's
# calls and the suite's own thread classes.
set(SUITE_THREAD_START_REGEX
    "std::thread|std::async|std::jthread|pthread_create|SDL_CreateThread|SDL_OpenAudio|QKThread|GThread|ThreadBase")

# suite_starts_threads(<out> <deps> <sources...>): whether a test program
# runs more than one thread, so that scripts/tsan.sh runs it (CTest label
# "threads"): one of its own sources, or of a library of this tree that it
# names in DEPS, starts a thread. The libraries that every library links
# (the base) do not count through others: a model test that links the base
# never starts its threads. Each library is read once per configure.
function(suite_starts_threads out deps)
  set(files ${ARGN})
  foreach(dep IN LISTS deps)
    if(NOT TARGET ${dep})
      continue()
    endif()
    get_target_property(imported ${dep} IMPORTED)
    if(imported)
      continue()
    endif()
    get_property(known GLOBAL PROPERTY SUITE_THREADS_${dep} SET)
    if(NOT known)
      get_target_property(dep_dir ${dep} SOURCE_DIR)
      get_target_property(dep_sources ${dep} SOURCES)
      set(found FALSE)
      foreach(source IN LISTS dep_sources)
        if(NOT IS_ABSOLUTE ${source})
          set(source ${dep_dir}/${source})
        endif()
        if(EXISTS ${source})
          file(STRINGS ${source} hits REGEX "${SUITE_THREAD_START_REGEX}" LIMIT_COUNT 1)
          if(hits)
            set(found TRUE)
            break()
          endif()
        endif()
      endforeach()
      set_property(GLOBAL PROPERTY SUITE_THREADS_${dep} ${found})
    endif()
    get_property(found GLOBAL PROPERTY SUITE_THREADS_${dep})
    if(found)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  foreach(source IN LISTS files)
    file(STRINGS ${source} hits REGEX "${SUITE_THREAD_START_REGEX}" LIMIT_COUNT 1)
    if(hits)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# The headers every test program precompiles: compiled once, in the small
# program suite_test_pch (a program, so that it compiles as position
# independent executable code like the tests), and reused by every program
# that adds none of its own, where each program used to compile them again.
set(SUITE_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory> <mutex>
  <set> <string> <thread> <vector>)
function(suite_test_pch)
  if(TARGET suite_test_pch)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/suite_test_pch.cpp)
  file(CONFIGURE OUTPUT ${source}
       CONTENT "// Carries the test programs' precompiled headers.\nint main() { return 0; }\n")
  add_executable(suite_test_pch ${source})
  target_compile_options(suite_test_pch PRIVATE ${SUITE_WARNINGS})
  target_link_libraries(suite_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(suite_test_pch PRIVATE ${SUITE_TEST_PCH_HEADERS})
endfunction()

# suite_test_program(<name> <shards> <deps> <pch> <sources...>): one program
# of suite_test with its CTest entries.
function(suite_test_program name shards deps pch)
  # Where a test finds the data files of its own folder (golden lines): in a
  # source of its own, not a compile definition, so that the other objects
  # do not depend on the checkout's path and the compiler cache shares them.
  set(dir_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_source_dir.cpp)
  file(GENERATE OUTPUT ${dir_source}
       CONTENT "extern const char* const suiteTestSourceDir;\nconst char* const suiteTestSourceDir = \"${CMAKE_CURRENT_SOURCE_DIR}\";\n")
  add_executable(${name} ${ARGN} ${dir_source})
  set_source_files_properties(${dir_source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${SUITE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${deps} GTest::gtest GTest::gmock GTest::gtest_main)
  if(SUITE_PCH AND pch)
    target_precompile_headers(${name} PRIVATE ${SUITE_TEST_PCH_HEADERS} ${pch})
  elseif(SUITE_PCH)
    suite_test_pch()
    target_precompile_headers(${name} REUSE_FROM suite_test_pch)
  endif()
  set(labels program)
  suite_starts_threads(threads "${deps}" ${ARGN})
  if(threads)
    list(APPEND labels threads)
  endif()
  if(shards EQUAL 1)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600)
  else()
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      add_test(NAME ${name}_shard${index} COMMAND ${name} --gtest_brief=1)
      set_tests_properties(${name}_shard${index} PROPERTIES LABELS "${labels}" TIMEOUT 600
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS case TIMEOUT 300)
endfunction()

# suite_shared_library(<target> OUTPUT_NAME <name> VERSION_SCRIPT <file>
#                      [SOURCES <files...>] [WHOLE <static libraries...>]
#                      [LIBS <libraries...>] [HEADERS <headers...>]
#                      [HEADER_DIR <dir>] [FLAT_HEADERS] [DESCRIPTION <text>])
# A deliverable shared library: hidden visibility, the version script alone
# decides what is exported (also of the code that comes from WHOLE, which is
# linked whole, so no anchor object is needed to pull an export in), the
# project's version with its major number as SOVERSION, and install rules for
# the library, its public HEADERS (paths from the project root, installed
# below include/<HEADER_DIR> with their folders, or without them when
# FLAT_HEADERS) and a pkg-config file <OUTPUT_NAME>.pc.
function(suite_shared_library target)
  cmake_parse_arguments(ARG "FLAT_HEADERS" "OUTPUT_NAME;VERSION_SCRIPT;HEADER_DIR;DESCRIPTION"
                        "SOURCES;WHOLE;LIBS;HEADERS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(NOT sources)
    # Everything comes from WHOLE; CMake still wants a source of the target.
    # Written only when its text changes, so a second configure does not
    # make the library link again.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(CONFIGURE OUTPUT ${sources} CONTENT "// ${target} is linked from its static libraries alone.\n")
  endif()
  add_library(${target} SHARED ${sources})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    # Installed side by side in lib/: a library finds the others it needs
    # there, whatever the program's own search path.
    INSTALL_RPATH "\$ORIGIN")
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${SUITE_WARNINGS})
  # Whole archives by plain linker flags: the WHOLE_ARCHIVE link feature
  # refuses a library that also comes in as another's dependency.
  foreach(lib IN LISTS ARG_WHOLE)
    target_link_libraries(${target} PRIVATE -Wl,--whole-archive "$<TARGET_FILE:${lib}>"
                          -Wl,--no-whole-archive ${lib})
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${ARG_VERSION_SCRIPT}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_VERSION_SCRIPT})
  install(TARGETS ${target} LIBRARY DESTINATION lib COMPONENT ${ARG_OUTPUT_NAME})
  set(header_dir ${ARG_OUTPUT_NAME})
  if(ARG_HEADER_DIR)
    set(header_dir ${ARG_HEADER_DIR})
  endif()
  foreach(header IN LISTS ARG_HEADERS)
    set(sub "")
    if(NOT ARG_FLAT_HEADERS)
      get_filename_component(sub ${header} DIRECTORY)
    endif()
    install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION include/${header_dir}/${sub}
            COMPONENT ${ARG_OUTPUT_NAME})
  endforeach()
  set(PC_NAME ${ARG_OUTPUT_NAME})
  set(PC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(PC_INCLUDE_DIR ${header_dir})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/library.pc.in
                 ${CMAKE_BINARY_DIR}/pkgconfig/${ARG_OUTPUT_NAME}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${ARG_OUTPUT_NAME}.pc DESTINATION lib/pkgconfig
          COMPONENT ${ARG_OUTPUT_NAME})
endfunction()
