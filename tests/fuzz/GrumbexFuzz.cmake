# Fuzzing of the program's parsers, and the replay of what the fuzzers found.
#
# grumbex_fuzz_target(<name> HARNESS <source> LIBRARIES <targets>... CORPUS <folder>)
#
# The harness defines LLVMFuzzerTestOneInput(), feeds the bytes to the parser and aborts when the result breaks one
# of the parser's promises. Every build gets replay_<name>, the harness with a main() that runs each file of the
# corpus through it once, and the CTest test fuzz_corpus_<name> that does so. With -DGRUMBEX_FUZZ=ON and clang, the
# build also gets the libFuzzer binary fuzz_<name>:
#
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DGRUMBEX_FUZZ=ON
#   cmake --build build-fuzz --target fuzz_<name>
#   build-fuzz/.../fuzz_<name> -max_total_time=300 /tmp/grown-<name> <corpus folder>
#   build-fuzz/.../fuzz_<name> -merge=1 -use_counters=0 /tmp/merged <corpus folder> /tmp/grown-<name>
#
# and the merged folder, which stays small, replaces the corpus folder. Inputs that once broke a parser stay in the
# corpus under names starting with "crash-".
option(GRUMBEX_FUZZ "Build the libFuzzer harnesses (needs clang)" OFF)

set(GRUMBEX_FUZZ_BUILD OFF)
if(GRUMBEX_FUZZ)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(GRUMBEX_FUZZ_BUILD ON)
        # Every library the harnesses link is compiled with the fuzzer's coverage instrumentation, and everything is
        # built with the sanitizers, which hold the instrumentation's run-time hooks.
        target_compile_options(grumbex_common_cfg INTERFACE -fsanitize=fuzzer-no-link)
        if(NOT GRUMBEX_SANITIZE)
            target_compile_options(grumbex_common_cfg INTERFACE
                -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
            target_link_options(grumbex_common_cfg INTERFACE -fsanitize=address,undefined)
        endif()
    else()
        message(WARNING "GRUMBEX_FUZZ needs clang as the C++ compiler; the fuzz harnesses are not built.")
    endif()
endif()

set(GRUMBEX_FUZZ_REPLAY_MAIN "${CMAKE_CURRENT_LIST_DIR}/FuzzReplay.cpp")

function(grumbex_fuzz_target name)
    cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "HARNESS;CORPUS" "LIBRARIES")
    if(NOT FUZZ_HARNESS OR NOT FUZZ_CORPUS)
        message(FATAL_ERROR "grumbex_fuzz_target(${name}) needs HARNESS and CORPUS")
    endif()
    cmake_path(ABSOLUTE_PATH FUZZ_CORPUS BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")

    add_executable(replay_${name} ${FUZZ_HARNESS} "${GRUMBEX_FUZZ_REPLAY_MAIN}")
    target_link_libraries(replay_${name} PRIVATE ${FUZZ_LIBRARIES} Qt6::Core grumbex_common_cfg)
    add_test(NAME fuzz_corpus_${name} COMMAND replay_${name} "${FUZZ_CORPUS}")
    set_tests_properties(fuzz_corpus_${name} PROPERTIES ENVIRONMENT "${GRUMBEX_TEST_ENV}")

    if(GRUMBEX_FUZZ_BUILD)
        add_executable(fuzz_${name} ${FUZZ_HARNESS})
        target_link_libraries(fuzz_${name} PRIVATE ${FUZZ_LIBRARIES} grumbex_common_cfg)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    endif()
endfunction()
