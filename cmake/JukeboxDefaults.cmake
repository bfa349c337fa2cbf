# Compiler settings every target of the project shares.
set(JUKEBOX_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Werror)
# GCC 12 reports false restrict, bounds and string-overread faults inside std::string when it
# inlines deeply (-O3); they are known compiler faults, not ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND JUKEBOX_WARNINGS -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow
         -Wno-stringop-overread)
endif()
set(JUKEBOX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

function(jukebox_defaults target)
    target_compile_options(${target} PRIVATE ${JUKEBOX_WARNINGS})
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
