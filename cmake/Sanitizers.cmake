# Builds with the compiler's run-time checks, in a build folder of their
# own (tools/sanitize.sh): TORVEK_SANITIZE names them as -fsanitize= takes
# them ("address,undefined", "thread"), and every program, library and test
# is built with them. Any report ends the program with a failure: the
# checks do not recover, and tools/sanitize.sh halts on the first error.
# TORVEK_FUZZ adds libFuzzer's coverage to everything (clang only) and the
# fuzz targets (fuzz/).
set(TORVEK_SANITIZE "" CACHE STRING
    "Run-time checks to build with, as -fsanitize= takes them (address,undefined; thread)")
option(TORVEK_FUZZ "Build the fuzz targets (fuzz/) with libFuzzer; clang only" OFF)

if(TORVEK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzz targets need clang's libFuzzer: configure with "
                            "-DCMAKE_CXX_COMPILER=clang++-14 (Debian: clang-14, libclang-rt-14-dev).")
    endif()
    if(NOT TORVEK_SANITIZE)
        set(TORVEK_SANITIZE "address,undefined")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TORVEK_SANITIZE)
    add_compile_options(-fsanitize=${TORVEK_SANITIZE} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${TORVEK_SANITIZE})
endif()

# The programs a sanitized folder needs, built as one target so that they
# build side by side: tools/sanitize.sh names those of the quick label.
set(TORVEK_CHOSEN_PROGRAMS "" CACHE STRING "Targets the target chosen_programs builds")
if(TORVEK_CHOSEN_PROGRAMS)
    add_custom_target(chosen_programs)
    add_dependencies(chosen_programs ${TORVEK_CHOSEN_PROGRAMS})
endif()
