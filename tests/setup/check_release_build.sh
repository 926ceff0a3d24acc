#!/usr/bin/env bash
# Builds the project as most users build a CMake project, a plain Release build
# with nothing but the build type, and checks that:
#   - it compiles with the tests on;
#   - its lumivarden is the lean program: no shared C++ runtime to load, no
#     trace of the crash tests' seam, and within 56 KiB stripped;
#   - configured without GoogleTest it says the tests are off, and why, and
#     builds the same program byte for byte.
#
#   check_release_build.sh SOURCE_DIR BUILD_DIR GENERATOR
set -euo pipefail
source=$1 build=$2 generator=$3
fail() { echo "check_release_build: $*" >&2; exit 1; }

rm -rf "$build"
cmake -S "$source" -B "$build/with-tests" -G "$generator" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/with-tests" >/dev/null || fail "a Release build with the tests does not compile"
program="$build/with-tests/lumivarden"
needed=$(readelf -d "$program" | grep NEEDED || true)
if grep -Eq 'libstdc\+\+|libgcc_s' <<<"$needed"; then
    fail "the Release program loads a shared C++ runtime: $needed"
fi
if nm -C "$program" | grep -Eq 'CrashPoint|InjectedFailure'; then
    fail "the Release program holds the test seam: $(nm -C "$program" | grep -E 'CrashPoint|InjectedFailure')"
fi

# Where it is optimised across files (GCC), on x86-64: a page more of code
# costs the file two, as the read-only relocations end on a page of their own.
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
strip -o "$stripped" "$program"
size=$(stat -c %s "$stripped")
if [ "$(uname -m)" = x86_64 ] && [ "$size" -gt $((56 * 1024)) ] &&
    grep -q 'CMAKE_CXX_COMPILER_ID "GNU"' "$build"/with-tests/CMakeFiles/*/CMakeCXXCompiler.cmake; then
    fail "the Release program is $size bytes stripped, over 56 KiB"
fi

configured=$(cmake -S "$source" -B "$build/without-gtest" -G "$generator" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
grep -q "Tests are off: GoogleTest was not found" <<<"$configured" ||
    fail "a configure without GoogleTest does not say that the tests are off"
cmake --build "$build/without-gtest" >/dev/null || fail "the programs do not build without GoogleTest"
cmp -s "$program" "$build/without-gtest/lumivarden" ||
    fail "the program differs between the two Release builds"
echo "check_release_build: $(stat -c %s "$program") bytes ($size stripped), $(wc -l <<<"$needed") shared libraries" \
    "(libc only); the same without GoogleTest"
