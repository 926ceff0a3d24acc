#!/usr/bin/env bash
# What the tests leave behind, checked once they have all run: a process
# started from this build or from a test's temporary folder, a mount of ours, a
# file or folder of ours in the temporary folder. "record" notes what was
# there before the tests; "check" fails on anything new since.
#
#   leaves_nothing.sh record|check BUILD_FOLDER
set -u
mode=$1
build=$2
snapshot=$build/leftovers-before.txt
tmp=${TMPDIR:-/tmp}

present() {
    local pid command
    for entry in /proc/[0-9]*; do
        pid=${entry#/proc/}
        [ "$pid" = $$ ] || [ "$pid" = "$PPID" ] && continue
        command=$(tr '\0' ' ' 2>/dev/null <"$entry/cmdline") || continue
        case "$command" in
            *"$build/"* | *"$tmp/lumivarden-test-"*) echo "process $pid: $command" ;;
        esac
    done
    awk '$2 ~ /lumivarden/ { print "mount " $2 }' /proc/self/mounts
    find "$tmp" -maxdepth 1 -name 'lumivarden*' -printf 'file %p\n' 2>/dev/null
}

case "$mode" in
    record)
        present | sort >"$snapshot"
        ;;
    check)
        # Processes that end as the last tests end get a moment.
        for _ in 1 2 3 4 5; do
            # The snapshot through a descriptor: a path of the build in
            # comm's arguments would have it found as a process left behind.
            left=$(present | sort | comm -13 /dev/fd/3 - 3<"$snapshot")
            [ -z "$left" ] && exit 0
            sleep 1
        done
        echo "the tests left these behind:" >&2
        echo "$left" >&2
        exit 1
        ;;
esac
