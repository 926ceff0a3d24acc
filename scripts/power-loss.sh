#!/usr/bin/env bash
# Simulated power loss over many launches: each launch is recorded under
# strace and every crash state the persistence model of docs/power-loss.md
# allows is checked. Prints the states checked and how many were bad.
# Default 20 launches; --launches N for more.
#
#   scripts/power-loss.sh [--launches N] [--seed N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --launches | --seed) args+=("$1" "$2"); shift 2 ;;
        *) echo "usage: scripts/power-loss.sh [--launches N] [--seed N]" >&2; exit 2 ;;
    esac
done
command -v strace >/dev/null || { echo "power-loss.sh: needs strace (apt-get install strace)" >&2; exit 2; }
cmake --preset dev >/dev/null
cmake --build --preset dev --target lumivarden-power-loss >/dev/null
exec build/dev/tests/lumivarden-power-loss --program build/dev/lumivarden "${args[@]}"
