#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there: the
# two programs, their man pages (rendered without a warning), the systemd user
# units pointing at the installed driver (clean for systemd-analyze verify,
# where it is installed), the udev rule for LEDs, and the launcher with its
# icon and AppStream metainfo (clean for desktop-file-validate and appstreamcli
# validate, where they are installed).
#
#   check_install.sh BUILD_DIR [EMULATOR...]    (EMULATOR: what runs a program
#                                               built for another CPU)
set -euo pipefail
build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "check_install: $*" >&2; exit 1; }
for program in lumivarden lumivarden-lampd; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing or not executable"
    page="$prefix/share/man/man1/$program.1.gz"
    [ -f "$page" ] || fail "share/man/man1/$program.1.gz is missing"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$program.1 renders with warnings: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "EXIT STATUS" ||
        fail "$program.1 has no EXIT STATUS section"
done
"$@" "$prefix/bin/lumivarden-lampd" --help | grep -q '^Usage: lumivarden-lampd' ||
    fail "the installed driver does not explain itself"
units="$prefix/share/systemd/user"
for unit in lumivarden-lampd.service lumivarden-lampd.socket lumivarden-lampd@.service; do
    [ -f "$units/$unit" ] || fail "share/systemd/user/$unit is missing"
done
grep -qx "ExecStart=$prefix/bin/lumivarden-lampd --device-dir=%t/lumivarden/devices --restore" \
    "$units/lumivarden-lampd.service" ||
    fail "the unit does not start the installed driver: $(grep ExecStart "$units/lumivarden-lampd.service")"
grep -qx "ExecStart=$prefix/bin/lumivarden-lampd --device-dir=%t/lumivarden/devices --restore --led=%i" \
    "$units/lumivarden-lampd@.service" || fail "the template does not switch the instance's LED"
grep -qx "ListenStream=%t/lumivarden/devices/CIF1:" "$units/lumivarden-lampd.socket" ||
    fail "the socket unit does not listen on the device's socket"
if command -v systemd-analyze >/dev/null; then
    runtime=$(mktemp -d)
    # An instance name without ':', which verify would take for a file's.
    verified=$(cd "$runtime" && SYSTEMD_UNIT_PATH="$units:" XDG_RUNTIME_DIR="$runtime" \
        systemd-analyze verify --user --man=no lumivarden-lampd.service lumivarden-lampd.socket \
        lumivarden-lampd@capslock.service 2>&1) || fail "systemd-analyze verify failed: $verified"
    rm -rf "$runtime"
    [ -z "$verified" ] || fail "systemd-analyze verify is not clean: $verified"
fi
for doc in copyright changelog.gz; do
    [ -f "$prefix/share/doc/lumivarden/$doc" ] || fail "share/doc/lumivarden/$doc is missing"
done
[ -f "$prefix/lib/udev/rules.d/90-lumivarden-leds.rules" ] ||
    fail "lib/udev/rules.d/90-lumivarden-leds.rules is missing"
# The launcher: a tap runs the installed tool, with no window and no terminal.
launcher="$prefix/share/applications/org.lumivarden.lamp.desktop"
[ -f "$launcher" ] || fail "share/applications/org.lumivarden.lamp.desktop is missing"
grep -qx "Exec=$prefix/bin/lumivarden" "$launcher" ||
    fail "the launcher does not run the installed tool: $(grep Exec "$launcher")"
for line in Terminal=false StartupNotify=false 'X-Purism-FormFactor=Workstation;Mobile;'; do
    grep -qx "$line" "$launcher" || fail "the launcher lacks $line"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/org.lumivarden.lamp.svg" ] ||
    fail "the launcher's icon is missing"
metainfo="$prefix/share/metainfo/org.lumivarden.lamp.metainfo.xml"
[ -f "$metainfo" ] || fail "share/metainfo/org.lumivarden.lamp.metainfo.xml is missing"
if command -v desktop-file-validate >/dev/null; then
    validated=$(desktop-file-validate "$launcher" 2>&1) || true
    [ -z "$validated" ] || fail "desktop-file-validate is not clean: $validated"
fi
if command -v appstreamcli >/dev/null; then
    validated=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
        fail "appstreamcli validate fails: $validated"
    grep -q '^[EWIP]: ' <<<"$validated" && fail "appstreamcli validate is not clean: $validated"
fi
echo "check_install: installed and checked in $prefix"
