# Helpers that keep every directory of kit/ and app/ one library target.

set(ZELVO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# The undefined-behaviour checks on every pointer use (null, alignment, object size, pointer overflow and the dynamic
# type check of member calls and downcasts) double the compile time of an optimised sanitizer build, and so of a
# fresh two-core build, for little: a null or misaligned access still faults under AddressSanitizer with its stack,
# and AddressSanitizer checks the bounds that the object-size check would. The arithmetic, shift, bound, enum, bool,
# return and unreachable checks cost next to nothing and stay.
if(ZELVO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr,null,alignment,object-size,pointer-overflow
                        -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # Built by Clang: its check of the type behind an indirect call writes, in each function's prologue, the distance
    # to data in another section, which its assembler cannot express for the split parts of a coroutine.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options(-fno-sanitize=function)
    endif()
    # A sanitized executable is a position-independent one by default, and the dynamic linker then relocates its
    # hundreds of megabytes of instrumented data at every start: tests start kitctl hundreds of times, each start
    # 0.7 s instead of 0.4 s. The code stays position independent, as Qt asks; only the executable is placed.
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
endif()

# Test code (the test executables and their support libraries) is compiled, in a sanitizer build, without two things
# the code under test keeps: the check of locals used after their scope ends, which poisons and unpoisons the stack
# slot of every temporary of every assertion, and debug information (a failed assertion names its file and line
# itself, and a sanitizer report names the test's frames by their functions, from the symbol table). Together they
# take a tenth off a sanitized test batch under GCC and a thirtieth under Clang.
set(ZELVO_TEST_CODE_OPTIONS)
if(ZELVO_SANITIZE)
    set(ZELVO_TEST_CODE_OPTIONS -fno-sanitize-address-use-after-scope $<$<CONFIG:Debug>:-g0>)
endif()

# A faster linker when the machine has one: linking the test executables is a large share of a build.
include(CheckLinkerFlag)
foreach(linker mold lld)
    check_linker_flag(CXX "-fuse-ld=${linker}" ZELVO_HAS_LINKER_${linker})
    if(ZELVO_HAS_LINKER_${linker})
        add_link_options("-fuse-ld=${linker}")
        break()
    endif()
endforeach()

# Sources are compiled in batches: one object of several .cpp files parses the Qt and JSON headers and generates
# their inline code once instead of once per file. (Precompiled headers are not used: built once per target, they
# cost more than they save a target's few batches.) The batch files include the sources by their path under the
# repository root, so that their text, and so the compiler cache's key, is the same in every checkout folder.
option(ZELVO_BATCH_SOURCES "Compile the .cpp files of each target in batches" ON)
set(ZELVO_BATCH_SIZE 8 CACHE STRING "The most .cpp files of one batch")
# A test batch spends most of its time on the headers every test file includes (Qt's, GoogleTest's, the JSON
# library's) and less than half a second on each file: 16 test files compile as one batch in about two thirds of the
# time they take as two. The tests of a target share batches twice as large, then; a change to one test file
# recompiles more files with it, which costs seconds. A library's batches stay small: the linker takes an object of a
# static library whole, and the lean kitctl, which must map no Qt library but QtCore, would take code that draws
# along with the code it needs.
set(ZELVO_TEST_BATCH_SIZE 16 CACHE STRING "The most .cpp files of one batch of a test executable")

# A change to a header rebuilds every batch with a file that includes it, the batch's other files too. The files that
# include one of these headers (directly or through the repository's other headers), which many files include and
# which change often, are therefore batched apart from those that do not: a change to one of them rebuilds the batches
# of its includers, not their neighbours in path order. The files of a target that reach the same of these headers
# form one group, batched in the order of their paths as before, so a file added or removed reshuffles its group only.
# The includes are read when CMake configures; a file that starts or stops including such a header moves to its group
# at the next configuration (only the rebuild it causes until then is larger).
set(ZELVO_BATCH_APART_HEADERS kit/database/database.h kit/coordinator/editing/card_editing.h)

# zelvo_repository_includes(<file> <out>)
# The repository's files that <file> (a path under the repository root) includes with quotes, found from the root or
# beside the file; others (Qt's, the system's, generated ones) are left out. Each file is read once per configuration.
function(zelvo_repository_includes file out)
    get_property(known GLOBAL PROPERTY "ZELVO_INCLUDES:${file}" SET)
    if(known)
        get_property(includes GLOBAL PROPERTY "ZELVO_INCLUDES:${file}")
        set(${out} "${includes}" PARENT_SCOPE)
        return()
    endif()
    set(includes)
    if(EXISTS "${PROJECT_SOURCE_DIR}/${file}")
        file(STRINGS "${PROJECT_SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
        cmake_path(GET file PARENT_PATH folder)
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" name "${line}")
            if(EXISTS "${PROJECT_SOURCE_DIR}/${name}")
                cmake_path(NORMAL_PATH name OUTPUT_VARIABLE found)
                list(APPEND includes "${found}")
            elseif(folder AND EXISTS "${PROJECT_SOURCE_DIR}/${folder}/${name}")
                cmake_path(NORMAL_PATH folder OUTPUT_VARIABLE found)
                cmake_path(APPEND found "${name}")
                cmake_path(NORMAL_PATH found)
                list(APPEND includes "${found}")
            endif()
        endforeach()
    endif()
    set_property(GLOBAL PROPERTY "ZELVO_INCLUDES:${file}" "${includes}")
    set(${out} "${includes}" PARENT_SCOPE)
endfunction()

# zelvo_batch_apart_reached(<file> <out>)
# The headers of ZELVO_BATCH_APART_HEADERS that <file> reaches through the repository's includes, in the order of
# that list. Kept per file for the configuration; a file met again while its own includes are being followed (an
# include cycle, which #pragma once allows) adds nothing the first visit does not already find.
function(zelvo_batch_apart_reached file out)
    get_property(known GLOBAL PROPERTY "ZELVO_APART:${file}" SET)
    if(known)
        get_property(reached GLOBAL PROPERTY "ZELVO_APART:${file}")
        set(${out} "${reached}" PARENT_SCOPE)
        return()
    endif()
    set_property(GLOBAL PROPERTY "ZELVO_APART:${file}" "")
    zelvo_repository_includes("${file}" includes)
    set(found)
    foreach(include IN LISTS includes)
        if(include IN_LIST ZELVO_BATCH_APART_HEADERS)
            list(APPEND found "${include}")
        endif()
        zelvo_batch_apart_reached("${include}" further)
        list(APPEND found ${further})
    endforeach()
    set(reached)
    foreach(header IN LISTS ZELVO_BATCH_APART_HEADERS)
        if(header IN_LIST found)
            list(APPEND reached "${header}")
        endif()
    endforeach()
    set_property(GLOBAL PROPERTY "ZELVO_APART:${file}" "${reached}")
    set(${out} "${reached}" PARENT_SCOPE)
endfunction()

# zelvo_batch_sources(<target>)
# Replaces the target's .cpp files by batch files, in the target's build folder. A file with definitions, options or
# include folders of its own is compiled alone, as is one marked SKIP_UNITY_BUILD_INCLUSION.
function(zelvo_batch_sources target)
    if(NOT ZELVO_BATCH_SOURCES)
        zelvo_remove_stale_batches(${target})
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(batched)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE inside)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
        if(NOT inside OR generated)
            continue()
        endif()
        set(alone FALSE)
        foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                         SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY)
            get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
            if(value)
                set(alone TRUE)
            endif()
        endforeach()
        if(NOT alone)
            cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
            list(APPEND batched "${relative}")
        endif()
    endforeach()
    list(LENGTH batched count)
    if(count LESS 2)
        zelvo_remove_stale_batches(${target})
        return()
    endif()
    # The files are grouped by the headers of ZELVO_BATCH_APART_HEADERS they reach; the group that reaches none keeps
    # the batch names batch_<N>.cpp, the others are named after their headers (batch_database_<N>.cpp).
    list(SORT batched)
    set(groups)
    foreach(member IN LISTS batched)
        zelvo_batch_apart_reached("${member}" reached)
        set(group "")
        foreach(header IN LISTS reached)
            cmake_path(GET header STEM stem)
            string(APPEND group "${stem}_")
        endforeach()
        if(NOT "g${group}" IN_LIST groups)
            list(APPEND groups "g${group}")
        endif()
        list(APPEND members_g${group} "${member}")
    endforeach()
    set(batch_sources)
    foreach(group IN LISTS groups)
        string(REGEX REPLACE "^g" "" prefix "${group}")
        zelvo_write_batches(${target} "${prefix}" ${members_${group}})
        list(APPEND batch_sources ${zelvo_written_batches})
    endforeach()
    zelvo_remove_stale_batches(${target} ${batch_sources})
    target_sources(${target} PRIVATE ${batch_sources})
endfunction()

# zelvo_write_batches(<target> <name prefix> <files>...)
# Writes as many batch files batch_<prefix><N>.cpp as the batch size asks for (the target's ZELVO_BATCH_SIZE property,
# else ZELVO_BATCH_SIZE), sharing the files evenly in the order given; their paths are left in zelvo_written_batches
# in the caller's scope.
function(zelvo_write_batches target prefix)
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(size ${target} ZELVO_BATCH_SIZE)
    if(NOT size)
        set(size ${ZELVO_BATCH_SIZE})
    endif()
    set(files ${ARGN})
    list(LENGTH files count)
    math(EXPR batches "(${count} + ${size} - 1) / ${size}")
    set(written)
    math(EXPR last "${batches} - 1")
    foreach(index RANGE ${last})
        math(EXPR first "${index} * ${count} / ${batches}")
        math(EXPR end "(${index} + 1) * ${count} / ${batches}")
        math(EXPR length "${end} - ${first}")
        list(SUBLIST files ${first} ${length} members)
        set(text "// Generated: a batch of ${target}'s sources compiled as one object.\n")
        foreach(member IN LISTS members)
            string(APPEND text "#include \"${member}\"\n")
            set_source_files_properties("${PROJECT_SOURCE_DIR}/${member}" TARGET_DIRECTORY ${target}
                PROPERTIES HEADER_FILE_ONLY ON)
        endforeach()
        set(batch "${binary_dir}/${target}_batches/batch_${prefix}${index}.cpp")
        file(CONFIGURE OUTPUT "${batch}" CONTENT "${text}" @ONLY)
        list(APPEND written "${batch}")
    endforeach()
    set(zelvo_written_batches ${written} PARENT_SCOPE)
endfunction()

# zelvo_remove_stale_batches(<target> [<batch files kept>...])
# Removes the target's batch files of an earlier configuration that this one no longer makes (the target lost files,
# the batch size grew, batching was turned off): they are not compiled, but tools/batch_name_clashes.py reads every
# batch file of the build folder and would check files together that are no longer compiled together.
function(zelvo_remove_stale_batches target)
    get_target_property(binary_dir ${target} BINARY_DIR)
    file(GLOB existing "${binary_dir}/${target}_batches/batch_*.cpp")
    foreach(batch IN LISTS existing)
        if(NOT batch IN_LIST ARGN)
            file(REMOVE "${batch}")
        endif()
    endforeach()
endfunction()

# Batches are made once every directory has been read, so that the per-file properties another directory sets on a
# target's sources are seen. A deferred call expands its arguments when it runs, so the name is written in now.
function(zelvo_batch_sources_later target)
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL zelvo_batch_sources [[${target}]])")
endfunction()

