# Shared build settings: dependencies, flags, the bundle layout and helpers
# that every folder's CMakeLists.txt uses.

find_package(PkgConfig REQUIRED)
pkg_check_modules(GTKMM REQUIRED IMPORTED_TARGET gtkmm-3.0)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(MD4C REQUIRED IMPORTED_TARGET md4c)
pkg_check_modules(FONTS REQUIRED IMPORTED_TARGET fontconfig pangoft2)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)

if(QUORLEN_CCACHE)
  find_program(CCACHE_PROGRAM ccache)
  if(CCACHE_PROGRAM)
    # Without this sloppiness ccache refuses every TU that uses the shared PCH.
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
  endif()
endif()

# Everything is compiled -fPIC (executables included) so one precompiled
# header serves shared libraries, programs and tests alike.
add_compile_options(-fPIC -Wall -Wextra -Wno-missing-field-initializers -Winvalid-pch)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  # g++ only turns coroutine symmetric transfer into a tail call with this on.
  add_compile_options(-foptimize-sibling-calls)
endif()
if(QUORLEN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()



# The test programs' own sources (their cases and mains) may take flags of
# their own: the test command compiles them -O0, in a little over half the
# time. They are thin glue around the code under test, which keeps the
# build's flags, and share a precompiled header built with theirs.
set(QUORLEN_TEST_CODE_FLAGS "" CACHE STRING "Compile flags added to the test programs' own sources")
separate_arguments(QUORLEN_TEST_CODE_FLAG_LIST UNIX_COMMAND "${QUORLEN_TEST_CODE_FLAGS}")
function(quorlen_test_code_flags name)
  if(QUORLEN_TEST_CODE_FLAG_LIST)
    target_compile_options(${name} PRIVATE ${QUORLEN_TEST_CODE_FLAG_LIST})
    target_precompile_headers(${name} REUSE_FROM quorlen_test_pch)
  else()
    target_precompile_headers(${name} REUSE_FROM quorlen_pch)
  endif()
endfunction()

# Bundle layout in the build tree, identical to the installed one:
#   bundle/quorlen, bundle/lib/*.so, bundle/data/assets/
set(QUORLEN_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${QUORLEN_BUNDLE_DIR}/lib)
set(CMAKE_INSTALL_RPATH "$ORIGIN/lib")
set(CMAKE_BUILD_RPATH_USE_ORIGIN OFF)

# Include paths and flags shared by every target, so the PCH stays valid.
add_library(quorlen_common INTERFACE)
target_include_directories(quorlen_common INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(quorlen_common INTERFACE PkgConfig::GTKMM nlohmann_json::nlohmann_json Threads::Threads)

# Unity builds: the sources of a library or test program are compiled in
# batches of a few files, which saves most of the per-file cost (parsing the
# precompiled header, sanitizer start-up code) while leaving enough batches to
# keep every core busy. Helpers in anonymous namespaces therefore need names
# that are unique within their target; a file that cannot share a batch gets
# the SKIP_UNITY_BUILD_INCLUSION source property.
function(quorlen_unity_build name)
  if(QUORLEN_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
    # g++ takes every source in a batch for a header and warns about each
    # coroutine frame or class that holds a type of an anonymous namespace.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# quorlen_add_library(<name> [SOURCES ...] [LIBS ...]) — a shared library of
# the bundle (lib/), with the shared precompiled header.
function(quorlen_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC quorlen_common ${ARG_LIBS})
  target_precompile_headers(${name} REUSE_FROM quorlen_pch)
  quorlen_unity_build(${name})
  # Libraries find each other beside themselves (RUNPATH is not inherited).
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
  # A library's references to its own functions (calls, vtable entries) are
  # bound when it is linked: at start-up the loader would otherwise look each
  # one up by name through every library loaded before. Relative relocations
  # are stored packed, which leaves fewer pages of the file to read. A symbol
  # left undefined fails the link, not the first dlopen. Template code of
  # other libraries stays local (library-exports.map).
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions -Wl,-z,pack-relative-relocs -Wl,-z,defs
                      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/library-exports.map)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/library-exports.map)
  install(TARGETS ${name} LIBRARY DESTINATION lib COMPONENT bundle)
endfunction()

# quorlen_link_startup_order(<target> <list>) — compiles <target>'s own
# sources one function per section and links the functions named in <list>
# (mangled names, one a line, written by scripts/startup-order.sh) first in
# its .text, together. The kernel maps 64 KB around each page of code
# touched, so the few hundred functions the sign-in page runs, spread over
# the whole text, mapped nearly all of it. The linker script is the linker's
# own for shared libraries with those functions put first in .text (an
# output section of their own would hide their symbols from valgrind, which
# only reads those in .text). Names that no longer exist match no section.
function(quorlen_link_startup_order target list)
  target_compile_options(${target} PRIVATE -ffunction-sections)
  set(dir ${CMAKE_BINARY_DIR}/startup-order)
  file(MAKE_DIRECTORY ${dir})
  # The linker is asked for its script once per configure run.
  get_property(probed GLOBAL PROPERTY QUORLEN_LINKER_SCRIPT SET)
  if(NOT probed)
    separate_arguments(flags UNIX_COMMAND "${CMAKE_SHARED_LINKER_FLAGS}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} -shared -Wl,--verbose -o ${dir}/probe.so
                    OUTPUT_VARIABLE verbose ERROR_QUIET)
    file(REMOVE ${dir}/probe.so)
    # GNU ld prints its script between two lines of "="; other linkers print
    # none and the library is linked as it would be without the order.
    set(script "")
    if(verbose MATCHES "\n=+\n(.*)\n=+\n")
      set(script "${CMAKE_MATCH_1}")
    endif()
    set_property(GLOBAL PROPERTY QUORLEN_LINKER_SCRIPT "${script}")
  endif()
  get_property(script GLOBAL PROPERTY QUORLEN_LINKER_SCRIPT)
  file(STRINGS ${list} names REGEX "^[A-Za-z_][A-Za-z0-9_.$]*$")
  # The C runtime's frame_dummy and register_tm_clones run when the library
  # is loaded.
  set(patterns "    *crtbeginS.o(.text)\n")
  foreach(name IN LISTS names)
    # g++ puts code it deems run once (static initialisers, anything named
    # main) in .text.startup.<name>. A complete constructor or destructor
    # (C1, D1) is an alias of the base one (C2, D2), whose section holds it.
    set(sections ".text.${name}" ".text.startup.${name}")
    string(REGEX REPLACE "([CD])1([EI])" "\\12\\2" base "${name}")
    if(NOT base STREQUAL name)
      list(APPEND sections ".text.${base}")
    endif()
    list(JOIN sections " " sections)
    string(APPEND patterns "    *(${sections})\n")
  endforeach()
  string(REGEX REPLACE "(\n  \\.text[ ]*:[ ]*\n  {\n)" "\\1${patterns}" ordered "${script}")
  if(ordered STREQUAL script)
    message(WARNING "The linker printed no script with a .text to order (not GNU ld?): ${target} is linked without its start-up order")
    return()
  endif()
  set(QUORLEN_STARTUP_SCRIPT "${ordered}")
  file(CONFIGURE OUTPUT ${dir}/${target}.ld CONTENT "@QUORLEN_STARTUP_SCRIPT@\n" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  target_link_options(${target} PRIVATE -Wl,-T,${dir}/${target}.ld)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${dir}/${target}.ld)
endfunction()

# quorlen_add_platform_library(<name> SOURCES ... [LIBS ...]) — one layer of
# the platform, built into lib/libquorlen_platform.so with the others: each
# shared library costs the pages the loader and the kernel's read-around
# map in it, and the small ones were mapped whole at start-up. <name> stays
# the target to link; it brings the combined library.
set(QUORLEN_PLATFORM_LAYERS quorlen_base quorlen_storage quorlen_ui quorlen_embedding quorlen_services
    quorlen_media_api)
function(quorlen_add_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(external ${ARG_LIBS})
  list(REMOVE_ITEM external ${QUORLEN_PLATFORM_LAYERS})
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  target_link_libraries(${name}_objects PUBLIC quorlen_common ${external})
  target_precompile_headers(${name}_objects REUSE_FROM quorlen_pch)
  # One section per function, for the start-up order (quorlen_link_startup_order).
  target_compile_options(${name}_objects PRIVATE -ffunction-sections)
  quorlen_unity_build(${name}_objects)
  target_sources(quorlen_platform PRIVATE $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(quorlen_platform PUBLIC ${external})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE quorlen_platform)
endfunction()

# quorlen_add_test(<name> SOURCES ... [LIBS ...] [DISPLAY] [KEYRING] [GL_DRIVER]
#                  [ONE_PROCESS [SHARDS n]] [RESOURCE_LOCK ...] [TIMEOUT s])
# One executable per area. By default each test case runs in its own process
# (own XDG directories, GTK and D-Bus state, singletons). ONE_PROCESS runs all
# cases of the program in one process, as one CTest test named after the
# program: only for programs whose cases build everything they use in their
# fixtures and leave no process-wide state behind. SHARDS splits those cases
# over n processes (CTest tests <name>_0 ... <name>_<n-1>, GoogleTest's own
# sharding), so a long program neither outlasts its timeout nor runs alone at
# the end of a run on few cores. TIMEOUT is per case, or for the whole program
# (each shard) with ONE_PROCESS.
# DISPLAY tests need the Xvfb display the test command provides.
function(quorlen_add_test name)
  cmake_parse_arguments(ARG "DISPLAY;KEYRING;GL_DRIVER;ONE_PROCESS;FAST_UNWIND" "TIMEOUT;SHARDS" "SOURCES;LIBS;RESOURCE_LOCK" ${ARGN})
  set(kind unit)
  if(ARG_DISPLAY)
    set(kind ui)
  endif()
  if(ARG_GL_DRIVER)
    # Run by hand with fast_unwind_on_malloc=0, the GL driver's JIT deadlocks
    # the unwinder: the program restarts itself with fast unwinding.
    list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/gl_driver_unwinding.cc)
  endif()
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:quorlen_test_main_${kind}>)
  target_link_libraries(${name} PRIVATE quorlen_common quorlen_test_support GTest::gtest GTest::gmock ${ARG_LIBS})
  quorlen_test_code_flags(${name})
  quorlen_unity_build(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Generous: a process of an AddressSanitizer build takes tens of seconds just
  # to start and exit when every core is busy. A hang still fails, later.
  if(NOT ARG_TIMEOUT)
    if(ARG_ONE_PROCESS)
      set(ARG_TIMEOUT 900)
    else()
      set(ARG_TIMEOUT 300)
    endif()
  endif()
  # One value per property: gtest_discover_tests flattens lists.
  set(label unit)
  if(ARG_DISPLAY)
    set(label ui)
  elseif(ARG_KEYRING)
    set(label keyring)
  endif()
  # The process prints its stacks shortly before a timeout (HangReport).
  set(props LABELS ${label} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT QUORLEN_TEST_TIMEOUT_SECONDS=${ARG_TIMEOUT})
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  if(ARG_GL_DRIVER)
    # LeakSanitizer's exit-time tracer crashes (signal 11, after the tests
    # passed) while it stops the GL driver's worker threads on some hosts.
    # These processes keep every AddressSanitizer check but the exit-time
    # leak scan; the player's own teardown is leak-checked by the GL-free
    # player tests. Without the scan, full malloc stacks only cost time.
    list(APPEND props ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0:fast_unwind_on_malloc=1")
  endif()
  if(ARG_FAST_UNWIND AND NOT ARG_GL_DRIVER)
    # Full malloc stacks make every allocation unwind through GTK's frames: a
    # test that lays out whole pages takes minutes instead of seconds. Short
    # stacks cannot match the suppressions of the system libraries' leaks, so
    # these processes skip the exit-time leak scan and keep every other
    # AddressSanitizer check; the pages' own tests leak-check them.
    list(APPEND props ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0:fast_unwind_on_malloc=1")
  endif()
  if(ARG_ONE_PROCESS AND ARG_SHARDS)
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${name}_${shard} COMMAND ${name})
      set_tests_properties(${name}_${shard} PROPERTIES ${props})
      set_property(TEST ${name}_${shard} APPEND PROPERTY ENVIRONMENT GTEST_TOTAL_SHARDS=${ARG_SHARDS}
                                                                     GTEST_SHARD_INDEX=${shard})
    endforeach()
  elseif(ARG_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${props})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
                         PROPERTIES ${props})
  endif()
endfunction()
