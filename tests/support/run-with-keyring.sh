#!/usr/bin/env bash
# Runs a test program on a private session bus with an unlocked login keyring in a temporary home,
# so Secret Service tests never touch the user's own keyring. Works headless, also as root.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" && chmod 700 "$home/run"
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
exec dbus-run-session -- bash -c '
    # Until the keyring answers, for as long as the test may take: a busy machine starts it late.
    if printf "test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
        deadline=$((SECONDS + ${BRISOLA_TEST_TIME_LIMIT:-120}))
        until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
                grep -q "boolean true"; do
            [ "$SECONDS" -lt "$deadline" ] || break
            sleep 0.05
        done
    fi
    exec "$@"' keyring "$@" 2> >(grep -v "Failed to set fd limit" >&2)
