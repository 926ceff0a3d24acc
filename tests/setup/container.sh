# Sourced by the set-up tests that boot a Debian system under a real systemd
# in a container (systemd-nspawn) and press the lamp as a user there.
#
# The sourcing script sets `name` (its own, for messages), `work` (a folder
# of its own, removed at the end) and `root` (the system's folder), then calls
# install_package, boot, and the functions below. It stops a container still
# running when it ends. LUMIVARDEN_REQUIRE_CONTAINER=1 makes a container that
# cannot run here a failure, not a skip; LUMIVARDEN_TIMEOUT_SCALE stretches
# every wait.

fail() { echo "$name: $*" >&2; exit 1; }
skip() {
    [ "${LUMIVARDEN_REQUIRE_CONTAINER:-0}" = 1 ] && fail "required, but cannot run here: $*"
    echo "$name: skipped: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "booting a container needs root"
for command in debootstrap systemd-nspawn nsenter; do
    command -v "$command" >/dev/null || skip "needs $command"
done

nspawn=""
pid1=""
user=lamp
user_id=""
scale=${LUMIVARDEN_TIMEOUT_SCALE:-1}
# Powers the container off, or kills it if it will not go.
stop_container() {
    [ -n "$nspawn" ] || return 0
    [ -z "$pid1" ] || nsenter -t "$pid1" -a systemctl poweroff >/dev/null 2>&1 || true
    for _ in $(seq $((100 * scale))); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$nspawn" 2>/dev/null || true
    wait "$nspawn" 2>/dev/null || true
    nspawn=""
    pid1=""
}
# Run at the end, with whatever else the script adds to `cleanups`.
cleanups=()
container_cleanup() {
    stop_container
    local each
    for each in "${cleanups[@]}"; do eval "$each"; done
    rm -rf --one-file-system "$work"
}
trap container_cleanup EXIT

# The package, with the user who presses.
install_package() {  # DEB
    cp "$1" "$root/tmp/lumivarden.deb"
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin /bin/sh -c \
        "dpkg -i /tmp/lumivarden.deb && rm /tmp/lumivarden.deb &&
         useradd --create-home --shell /bin/bash $user" \
        >"$work/install.log" 2>&1 || fail "the package did not install: $(cat "$work/install.log")"
    user_id=$(chroot "$root" id -u "$user")
}

# In the container, as root or as the user.
inside() { nsenter -t "$pid1" -a /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
as_user() { inside runuser -u "$user" -- /usr/bin/env XDG_RUNTIME_DIR="/run/user/$user_id" "$@"; }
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
    for _ in $(seq $((300 * scale))); do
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
reboot_container() {
    inside systemctl reboot >/dev/null 2>&1 || true
    for _ in $(seq $((300 * scale))); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.2; done
    wait "$nspawn" 2>/dev/null || true
    nspawn=""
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
# The user's drop-in for a unit, which sets only its environment; written
# before the system boots, so that the user's manager reads it.
environment_drop_in() {  # UNIT NAME=VALUE
    local folder="$root/home/$user/.config/systemd/user/$1.d"
    mkdir -p "$folder"
    printf '[Service]\nEnvironment=%s\n' "$2" >"$folder/environment.conf"
    chown -R "$user_id:$user_id" "$root/home/$user/.config"
}
# Lingering, and the socket unit enabled and started.
enable_socket() {
    inside loginctl enable-linger "$user"
    wait_for "the user's manager" inside systemctl is-active "user@$user_id.service"
    as_user systemctl --user enable --now lumivarden-lampd.socket >"$work/enable.log" 2>&1 ||
        fail "the socket unit would not start: $(cat "$work/enable.log")"
}
