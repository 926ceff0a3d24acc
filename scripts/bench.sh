#!/usr/bin/env bash
# Builds the release programs and times launches against their floors, with
# the registry on tmpfs. Not a test: it prints figures and the targets beside
# them.
#
#   scripts/bench.sh [--rounds N] [--baseline PROGRAM]     (default 200 rounds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
extra=()
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) extra+=(--rounds "$2"); shift 2 ;;
        --baseline) extra+=(--baseline "$(realpath "$2")"); shift 2 ;;
        *) echo "usage: scripts/bench.sh [--rounds N] [--baseline PROGRAM]" >&2; exit 2 ;;
    esac
done
scripts/ensure-packages.sh scripts/packages/build.txt scripts/packages/bench.txt
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=build/bench
# The empty program as a user compiles it, the floor of a small launch.
g++ -O2 -o "$bin/bench/empty-g++" bench/empty.cpp
exec "$bin/bench/lumivarden-bench" --program "$bin/lumivarden" \
    --empty "$bin/bench/lumivarden-empty" --plain-empty "$bin/bench/empty-g++" \
    --driver "$bin/tools/lampd/lumivarden-lampd" --shell bench/naive_toggle.sh --dir /dev/shm \
    --exe build/windows/lumivarden.exe "${extra[@]}"
