#!/usr/bin/env bash
# Builds the programs for big-endian s390x with the plainest toolchain file, the
# system's name and the compilers alone, as a user's own might be, and checks
# that they build with no flag of ours, that the tool loads the C library
# alone and neither program loads libatomic, and that the host's libsystemd,
# which pkg-config then finds, was not taken: the driver is built without
# logind and the configure says so.
#
#   check_plain_cross_build.sh SOURCE_DIR BUILD_DIR GENERATOR
set -euo pipefail
source=$1 build=$2 generator=$3
fail() { echo "check_plain_cross_build: $*" >&2; exit 1; }
command -v s390x-linux-gnu-g++ >/dev/null || { echo "no s390x-linux-gnu-g++ here"; exit 77; }

rm -rf "$build"
mkdir -p "$build"
cat >"$build/toolchain.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
TOOLCHAIN
configured=$(cmake -S "$source" -B "$build/tree" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DCMAKE_TOOLCHAIN_FILE="$build/toolchain.cmake")
grep -q "lumivarden-lampd: no libsystemd for this target: built without logind" <<<"$configured" ||
    fail "the configure does not say that the driver is built without logind"
cmake --build "$build/tree" >/dev/null || fail "the programs do not build"

needed() { s390x-linux-gnu-readelf -d "$build/tree/$1" | grep -o '\[lib[^]]*\]' | tr '\n' ' '; }
tool=$(needed lumivarden)
driver=$(needed tools/lampd/lumivarden-lampd)
[ "$tool" = "[libc.so.6] " ] || fail "lumivarden loads more than the C library: $tool"
if grep -Eq 'libatomic|libsystemd' <<<"$driver"; then
    fail "lumivarden-lampd loads $driver"
fi
echo "check_plain_cross_build: built for s390x; lumivarden loads $tool, lumivarden-lampd $driver"