# zelvo_add_library(<target> [FILES <files>...] [PUBLIC <targets>...] [PRIVATE <targets>...])
# Sources are every .cpp/.h of the calling directory (or the FILES named, which another library of the directory then
# leaves out); the library's include root is the repository root so that
# headers are included as "kit/<area>/<file>.h". Every header of a library may be included by other targets, so a
# library whose headers include another's links it PUBLIC (whoever includes them builds against it too); one that
# only its .cpp files use is linked PRIVATE. tools/check_library_links.py holds the links to the includes.
function(zelvo_add_library target)
    cmake_parse_arguments(ARG "" "" "FILES;PUBLIC;PRIVATE" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zelvo_add_library(${target}): unexpected ${ARG_UNPARSED_ARGUMENTS}; "
                            "links are listed after PUBLIC or PRIVATE")
    endif()
    if(ARG_FILES)
        # A library that takes some files of its directory, named; the directory's other library, made after it,
        # takes the rest.
        set(sources)
        foreach(file IN LISTS ARG_FILES)
            list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
        endforeach()
        set_property(DIRECTORY APPEND PROPERTY ZELVO_FILES_TAKEN ${sources})
    else()
        file(GLOB sources CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
        get_property(taken DIRECTORY PROPERTY ZELVO_FILES_TAKEN)
        if(taken)
            list(REMOVE_ITEM sources ${taken})
        endif()
    endif()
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
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    set_property(GLOBAL APPEND PROPERTY ZELVO_LIBRARIES ${target})
    zelvo_batch_sources_later(${target})
endfunction()

# The file that lists each library of zelvo_add_library with its sources and its links, PUBLIC and PRIVATE, as the
# targets hold them once every directory has been read; tools/check_library_links.py reads it.
set(ZELVO_LIBRARY_LINKS_FILE "${PROJECT_BINARY_DIR}/library_links.json")

function(zelvo_write_library_links)
    get_property(libraries GLOBAL PROPERTY ZELVO_LIBRARIES)
    set(json "{}")
    foreach(library IN LISTS libraries)
        get_target_property(source_dir ${library} SOURCE_DIR)
        get_target_property(sources ${library} SOURCES)
        get_target_property(all ${library} LINK_LIBRARIES)
        get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
        if(NOT all)
            set(all)
        endif()
        if(NOT interface)
            set(interface)
        endif()
        # A static library's PRIVATE links appear in its interface as $<LINK_ONLY:...>, for the linker; these and the
        # other generator expressions (the objects of Qt's resources) are left out.
        set(public)
        foreach(link IN LISTS interface)
            if(NOT link MATCHES "^\\$<")
                list(APPEND public "${link}")
            endif()
        endforeach()
        set(private)
        foreach(link IN LISTS all)
            if(NOT link MATCHES "^\\$<" AND NOT link IN_LIST public)
                list(APPEND private "${link}")
            endif()
        endforeach()
        set(files)
        foreach(source IN LISTS sources)
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
            cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE inside)
            cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
            if(inside AND NOT generated AND path MATCHES "\\.(cpp|h)$")
                cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}")
                list(APPEND files "${path}")
            endif()
        endforeach()
        set(entry "{}")
        foreach(field files public private)
            set(array "[]")
            set(index 0)
            foreach(item IN LISTS ${field})
                string(JSON array SET "${array}" ${index} "\"${item}\"")
                math(EXPR index "${index} + 1")
            endforeach()
            string(JSON entry SET "${entry}" ${field} "${array}")
        endforeach()
        string(JSON json SET "${json}" ${library} "${entry}")
    endforeach()
    file(CONFIGURE OUTPUT "${ZELVO_LIBRARY_LINKS_FILE}" CONTENT "${json}\n" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL zelvo_write_library_links)

