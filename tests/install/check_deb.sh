#!/usr/bin/env bash
# Packs a build with cpack -G DEB, unpacks the package into a temporary root
# and checks what a user gets: both programs, the man pages, the systemd user
# units pointing at the packaged driver, the udev rule, the licence and
# changelog, the dependencies found by dpkg-shlibdeps and a description; and,
# where lintian is installed, that it finds no error and no warning.
#
#   check_deb.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_deb: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/lumivarden_*.deb)
[ -f "${debs[0]}" ] || fail "no .deb was made"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lumivarden ] || fail "the package is named '$(field Package)'"
grep -q 'libc6 (>=' <<<"$(field Depends)" ||
    fail "the dependencies were not worked out: '$(field Depends)'"
[ "$(field Description | wc -l)" -ge 2 ] || fail "no long description"

root="$work/root"
dpkg -x "$deb" "$root"
for file in usr/bin/lumivarden usr/bin/lumivarden-lampd; do
    [ -x "$root/$file" ] || fail "$file is missing or not executable"
done
units=usr/lib/systemd/user
for file in usr/share/man/man1/lumivarden.1.gz usr/share/man/man1/lumivarden-lampd.1.gz \
    $units/lumivarden-lampd.service $units/lumivarden-lampd.socket $units/lumivarden-lampd@.service \
    usr/lib/udev/rules.d/90-lumivarden-leds.rules usr/share/doc/lumivarden/copyright \
    usr/share/doc/lumivarden/changelog.gz; do
    [ -f "$root/$file" ] || fail "$file is missing"
done
grep -qx 'ExecStart=/usr/bin/lumivarden-lampd --device-dir=%t/lumivarden/devices --restore' \
    "$root/$units/lumivarden-lampd.service" || fail "the unit does not start /usr/bin/lumivarden-lampd"
# The udev rule is applied where udev runs: a stand-in udevadm records it.
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm; do
    [ -x "$work/control/$script" ] || fail "the package has no $script"
done
mkdir "$work/fake"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/udevadm.log" >"$work/fake/udevadm"
chmod +x "$work/fake/udevadm"
applied="$(printf 'control --reload\ntrigger --action=add --subsystem-match=leds')"
postinst() { PATH="$work/fake:$PATH" "$work/control/postinst" configure; }
if [ -d /run/udev ]; then
    postinst
elif [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
    # udev as it runs on a machine, in a /run of the check's own
    export -f postinst
    export work
    unshare --mount bash -c 'mount -t tmpfs none /run && mkdir /run/udev && postinst'
else
    applied=""  # no udev here to stand in for: untried
fi
[ -z "$applied" ] || [ "$(cat "$work/udevadm.log")" = "$applied" ] ||
    fail "the postinst did not apply the udev rule: $(cat "$work/udevadm.log" 2>/dev/null)"
# Where udev does not run (a chroot, a container), it does nothing.
if [ ! -d /run/udev ]; then
    rm -f "$work/udevadm.log"
    postinst
    [ ! -e "$work/udevadm.log" ] || fail "the postinst called udevadm where udev does not run"
fi
# Every tag lintian knows, informational and pedantic ones included.
if command -v lintian >/dev/null; then
    findings=$(lintian -I --pedantic "$deb" 2>&1 | grep -E '^[EWIP]: ' || true)
    [ -z "$findings" ] || fail "lintian finds: $findings"
fi
"$root/usr/bin/lumivarden-lampd" --help | grep -q '^Usage: lumivarden-lampd' ||
    fail "the packaged driver does not run"
echo "check_deb: $(basename "$deb"), Depends: $(field Depends)"
