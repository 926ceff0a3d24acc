#!/usr/bin/env bash
# A phone's day: an arm64 Debian system, made with debootstrap under
# emulation and kept in the cache, is booted (an overlay of it, so the cache
# stays as made) in a container with the arm64 package installed, and a fake
# LED class folder laid out as a PinePhone's: the torch white:flash, with the
# camera flash's files, and three indicator LEDs. The plain socket unit's
# driver, pointed at it by an environment-only drop-in, finds the torch by
# itself. Three presses through the desktop entry's Exec light it at its
# maximum, darken it and light it, and leave every other file as it was.
# After a reboot, the first press restores the torch, then switches it.
#
#   phone_day.sh DEB     (the arm64 package)
#
# binfmt_misc is mounted, and qemu-aarch64 registered, only where they are
# not; other handlers are left alone. Exit 77, skipped, where no container can
# boot here, unless LUMIVARDEN_REQUIRE_CONTAINER=1.
set -euo pipefail
deb=$1
here=$(cd "$(dirname "$0")" && pwd)
started=$SECONDS
name=phone_day
work=$(mktemp -d /var/tmp/lumivarden-phone.XXXXXX)
root=$work/merged
# shellcheck source=tests/setup/container.sh
. "$here/container.sh"
[ -f "$deb" ] || fail "no package at $deb"
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "$deb is no arm64 package"

# arm64 programs run here through binfmt_misc and qemu-user-static, whose
# handler opens the emulator when registered ('F'), so that it runs inside
# the container too.
if [ ! -e /proc/sys/fs/binfmt_misc/status ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null ||
        skip "binfmt_misc cannot be mounted here"
fi
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
    command -v update-binfmts >/dev/null || skip "needs binfmt-support and qemu-user-static"
    update-binfmts --enable qemu-aarch64 >/dev/null 2>&1 ||
        skip "qemu-aarch64 cannot be registered: needs qemu-user-static"
fi
grep -q '^flags:.*F' /proc/sys/fs/binfmt_misc/qemu-aarch64 ||
    skip "the registered qemu-aarch64 is not opened at registration ('F'), so no container runs it"

# shellcheck source=tests/setup/debian_root.sh
. "$here/debian_root.sh"
cache=cold
[ -d "$(debian_root_cache arm64)/root" ] && cache=warm
# libsystemd-dev too: the arm64 build takes the target's libsystemd from it.
system=$(cached_debian_root arm64 systemd systemd-sysv dbus dbus-user-session libpam-systemd \
    libsystemd-dev 2>"$work/root.err") || fail "$(cat "$work/root.err")"
mkdir -p "$work/upper" "$work/overlay" "$root"
if mount -t overlay overlay -o "lowerdir=$system,upperdir=$work/upper,workdir=$work/overlay" \
    "$root" 2>/dev/null; then
    cleanups+=('umount "$root" 2>/dev/null || umount -l "$root" 2>/dev/null || true')
else
    cp -a "$system/." "$root/"
fi

install_package "$deb"
# The phone's LEDs, the user's to write, as logind would let the user of the
# phone's session set them.
leds=/var/lib/phone/leds
torch=white:flash
mkdir -p "$root$leds"
for led in "$torch" red:indicator green:indicator blue:indicator; do
    mkdir "$root$leds/$led"
    echo 0 >"$root$leds/$led/brightness"
    echo 1 >"$root$leds/$led/max_brightness"  # as the PinePhone's sgm3140 has it
done
for file in flash_brightness flash_strobe flash_timeout; do echo 0 >"$root$leds/$torch/$file"; done
echo 255 >"$root$leds/red:indicator/max_brightness"
chown -R "$user_id:$user_id" "$root$leds"
environment_drop_in lumivarden-lampd.service "LUMIVARDEN_LED_CLASS_DIR=$leds"
others() {  # every file of the LEDs but the torch's brightness, with what it holds
    (cd "$root$leds" && find . -type f ! -path "./$torch/brightness" -exec grep -H . {} + | sort)
}
untouched=$(others)

launcher=$root/usr/share/applications/org.lumivarden.lamp.desktop
[ -f "$launcher" ] || fail "the package has no desktop entry"
exec=$(sed -n 's/^Exec=//p' "$launcher")
[ -n "$exec" ] || fail "the desktop entry has no Exec"
# shellcheck disable=SC2086
tap() { as_user $exec || fail "a tap ended with status $?"; }
torch_is() { [ "$(cat "$root$leds/$torch/brightness")" = "$1" ]; }

boot
enable_socket
for expected in 1 0 1; do
    tap
    wait_for "the torch at $expected" torch_is "$expected"
done
[ "$(lamp_lines | paste -sd,)" = "lamp on,lamp off,lamp on" ] ||
    fail "the journal shows '$(lamp_lines | paste -sd,)', not on, off, on"
says lumivarden-lampd.service "LED $leds/$torch, the torch found, written directly" ||
    fail "the driver did not say it found the torch: $(user_lines lumivarden-lampd.service)"
[ "$(others)" = "$untouched" ] || fail "files other than the torch's brightness changed: $(others)"

reboot_container
echo 0 >"$root$leds/$torch/brightness"  # as the phone's reboot leaves it
boot
wait_for "the socket after the reboot" as_user systemctl --user is-active lumivarden-lampd.socket
tap
wait_for "the restored lamp and the tap" has_lamp_lines 2
[ "$(lamp_lines | paste -sd,)" = "lamp on,lamp off" ] ||
    fail "after the reboot the journal shows '$(lamp_lines | paste -sd,)', not the torch restored on, then off"
torch_is 0 || fail "after the reboot's tap the torch is at $(cat "$root$leds/$torch/brightness")"
[ "$(others)" = "$untouched" ] || fail "files other than the torch's brightness changed: $(others)"

echo "phone_day: the torch on, off, on at its maximum; restored after a reboot, then off;" \
    "a $cache cache, $((SECONDS - started)) s"
