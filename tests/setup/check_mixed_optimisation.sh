#!/usr/bin/env bash
# Links the libraries, built with the release flags (for size, without
# exceptions or RTTI), into test programs built unoptimised, as another
# program of a user's might link them, and runs the host tests under
# valgrind. Undefined behaviour an optimiser may exploit, a clash between
# the copies of one inline function, or a compiler that re-optimises the
# libraries under the program's options shows here as a failed test or a
# memory error. Also checks that the libraries hold no intermediate code for
# a program's link to optimise again: only the program's own twins do.
#
#   check_mixed_optimisation.sh SOURCE_DIR BUILD_DIR GENERATOR
set -euo pipefail
source=$1 build=$2 generator=$3
fail() { echo "check_mixed_optimisation: $*" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "no valgrind here"; exit 77; }

rm -rf "$build"
cmake -S "$source" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE=-O0 >/dev/null
libraries=(lumivarden_system lumivarden_host lumivarden_registry lumivarden_devices)
cmake --build "$build" --target host_tests lumivarden "${libraries[@]}" >/dev/null ||
    fail "the tests do not build at -O0 against the release libraries"

for library in "${libraries[@]}"; do
    archive=$(find "$build" -name "lib$library.a")
    [ -n "$archive" ] || fail "lib$library.a was not built"
    if readelf -S -W "$archive" | grep -q '\.gnu\.lto_'; then
        fail "$library holds intermediate code, which a program's link optimises again"
    fi
done

log="$build/valgrind.log"
if ! valgrind -q --error-exitcode=99 --log-file="$log" "$build/tests/host_tests" \
    --gtest_brief=1 >"$build/host_tests.log" 2>&1; then
    tail -n 40 "$build/host_tests.log" "$log" >&2
    fail "the host tests fail, or valgrind finds a memory error, at -O0 against the release libraries"
fi
echo "check_mixed_optimisation: $(grep -o '[0-9]* tests from [0-9]* test suites' \
    "$build/host_tests.log" | head -n 1) passed under valgrind, -O0 against the release libraries"
