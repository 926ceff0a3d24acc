# Format, clang-tidy and cppcheck over the project's own code, as tests.
# clang-tidy reads the tests too only where LUMIVARDEN_LINT_TESTS is on: it
# takes several times as long over them as over the rest.
file(GLOB_RECURSE lint_product CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/toggle/*.cpp ${PROJECT_SOURCE_DIR}/toggle/*.h
  ${PROJECT_SOURCE_DIR}/lamp/*.cpp ${PROJECT_SOURCE_DIR}/lamp/*.h
  ${PROJECT_SOURCE_DIR}/platform/*.cpp ${PROJECT_SOURCE_DIR}/platform/*.h
  ${PROJECT_SOURCE_DIR}/tools/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.h
  ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.h)
file(GLOB_RECURSE lint_tests CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h)

# What clang-tidy can read: files of this build's compile database.
function(lumivarden_compiled out)
  set(compiled ${ARGN})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  list(FILTER compiled EXCLUDE REGEX "/tests/fuzz/|crash_point_off\\.cpp$|lean_runtime\\.cpp$|windows_start\\.cpp$")
  set(${out} ${compiled} PARENT_SCOPE)
endfunction()

find_program(CLANG_FORMAT clang-format REQUIRED)
find_program(RUN_CLANG_TIDY run-clang-tidy REQUIRED)
find_program(CPPCHECK cppcheck REQUIRED)

add_test(NAME lint.clang-format
  COMMAND ${CLANG_FORMAT} --dry-run -Werror ${lint_product} ${lint_tests})
lumivarden_compiled(tidy_product ${lint_product})
# clang-tidy runs a job a core: a core shared with it would hold up the tests
# that wait on a clock.
set(lint_jobs ${LUMIVARDEN_CORES})
# GCC names the standard c++23, clang-tidy 14 only c++2b: the last one given wins.
set(tidy_options -quiet -j ${lint_jobs} -p ${CMAKE_BINARY_DIR} -extra-arg=-std=c++2b)
add_test(NAME lint.clang-tidy COMMAND ${RUN_CLANG_TIDY} ${tidy_options} ${tidy_product})
set(lint_names lint.clang-format lint.clang-tidy lint.cppcheck)
if(LUMIVARDEN_LINT_TESTS)
  lumivarden_compiled(tidy_tests ${lint_tests})
  add_test(NAME lint.clang-tidy-tests
    COMMAND ${RUN_CLANG_TIDY} ${tidy_options} ${tidy_tests})
  list(APPEND lint_names lint.clang-tidy-tests)
endif()
add_test(NAME lint.cppcheck
  COMMAND ${CPPCHECK} --quiet --error-exitcode=1 --std=c++20 --language=c++
          --enable=warning,performance,portability --inline-suppr --library=googletest
          --suppress=missingIncludeSystem
          -I ${PROJECT_SOURCE_DIR}/platform -I ${PROJECT_SOURCE_DIR}/platform/posix
          -I ${PROJECT_SOURCE_DIR}/platform/posix/registry
          -I ${PROJECT_SOURCE_DIR}/platform/posix/devices
          -I ${PROJECT_SOURCE_DIR}/toggle -I ${PROJECT_SOURCE_DIR}/lamp
          -I ${PROJECT_SOURCE_DIR}/tools/lampd -I ${PROJECT_SOURCE_DIR}/tests/support
          ${PROJECT_SOURCE_DIR}/toggle ${PROJECT_SOURCE_DIR}/lamp ${PROJECT_SOURCE_DIR}/platform
          ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/tests)
# Limits about three times what each took on a loaded 2-core machine
# (clang-tidy 300 s, over the tests 650 s; docs/testing.md).
lumivarden_timeout(lint_timeout 900)
lumivarden_timeout(tidy_timeout 1200)
lumivarden_timeout(tidy_tests_timeout 2400)
set_tests_properties(${lint_names} PROPERTIES LABELS lint TIMEOUT ${lint_timeout})
set_tests_properties(lint.clang-tidy PROPERTIES PROCESSORS ${lint_jobs} TIMEOUT ${tidy_timeout})
if(LUMIVARDEN_LINT_TESTS)
  set_tests_properties(lint.clang-tidy-tests PROPERTIES PROCESSORS ${lint_jobs}
                       TIMEOUT ${tidy_tests_timeout})
endif()
