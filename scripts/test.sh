#!/usr/bin/env bash
# Every test: installs what they need when it is missing, runs the debug build
# with lint and set-up checks, the whole suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer with a short run of each fuzz target, then
# the programs and their tests built for 32-bit ARM, big-endian s390x and
# 64-bit ARM, run under qemu-user. After each, checks that no test left a
# process, a mount or a file behind. Ends by listing each skipped test with
# its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh scripts/packages/build.txt scripts/packages/test.txt
status=0
for preset in full sanitize arm big-endian arm64; do
    start=$SECONDS
    mkdir -p "build/$preset"
    tests/suite/leaves_nothing.sh record "$PWD/build/$preset"
    cmake --workflow --preset "$preset" || status=1
    # No test may leave a process, a mount or a file behind it.
    tests/suite/leaves_nothing.sh check "$PWD/build/$preset" || status=1
    echo "test.sh: preset $preset took $((SECONDS - start)) s"
done
scripts/list-skipped.py build/full build/sanitize build/arm build/big-endian build/arm64 ||
    status=1
exit "$status"
