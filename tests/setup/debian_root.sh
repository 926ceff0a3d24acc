# Sourced by the set-up tests that need a Debian system of their own.
#
#   debian_root ROOT [PACKAGE...]
#
# makes a minimal system of this machine's Debian release in ROOT with
# debootstrap, from the archive this machine's apt uses (it may be the only
# one reachable), with the packages given; on failure it says why and returns
# non-zero.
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
    if ! debootstrap --variant=minbase $include "$suite" "$root" "$mirror" >"$root.log" 2>&1; then
        echo "debootstrap of $suite from $mirror failed: $(tail -n 5 "$root.log")" >&2
        return 1
    fi
    rm -f "$root.log"
    chmod 0755 "$root"  # the root folder of a system: everyone walks through it
    echo "$suite"
}
