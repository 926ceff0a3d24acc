#!/usr/bin/env bash
# Runs the registry conformance program over a fresh registry folder and
# compares its compared lines (those without "~") with the table's answers,
# which the Wine tests hold to the platform's own registry. So every build,
# on any CPU and byte order, answers as the platform does.
#
#   check_table.sh EXPECTED PROGRAM...
set -euo pipefail
expected=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
LUMIVARDEN_REGISTRY_DIR=$work/registry "$@" 'Software\Lumivarden Conformance\1' >"$work/out"
grep -v '^~ ' "$work/out" >"$work/compared" || true
diff -u --label expected --label "this build" "$expected" "$work/compared"
echo "check_table: $(wc -l <"$expected") answers as expected"
