#!/usr/bin/env bash
# A user's day under a real systemd: a Debian system with systemd, made with
# debootstrap, is booted in a container (systemd-nspawn) with the package
# installed. A user with lingering enables the socket unit and presses three
# times; the journal shows the lamp on, off, on. The container reboots: the
# socket is back, and the first press starts the driver, which restores the
# lamp and then switches it. Last, the template switches an LED whose name
# holds '-' and ':', reaching the driver as written; a drop-in points the
# driver at a stand-in LED class folder, so the unit's own ExecStart runs.
# The plain driver's drop-in points it at an empty one: no real LED is touched.
#
#   systemd_container.sh BUILD_DIR     (the package is made from the build)
#
# Exit 77, skipped, where no container can boot here, unless
# LUMIVARDEN_REQUIRE_CONTAINER=1, which makes that a failure.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
started=$SECONDS
name=systemd_container
work=$(mktemp -d /var/tmp/lumivarden-container.XXXXXX)
root=$work/root
# shellcheck source=tests/setup/container.sh
. "$here/container.sh"
command -v cpack >/dev/null || skip "needs cpack"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/lumivarden_*.deb)
[ -f "${debs[0]}" ] || fail "no .deb was made"

# shellcheck source=tests/setup/debian_root.sh
. "$here/debian_root.sh"
mkdir "$root"
debian_root "$root" systemd systemd-sysv dbus dbus-user-session libpam-systemd \
    >/dev/null 2>"$root.err" || fail "$(cat "$root.err")"
install_package "${debs[0]}"
environment_drop_in lumivarden-lampd.service LUMIVARDEN_LED_CLASS_DIR=/nonexistent
press() { as_user lumivarden || fail "a press ended with status $?"; }

boot
enable_socket
press
wait_for "the first press's lamp line" has_lamp_lines 1
press
press
wait_for "three lamp lines" has_lamp_lines 3
[ "$(lamp_lines | paste -sd,)" = "lamp on,lamp off,lamp on" ] ||
    fail "the journal shows '$(lamp_lines | paste -sd,)', not on, off, on"

reboot_container
boot
wait_for "the socket after the reboot" as_user systemctl --user is-active lumivarden-lampd.socket
as_user systemctl --user is-active lumivarden-lampd.service >/dev/null 2>&1 &&
    fail "the driver ran before any press"
press
wait_for "the restored lamp and the press" has_lamp_lines 2
[ "$(lamp_lines | paste -sd,)" = "lamp on,lamp off" ] ||
    fail "after the reboot the journal shows '$(lamp_lines | paste -sd,)', not the lamp restored on, then off"
says lumivarden-lampd.service 'restored: on' ||
    fail "the driver did not say it restored the lamp: $(user_lines lumivarden-lampd.service)"

# The template, for an LED named as the kernel names some: 'phy0-led:white'.
led=phy0-led:white
leds=/home/$user/leds
inside runuser -u "$user" -- /bin/sh -c "mkdir -p '$leds/$led' ~/.config/systemd/user/lumivarden-lampd@.service.d &&
    echo 0 >'$leds/$led/brightness' && echo 1 >'$leds/$led/max_brightness' &&
    printf '[Service]\nEnvironment=LUMIVARDEN_LED_CLASS_DIR=$leds\n' \
        >~/.config/systemd/user/lumivarden-lampd@.service.d/leds.conf"
as_user systemctl --user daemon-reload
as_user systemctl --user start "lumivarden-lampd@$led.service" >"$work/template.log" 2>&1 ||
    fail "the template would not start: $(cat "$work/template.log"; user_lines "lumivarden-lampd@$led.service")"
wait_for "the template's driver" says "lumivarden-lampd@$led.service" serving
says "lumivarden-lampd@$led.service" "LED $leds/$led, written directly" ||
    fail "the template's driver did not take the LED as named: $(user_lines "lumivarden-lampd@$led.service")"
before=$(inside cat "$leds/$led/brightness")
press
after=$(inside cat "$leds/$led/brightness")
[ "$before" != "$after" ] || fail "the press did not switch the LED (brightness $before, then $after)"

echo "systemd_container: on, off, on; restored after a reboot; the template switched $led;" \
    "$((SECONDS - started)) s"
