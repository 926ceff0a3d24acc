#!/usr/bin/env bash
# Every test: installs what they need when it is missing, runs the debug build
# with lint and set-up checks, the whole suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer with a short run of each fuzz target, then
# the programs and their tests built for 32-bit ARM, big-endian s390x and
# 64-bit ARM, run under qemu-user. After each, checks that no test left a
# process, a mount or a file behind. Ends by listing each skipped test with
# its reason, each failed test with the lines of its output that say why, then
# what failed, on standard output with the rest of the log, so that its last
# lines say it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh scripts/packages/build.txt scripts/packages/test.txt
status=0
failures=()
for preset in full sanitize arm big-endian arm64; do
    start=$SECONDS
    mkdir -p "build/$preset"
    tests/suite/leaves_nothing.sh record "$PWD/build/$preset"
    failed_log=build/$preset/Testing/Temporary/LastTestsFailed.log
    rm -f "$failed_log" "build/$preset/junit.xml"
    if ! cmake --workflow --preset "$preset"; then
        # CTest's list of the failed tests, "number:name" a line; none when the build failed.
        failed=$(cut -d: -f2- "$failed_log" 2>/dev/null | paste -sd' ' || true)
        failures+=("preset $preset failed: ${failed:-its configuration or build (above)}")
    fi
    # No test may leave a process, a mount or a file behind it.
    if ! left=$(tests/suite/leaves_nothing.sh check "$PWD/build/$preset" 2>&1); then
        failures+=("preset $preset: $(echo "$left" | paste -sd' ')")
    fi
    echo "test.sh: preset $preset took $((SECONDS - start)) s"
done
scripts/test-report.py build/full build/sanitize build/arm build/big-endian build/arm64 ||
    failures+=("a skipped test gave no reason")
for failure in "${failures[@]}"; do
    echo "test.sh: $failure"
    status=1
done
exit "$status"
