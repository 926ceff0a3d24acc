#!/usr/bin/env bash
# A user's day under a real systemd: a Debian system with systemd, made with
# debootstrap, is booted in a container (systemd-nspawn) with the package
# installed. A user with lingering enables the socket unit and presses three
# times; the journal shows the lamp on, off, on. The container reboots: the
# socket is back, and the first press starts the driver, which restores the
# lamp and then switches it. Last, the template switches an LED whose name
# holds '-' and ':', reaching the driver as written; a drop-in points the
# driver at a stand-in LED class folder, so the unit's own ExecStart runs.
#
#   systemd_container.sh BUILD_DIR     (the package is made from the build)
#
# Exit 77, skipped, where no container can boot here, unless
# LUMIVARDEN_REQUIRE_CONTAINER=1, which makes that a failure.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
started=$SECONDS
fail() { echo "systemd_container: $*" >&2; exit 1; }
skip() {
    [ "${LUMIVARDEN_REQUIRE_CONTAINER:-0}" = 1 ] && fail "required, but cannot run here: $*"
    echo "systemd_container: skipped: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "booting a container needs root"
for command in debootstrap systemd-nspawn nsenter cpack; do
    command -v "$command" >/dev/null || skip "needs $command"
done

work=$(mktemp -d /var/tmp/lumivarden-container.XXXXXX)
root=$work/root
nspawn=""
pid1=""
# Powers the container off, or kills it if it will not go.
stop_container() {
    [ -n "$nspawn" ] || return 0
    [ -z "$pid1" ] || nsenter -t "$pid1" -a systemctl poweroff >/dev/null 2>&1 || true
    for _ in $(seq 100); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$nspawn" 2>/dev/null || true
    wait "$nspawn" 2>/dev/null || true
    nspawn=""
    pid1=""
}
cleanup() {
    stop_container
    rm -rf --one-file-system "$work" "$root.log" "$root.err"
}
trap cleanup EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/lumivarden_*.deb)
[ -f "${debs[0]}" ] || fail "no .deb was made"

# shellcheck source=tests/setup/debian_root.sh
. "$here/debian_root.sh"
mkdir "$root"
debian_root "$root" systemd systemd-sysv dbus dbus-user-session libpam-systemd \
    >/dev/null 2>"$root.err" || fail "$(cat "$root.err")"
cp "${debs[0]}" "$root/tmp/lumivarden.deb"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin /bin/sh -c \
    'dpkg -i /tmp/lumivarden.deb && useradd --create-home --shell /bin/bash lamp' \
    >"$work/install.log" 2>&1 || fail "the package did not install: $(cat "$work/install.log")"
user_id=$(chroot "$root" id -u lamp)

# In the container, as root or as the user.
inside() { nsenter -t "$pid1" -a /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
as_user() { inside runuser -u lamp -- /usr/bin/env XDG_RUNTIME_DIR="/run/user/$user_id" "$@"; }
# Waits are stretched on a loaded machine, as the tests' other limits are.
scale=${LUMIVARDEN_TIMEOUT_SCALE:-1}
wait_for() {  # DESCRIPTION COMMAND...: until the command succeeds, for up to 60 s (scaled)
    local what=$1
    shift
    for _ in $(seq $((300 * scale))); do "$@" >"$work/wait.log" 2>&1 && return 0; sleep 0.2; done
    fail "$what: not within $((60 * scale)) s: $(cat "$work/wait.log"); the console ends: $(tail -n 5 "$work/console.log")"
}
# The container's systemd, once the system has started.
boot() {
    systemd-nspawn --boot --register=no --keep-unit --quiet -D "$root" \
        >"$work/console.log" 2>&1 </dev/null &
    nspawn=$!
    # Its init: the child of systemd-nspawn that is systemd (a first child
    # only sets the container up and goes).
    for _ in $(seq $((100 * scale))); do
        pid1=""
        for child in $(cat "/proc/$nspawn/task/$nspawn/children" 2>/dev/null); do
            [ "$(cat "/proc/$child/comm" 2>/dev/null)" = systemd ] && pid1=$child
        done
        [ -n "$pid1" ] && break
        kill -0 "$nspawn" 2>/dev/null || skip "systemd-nspawn cannot boot here: $(cat "$work/console.log")"
        sleep 0.1
    done
    [ -n "$pid1" ] || skip "systemd-nspawn started no system: $(cat "$work/console.log")"
    wait_for "the container's system manager" booted
}
# Started, a unit failing or not: the container lacks some of a machine's devices.
booted() {
    local state
    state=$(inside systemctl is-system-running --wait 2>&1) || true
    echo "$state"
    case "$state" in
        running | degraded) return 0 ;;
        *) return 1 ;;
    esac
}
user_lines() {  # this boot's lines of the driver's units, as the journal has them
    inside journalctl --boot --quiet --no-pager --output=cat \
        "_SYSTEMD_USER_UNIT=$1" + "USER_UNIT=$1" 2>/dev/null | grep -v '^Start\|^Stop' || true
}
lamp_lines() { user_lines lumivarden-lampd.service | grep '^lamp ' || true; }
has_lamp_lines() { [ "$(lamp_lines | wc -l)" -ge "$1" ]; }
says() {  # UNIT WORDS: whether the unit's lines hold the words; they are shown if not
    local lines
    lines=$(user_lines "$1")
    grep -qF "$2" <<<"$lines" || { echo "$1 said: $lines"; return 1; }
}
press() { as_user lumivarden || fail "a press ended with status $?"; }

boot
inside loginctl enable-linger lamp
wait_for "the user's manager" inside systemctl is-active "user@$user_id.service"
as_user systemctl --user enable --now lumivarden-lampd.socket >"$work/enable.log" 2>&1 ||
    fail "the socket unit would not start: $(cat "$work/enable.log")"
press
wait_for "the first press's lamp line" has_lamp_lines 1
press
press
wait_for "three lamp lines" has_lamp_lines 3
[ "$(lamp_lines | paste -sd,)" = "lamp on,lamp off,lamp on" ] ||
    fail "the journal shows '$(lamp_lines | paste -sd,)', not on, off, on"

inside systemctl reboot >/dev/null 2>&1 || true
for _ in $(seq 300); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.2; done
wait "$nspawn" 2>/dev/null || true
nspawn=""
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
leds=/home/lamp/leds
inside runuser -u lamp -- /bin/sh -c "mkdir -p '$leds/$led' ~/.config/systemd/user/lumivarden-lampd@.service.d &&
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
