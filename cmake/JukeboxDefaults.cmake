# Compiler settings every target of the project shares.
set(JUKEBOX_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Werror)
# GCC 12 reports false restrict, bounds and string-overread faults inside std::string when it
# inlines deeply (-O3); they are known compiler faults, not ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND JUKEBOX_WARNINGS -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow
         -Wno-stringop-overread)
endif()
# Debian's hardening for what users run: fortified string and memory calls, stack protection,
# full RELRO (read-only relocations, resolved at start) and position-independent executables.
# The sanitized test build goes without: the sanitizers replace those checks. Fortification
# needs optimisation, so a Debug build leaves it out.
set(JUKEBOX_HARDENING_COMPILE_FLAGS)
set(JUKEBOX_HARDENING_LINK_FLAGS)
if(JUKEBOX_HARDENING AND NOT JUKEBOX_SANITIZE)
    include(CheckCXXCompilerFlag)
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES C CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    list(APPEND JUKEBOX_HARDENING_COMPILE_FLAGS
        $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>
        -fstack-protector-strong -Wformat -Werror=format-security)
    foreach(flag -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "JUKEBOX_HAS${flag}" flag_variable)
        check_cxx_compiler_flag(${flag} ${flag_variable})
        if(${flag_variable})
            list(APPEND JUKEBOX_HARDENING_COMPILE_FLAGS ${flag})
        endif()
    endforeach()
    list(APPEND JUKEBOX_HARDENING_LINK_FLAGS -Wl,-z,relro -Wl,-z,now)
endif()

# Builds of one commit in different directories give the same bytes: paths into the source and
# build trees are recorded relative to them (the build tree's map comes last, so it wins when
# the build lies inside the sources). The sanitized test build keeps whole paths, for its
# reports and the debugger.
set(JUKEBOX_PREFIX_MAP_FLAGS)
if(NOT JUKEBOX_SANITIZE)
    list(APPEND JUKEBOX_PREFIX_MAP_FLAGS -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
    if(NOT PROJECT_BINARY_DIR STREQUAL PROJECT_SOURCE_DIR)
        list(APPEND JUKEBOX_PREFIX_MAP_FLAGS -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
    endif()
endif()

set(JUKEBOX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

function(jukebox_defaults target)
    target_compile_options(${target} PRIVATE ${JUKEBOX_WARNINGS} ${JUKEBOX_PREFIX_MAP_FLAGS}
        ${JUKEBOX_HARDENING_COMPILE_FLAGS})
    target_link_options(${target} PRIVATE ${JUKEBOX_HARDENING_LINK_FLAGS})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    if(JUKEBOX_SANITIZE)
        target_compile_options(${target} PRIVATE ${JUKEBOX_SANITIZER_FLAGS})
        target_link_options(${target} PRIVATE ${JUKEBOX_SANITIZER_FLAGS})
    endif()
    # The libraries the fuzz targets link carry coverage, so the fuzzers are guided through them.
    if(JUKEBOX_FUZZ)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()

# A companion the jukebox starts for every song links libstdc++ statically: resolving its
# symbols at each start costs more than the work the program does. Only for programs whose
# libraries are all C (a C++ library of its own would bring the shared libstdc++ besides).
function(jukebox_static_cxx_runtime target)
    if(NOT JUKEBOX_SANITIZE)
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()

# A program that loads dozens of shared libraries (the player: SDL brings some sixty) has the C
# and C++ runtimes linked first. The loader looks each symbol a library needs up in the
# libraries in the order the program names them, and the compiler names the runtimes last, so
# every one of the thousands of symbols the others take from them was looked for in each of the
# program's other libraries first: the loader's work for the player's start goes from 14.1 to
# 13.2 million instructions. Not for the sanitized build, whose runtime comes first of all.
if(NOT JUKEBOX_SANITIZE)
    include(CheckCXXSourceCompiles)
    set(JUKEBOX_RUNTIMES_FIRST
        LINKER:--push-state,--no-as-needed -l:libc.so.6 -l:libstdc++.so.6 LINKER:--pop-state)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${JUKEBOX_RUNTIMES_FIRST})
    check_cxx_source_compiles("int main() { return 0; }" JUKEBOX_CAN_LINK_RUNTIMES_FIRST)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()
function(jukebox_runtimes_first target)
    if(JUKEBOX_CAN_LINK_RUNTIMES_FIRST)
        target_link_options(${target} PRIVATE ${JUKEBOX_RUNTIMES_FIRST})
    endif()
endfunction()

# A GoogleTest executable registered with CTest: jukebox_test(name SOURCES ... LIBS ...)
function(jukebox_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    jukebox_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # One environment entry only: a list here would be split into further property names.
    set(discovered_properties ENVIRONMENT "JUKEBOX_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
    if(ARG_LABELS)
        list(APPEND discovered_properties LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${discovered_properties})
endfunction()

# A libFuzzer target with a short CTest run over its seed corpus:
# jukebox_fuzz(name SOURCES ... LIBS ... CORPUS dir)
function(jukebox_fuzz name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    jukebox_defaults(${name})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    set(corpus_copy ${CMAKE_BINARY_DIR}/fuzz/${name}_corpus)
    add_test(NAME fuzz.${name}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            sh -c "rm -rf '${corpus_copy}' && mkdir -p '${corpus_copy}' && cp -r '${ARG_CORPUS}'/. '${corpus_copy}'/ && exec '$<TARGET_FILE:${name}>' -max_total_time=20 -rss_limit_mb=2048 -timeout=10 '${corpus_copy}'")
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()
