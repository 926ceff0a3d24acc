#!/usr/bin/env bash
# Packs the programs for other architectures with cpack -G DEB, as a phone's
# user or a distribution would: for arm64 with the project's toolchain file,
# for armel with the plainest one (the system's name and the compilers).
# Each package must carry its architecture as Debian names it, taken from the
# compiler's triplet, and Depends on the target's own packages with the
# versions Debian's tools compute (libc6 (>= ...)), never a -cross package;
# lintian must find nothing in the arm64 one. The arm64 package is left in
# BUILD_DIR/arm64 for the phone's day.
#
#   check_cross_packages.sh SOURCE_DIR BUILD_DIR GENERATOR
set -euo pipefail
source=$1 build=$2 generator=$3
fail() { echo "check_cross_packages: $*" >&2; exit 1; }
for compiler in aarch64-linux-gnu-g++ arm-linux-gnueabi-g++; do
    command -v "$compiler" >/dev/null || { echo "no $compiler here"; exit 77; }
done

rm -rf "$build"
mkdir -p "$build"
cat >"$build/armel.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
TOOLCHAIN
summary=()
for arch in arm64 armel; do
    case $arch in
        arm64) toolchain=$source/cmake/toolchains/aarch64-linux-gnu.cmake ;;
        armel) toolchain=$build/armel.cmake ;;
    esac
    tree=$build/$arch
    cmake -S "$source" -B "$tree" -G "$generator" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" >"$build/$arch-configure.log" 2>&1 ||
        fail "$arch: the configure failed: $(tail -n 5 "$build/$arch-configure.log")"
    cmake --build "$tree" >"$build/$arch-build.log" 2>&1 ||
        fail "$arch: the build failed: $(tail -n 5 "$build/$arch-build.log")"
    (cd "$tree" && cpack -G DEB) >"$build/$arch-cpack.log" 2>&1 ||
        fail "$arch: cpack failed: $(tail -n 20 "$build/$arch-cpack.log")"
    deb=$tree/lumivarden_0.1.0_$arch.deb
    [ -f "$deb" ] || fail "$arch: no $(basename "$deb"): $(ls "$tree"/*.deb 2>/dev/null)"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
        fail "$arch: the package's architecture is $(dpkg-deb -f "$deb" Architecture)"
    depends=$(dpkg-deb -f "$deb" Depends)
    grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' <<<"$depends" ||
        fail "$arch: Depends names no libc6 with a version: '$depends'"
    ! grep -q -- '-cross' <<<"$depends" || fail "$arch: Depends names a -cross package: '$depends'"
    machine=$(file -b "$tree/lumivarden")
    case $arch in
        arm64) grep -q 'ARM aarch64' <<<"$machine" || fail "arm64: the tool is $machine" ;;
        armel) grep -q 'ARM, EABI5' <<<"$machine" || fail "armel: the tool is $machine" ;;
    esac
    summary+=("$arch: $depends")
done
if command -v lintian >/dev/null; then
    findings=$(lintian -I --pedantic "$build/arm64/lumivarden_0.1.0_arm64.deb" 2>&1 |
        grep -E '^[EWIP]: ' || true)
    [ -z "$findings" ] || fail "lintian finds in the arm64 package: $findings"
fi
printf 'check_cross_packages: %s\n' "${summary[@]}"
