# Shared build rules: warnings (as errors in our own builds), sanitizers, and helpers that keep
# each module's CMakeLists.txt to a few lines.

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                    -Wno-missing-field-initializers)
# On in scripts/build (our builds and CI); off for a plain configure, so that a packager's newer
# or older compiler with warnings of its own still builds the program.
option(QUILLO_WERROR "Treat compiler warnings as errors" OFF)
if(QUILLO_WERROR)
    add_compile_options(-Werror)
endif()

if(QUILLO_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined
                        # GCC 12 reports false uninitialised reads in std::function and
                        # std::regex once ASan instruments them.
                        -Wno-maybe-uninitialized)
    add_link_options(-fsanitize=address,undefined)
elseif(QUILLO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(QUILLO_FUZZ)
    # Every library is instrumented for coverage so the fuzzers can steer into it.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT QUILLO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QUILLO_SANITIZE must be empty, address or thread")
endif()

# quillo_module(<name> SOURCES ... [DEPS ...] [PKG ...])
# A static library "quillo_<name>" whose public headers live in <folder>/include.
# DEPS are other targets, PKG pkg-config module names.
function(quillo_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PKG" ${ARGN})
    add_library(quillo_${name} STATIC ${ARG_SOURCES})
    target_include_directories(quillo_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                               PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(quillo_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
    foreach(pkg IN LISTS ARG_PKG)
        string(MAKE_C_IDENTIFIER "${pkg}" pkg_id)
        pkg_check_modules(PC_${pkg_id} REQUIRED IMPORTED_TARGET ${pkg})
        target_link_libraries(quillo_${name} PUBLIC PkgConfig::PC_${pkg_id})
    endforeach()
endfunction()

# quillo_test(<name> SOURCES ... [DEPS ...] [THREADED] [LABELS ...] [TIMEOUT s])
# A GoogleTest executable registered with CTest. In the ThreadSanitizer build only the
# tests marked THREADED are built and run.
function(quillo_test name)
    cmake_parse_arguments(ARG "THREADED" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
    if(QUILLO_SANITIZE STREQUAL "thread" AND NOT ARG_THREADED)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    # The test's own code drives peers and checks results; unoptimised it compiles in about
    # half the time (most of a build is test code), while the code under test keeps the
    # build's optimisation.
    target_compile_options(${name} PRIVATE -O0)
    target_compile_definitions(${name} PRIVATE
        QUILLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUILLO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# quillo_fuzzer(<name> SOURCES ... [DEPS ...])
# With QUILLO_FUZZ a libFuzzer program. Otherwise (the normal and ASan test builds) the target is
# linked with a small replay main and registered with CTest as <name>_replay, which runs every
# input in tests/fuzz/corpus/<name without "fuzz_"> once.
function(quillo_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/QuietOutput.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    if(QUILLO_FUZZ)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        return()
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE quillo_fuzz_replay)
    string(REGEX REPLACE "^fuzz_" "" corpus ${name})
    add_test(NAME ${name}_replay
             COMMAND ${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${corpus})
    set_tests_properties(${name}_replay PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()
