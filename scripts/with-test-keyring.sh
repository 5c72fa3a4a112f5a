#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with a throwaway gnome-keyring,
# unlocked with a test password given on stdin. HOME and XDG_RUNTIME_DIR point at
# fresh private folders, so the user's own keyring is never touched.
set -euo pipefail
sandbox=$(mktemp -d -t quillarium-keyring.XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/runtime"
chmod 700 "$sandbox/home" "$sandbox/runtime"
export HOME="$sandbox/home" XDG_RUNTIME_DIR="$sandbox/runtime"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export QUILLARIUM_TEST_KEYRING_PASSWORD="quillarium-test-$RANDOM$RANDOM"

dbus-run-session -- bash -c '
  printf "%s" "$QUILLARIUM_TEST_KEYRING_PASSWORD" |
    gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  exec "$@"
' bash "$@"
