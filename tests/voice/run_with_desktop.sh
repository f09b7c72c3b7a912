#!/usr/bin/env bash
# Runs a program on a private X server with a private D-Bus session, as a
# desktop would give it: the accessibility bus is started on demand by the
# session bus, the way a screen reader finds it on a real desktop.
# With --no-bus it runs without any session bus instead.
set -euo pipefail
bus=1
if [ "${1:-}" = "--no-bus" ]; then
    bus=0
    shift
fi
work=$(mktemp -d /tmp/voice-desktop.XXXXXX)
xvfb_pid=""
cleanup() {
    # SIGTERM, and wait: the server removes its lock file and socket.
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and tells its number on fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
exec 3>&-
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

mkdir -m 700 "$work/runtime"
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
if [ "$bus" = 1 ]; then
    dbus-run-session -- "$@"
else
    # No bus at all. Without an address D-Bus would autolaunch a session bus
    # on the display (dbus-x11, on most desktops) and leave it running; an
    # address where nothing listens is a bus that cannot be reached.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
    export AT_SPI_BUS_ADDRESS="unix:path=$work/no-accessibility-bus"
    "$@"
fi