# zelvo_add_test(<name> [SHARDS <count>] [COST <seconds>] [FORKING <filter> <cases>] [LINKS <targets>...])
# One GoogleTest executable of every .cpp of the calling directory, with the shared test main. CTest runs it as
# <count> shards (GoogleTest's own sharding: every case runs in exactly one shard), each one process: a process per
# case would load Qt and the sanitizer runtime thousands of times. One shard by default; an executable whose cases
# take minutes in all asks for enough shards that each takes about one, so that CTest spreads them over the cores.
# COST is about the seconds one shard takes on two busy cores, for the executables far longer than the rest: CTest
# starts the costliest first when it has no times of an earlier run (a fresh checkout), so that they do not run
# alone at the end.
# The cases that fork a child which goes on running this program's code (the GoogleTest filter <filter>, <cases>
# cases in all) each run in a process of their own, started for them alone: after earlier cases have left threads
# behind, a fork can copy a lock one of them holds and the child waits for it for ever. A process that is given more
# than one of them stops before running any (the test main checks), so <cases> cannot silently fall behind.
function(zelvo_add_test name)
    cmake_parse_arguments(ARG "" "SHARDS;COST" "FORKING;LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.cpp$")
    if(NOT compiled)
        message(STATUS "${name}: no tests yet, not built")
        return()
    endif()
    add_executable(${name} ${sources})
    target_compile_options(${name} PRIVATE ${ZELVO_WARNINGS} ${ZELVO_TEST_CODE_OPTIONS})
    # Under the sanitizers a test file compiles in half the time unoptimised, whatever the build's level.
    if(ZELVO_SANITIZE)
        target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
    endif()
    target_link_libraries(${name} PRIVATE test_harness ${ARG_LINKS})
    set_target_properties(${name} PROPERTIES ZELVO_BATCH_SIZE ${ZELVO_TEST_BATCH_SIZE})
    zelvo_batch_sources_later(${name})
    # Death tests start the executable afresh rather than forking it for the same reason.
    set(environment QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox GTEST_DEATH_TEST_STYLE=threadsafe)
    set(shards 1)
    if(ARG_SHARDS)
        set(shards ${ARG_SHARDS})
    endif()
    set(filter)
    if(ARG_FORKING)
        list(GET ARG_FORKING 0 forking)
        list(GET ARG_FORKING 1 cases)
        set(filter "--gtest_filter=-${forking}")
        zelvo_add_test_shards(${name} forking ${cases} "--gtest_filter=${forking}" "${environment};ZELVO_TEST_ONE_CASE=1")
    endif()
    zelvo_add_test_shards(${name} "" ${shards} "${filter}" "${environment}")
    if(ARG_COST)
        math(EXPR last "${shards} - 1")
        foreach(index RANGE ${last})
            set_tests_properties(${name}/${index} PROPERTIES COST ${ARG_COST})
        endforeach()
    endif()
endfunction()

# zelvo_add_test_shards(<executable> <label> <count> <filter argument> <environment>)
function(zelvo_add_test_shards name label count filter environment)
    set(prefix ${name})
    if(label)
        set(prefix ${name}/${label})
    endif()
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        add_test(NAME ${prefix}/${index} COMMAND ${name} ${filter})
        set_tests_properties(${prefix}/${index} PROPERTIES ENVIRONMENT
            "${environment};GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${index}")
    endforeach()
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
