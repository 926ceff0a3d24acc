#!/usr/bin/env bash
# Runs every fuzz target for a while (default 60 s each) from its seed corpus
# and prints one line a target: executions, their rate, findings and corpus.
#
#   scripts/fuzz.sh [--seconds N] [TARGET...]
#   scripts/fuzz.sh --campaign [--hours H] [TARGET...]
#
# targets: hive_reader hive_edit state_text request_decoder reply_decoder.
# hive_edit starts from the file-format table's files and the reader's seeds.
#
# A short run keeps what it finds in build/sanitize/tests/fuzz/found. A
# campaign (default 8 hours in all, shared by the targets) is meant to be left
# going: it keeps a corpus of its own in build/sanitize/tests/fuzz/campaign,
# which the next campaign starts from, and minimises each finding beside it
# (FINDING.min).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
usage() {
    echo "usage: scripts/fuzz.sh [--seconds N] [TARGET...] | --campaign [--hours H] [TARGET...]" >&2
    exit 2
}
seconds=60
campaign=0
hours=8
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
        --campaign) campaign=1; shift ;;
        --hours) [ $# -ge 2 ] || usage; hours=$2; shift 2 ;;
        -*) usage ;;
        *) targets+=("$1"); shift ;;
    esac
done
[ ${#targets[@]} -gt 0 ] || targets=(hive_reader hive_edit state_text request_decoder reply_decoder)
if [ "$campaign" = 1 ]; then
    # Whole hours or fractions of one, shared by the targets.
    seconds=$(awk -v h="$hours" -v n=${#targets[@]} 'BEGIN { s = int(h * 3600 / n); print (s > 0 ? s : 1) }')
fi

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --target "${targets[@]/%/_fuzz}" lumivarden-format-case-files \
    >/dev/null
out="$root/build/sanitize/tests/fuzz"
mkdir -p "$out/seeds/format_cases"
"$out/lumivarden-format-case-files" "$out/seeds/format_cases"
status=0
for target in "${targets[@]}"; do
    if [ "$campaign" = 1 ]; then
        place="$out/campaign/$target"
        found="$place/corpus"
        artifacts="$place/findings"
        log="$place/fuzz.log"
    else
        found="$out/found/$target"
        artifacts="$out/artifacts/$target"
        log="$out/$target.log"
    fi
    mkdir -p "$found" "$artifacts"
    case "$target" in
        hive_edit) seeds=("$out/seeds/format_cases" tests/fuzz/corpus/hive_reader) ;;
        *) seeds=("tests/fuzz/corpus/$target") ;;
    esac
    "$out/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$found" "${seeds[@]}" >"$log" 2>&1 || true
    runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    rate=$(grep -m1 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
    findings=()
    while IFS= read -r -d '' finding; do findings+=("$finding"); done \
        < <(find "$artifacts" -type f ! -name '*.min' -print0)
    printf '%-16s %12s executions, %6s a second, %d findings, corpus %d inputs\n' "$target" \
        "${runs:-?}" "${rate:-?}" "${#findings[@]}" "$(find "$found" -type f | wc -l)"
    for finding in "${findings[@]}"; do
        status=1
        if [ "$campaign" = 1 ] && [ ! -e "$finding.min" ]; then
            "$out/${target}_fuzz" -minimize_crash=1 -runs=20000 -timeout=10 \
                -exact_artifact_path="$finding.min" "$finding" >>"$log" 2>&1 || true
        fi
        printf '  %s%s\n' "$finding" "$([ -e "$finding.min" ] && echo " (minimised: $finding.min)")"
    done
done
exit $status
