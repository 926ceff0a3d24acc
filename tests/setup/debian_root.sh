# Sourced by the set-up tests that need a Debian system of their own.
#
#   debian_root ROOT [PACKAGE...]
#
# makes a minimal system of this machine's Debian release in ROOT with
# debootstrap, from the archive this machine's apt uses (it may be the only
# one reachable), with the packages given, for DEBIAN_ROOT_ARCH when it is set
# (another architecture runs through binfmt_misc); on failure it says why and
# returns non-zero.
#
#   cached_debian_root ARCH [PACKAGE...]
#
# prints the folder of such a system for ARCH, kept in the cache
# ($LUMIVARDEN_CACHE_DIR, else $XDG_CACHE_HOME/lumivarden or
# ~/.cache/lumivarden) as debian-SUITE-ARCH/root and made there once, for the
# packages given: a system made for other packages is made anew. It is made
# beside the cache's and renamed into place whole, and is never changed after:
# boot a copy or an overlay of it.
debian_root() {
    local root=$1 suite mirror include=""
    shift
    # shellcheck source=/dev/null
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    mirror=$(sed -n 's|^URIs: *\([^ ]*/debian\)/*$|\1|p' /etc/apt/sources.list.d/*.sources \
        2>/dev/null | head -n 1 || true)
    [ -n "$mirror" ] || mirror=$(sed -n 's|^deb  *\([^ ]*/debian\)/* .*|\1|p' \
        /etc/apt/sources.list 2>/dev/null | head -n 1 || true)
    [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
    [ $# -eq 0 ] || include="--include=$(IFS=,; echo "$*")"
    # shellcheck disable=SC2086
    if ! debootstrap --variant=minbase ${DEBIAN_ROOT_ARCH:+--arch=$DEBIAN_ROOT_ARCH} $include \
        "$suite" "$root" "$mirror" >"$root.log" 2>&1; then
        echo "debootstrap of $suite from $mirror failed: $(tail -n 5 "$root.log")" >&2
        return 1
    fi
    rm -f "$root.log"
    chmod 0755 "$root"  # the root folder of a system: everyone walks through it
    echo "$suite"
}

debian_root_cache() {  # ARCH: the cache's folder for it
    local suite
    # shellcheck source=/dev/null
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    echo "${LUMIVARDEN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lumivarden}/debian-$suite-$1"
}

cached_debian_root() {
    local arch=$1 cache
    shift
    cache=$(debian_root_cache "$arch")
    if [ ! -d "$cache/root" ] || [ "$(cat "$cache/packages" 2>/dev/null)" != "$*" ]; then
        rm -rf --one-file-system "$cache/root" "$cache/new"
        mkdir -p "$cache/new"
        DEBIAN_ROOT_ARCH=$arch debian_root "$cache/new" "$@" >/dev/null || return 1
        echo "$*" >"$cache/packages"
        mv "$cache/new" "$cache/root"
    fi
    echo "$cache/root"
}
