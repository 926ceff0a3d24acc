#!/usr/bin/env bash
# Prints the Depends a Debian package of the programs needs on another
# architecture, as dpkg-shlibdeps works it out natively: from the target's own
# library packages, their symbols and shlibs files, never the cross
# toolchain's (whose names end in -cross). The packages come from the
# archive this machine's apt uses, fetched for that architecture into a cache
# of their own; no package of the host's is changed.
#
#   target-depends.sh ARCH PROGRAM...
#
# The cache: $LUMIVARDEN_CACHE_DIR, else $XDG_CACHE_HOME/lumivarden (or
# ~/.cache/lumivarden), in debian-SUITE-ARCH-libraries.
set -euo pipefail
arch=$1
shift
fail() { echo "target-depends: $*" >&2; exit 1; }
for command in apt-get dpkg-deb dpkg-shlibdeps dpkg-architecture; do
    command -v "$command" >/dev/null || fail "needs $command (Debian: apt, dpkg-dev)"
done
triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null) ||
    fail "$arch is not an architecture dpkg knows"
# shellcheck source=/dev/null
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
cache=${LUMIVARDEN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lumivarden}/debian-$suite-$arch-libraries
# The libraries the programs can load: the C and C++ runtimes, and libsystemd
# for the driver's logind.
packages=(libc6 libstdc++6 libgcc-s1 libsystemd0)

if [ ! -f "$cache/complete" ]; then
    rm -rf "$cache"
    mkdir -p "$cache/apt/lists/partial" "$cache/apt/archives/partial" "$cache/debs" "$cache/trees"
    touch "$cache/apt/status"
    apt=(apt-get -q -o "Dir::State::Lists=$cache/apt/lists" -o "Dir::Cache=$cache/apt"
        -o "Dir::State::status=$cache/apt/status" -o "APT::Architecture=$arch"
        -o "APT::Architectures::=$arch" -o "Debug::NoLocking=1")
    "${apt[@]}" update >"$cache/fetch.log" 2>&1 ||
        fail "cannot read the archive's $arch package lists: $(tail -n 3 "$cache/fetch.log")"
    (cd "$cache/debs" && "${apt[@]}" download "${packages[@]}") >>"$cache/fetch.log" 2>&1 ||
        fail "cannot fetch $arch's ${packages[*]}: $(tail -n 3 "$cache/fetch.log")"
    for deb in "$cache"/debs/*.deb; do
        name=$(dpkg-deb -f "$deb" Package)
        dpkg-deb -x "$deb" "$cache/trees/$name"
        dpkg-deb -e "$deb" "$cache/trees/$name/DEBIAN"
    done
    rm -rf "$cache/apt" "$cache/debs"
    touch "$cache/complete"
fi

# Each package's tree as dpkg-shlibdeps reads a package being built: its
# libraries where the programs' are looked for, its symbols and shlibs files.
options=()
for name in "${packages[@]}"; do
    tree="$cache/trees/$name"
    options+=("-S$tree")
    for folder in lib usr/lib; do
        [ -d "$tree/$folder/$triplet" ] && options+=("-l$tree/$folder/$triplet")
    done
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
echo "Source: lumivarden" >"$work/debian/control"
programs=()
for program in "$@"; do programs+=("$(realpath "$program")"); done
(cd "$work" && DEB_HOST_ARCH=$arch dpkg-shlibdeps -O "${options[@]}" "${programs[@]}" \
    2>"$work/shlibdeps.log") >"$work/out" ||
    fail "dpkg-shlibdeps failed: $(cat "$work/shlibdeps.log")"
sed -n 's/^shlibs:Depends=//p' "$work/out"
