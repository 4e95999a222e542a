# Helpers that keep every directory of kit/ and app/ one library target.

set(ZELVO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
# Lets ccache hash the precompiled header's preprocessed text.
if(CMAKE_CXX_COMPILER_LAUNCHER)
    add_compile_options(-fpch-preprocess)
endif()

if(ZELVO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# zelvo_add_library(<target> [LINKS <targets>...])
# Sources are every .cpp/.h of the calling directory; the library's include root is the repository root so that
# headers are included as "kit/<area>/<file>.h".
function(zelvo_add_library target)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    list(FILTER sources INCLUDE REGEX "\\.(cpp|h)$")
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.cpp$")
    if(NOT compiled)
        message(STATUS "${target}: no sources yet, not built")
        return()
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_compile_options(${target} PRIVATE ${ZELVO_WARNINGS})
    target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
    if(ARG_LINKS)
        target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    endif()
    target_precompile_headers(${target} PRIVATE <QString> <QList> <QDateTime> <vector> <optional> <string>)
endfunction()

# zelvo_add_test(<name> [LINKS <targets>...])
# One GoogleTest executable of every .cpp of the calling directory, with the shared test main.
function(zelvo_add_test name)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.cpp$")
    if(NOT compiled)
        message(STATUS "${name}: no tests yet, not built")
        return()
    endif()
    add_executable(${name} ${sources})
    target_compile_options(${name} PRIVATE ${ZELVO_WARNINGS})
    target_link_libraries(${name} PRIVATE test_harness ${ARG_LINKS})
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <QString>)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox"
        DISCOVERY_TIMEOUT 60)
endfunction()

# zelvo_drop_test_path_definitions()
# Qt6::Test hands every linking target QT_TESTCASE_BUILDDIR and QT_TESTCASE_SOURCEDIR, absolute paths of the checkout
# that make every test object differ between checkout folders and so miss the compiler cache. Our tests find their
# files through tests/support/source_folder.h instead, so the two definitions are removed from the imported target.
function(zelvo_drop_test_path_definitions)
    set(target Qt6::Test)
    get_target_property(aliased ${target} ALIASED_TARGET)
    if(aliased)
        set(target ${aliased})
    endif()
    get_target_property(definitions ${target} INTERFACE_COMPILE_DEFINITIONS)
    if(NOT definitions)
        return()
    endif()
    list(FILTER definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
    set_target_properties(${target} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${definitions}")
endfunction()
