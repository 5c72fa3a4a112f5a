#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with a throwaway gnome-keyring
# whose "login" collection is created, made the default and unlocked with a
# random test password that the daemon reads from stdin. HOME, XDG_RUNTIME_DIR,
# XDG_CONFIG_HOME and XDG_DATA_HOME point at fresh private folders, so the
# user's own keyring and desktop files are never touched.
#
#   scripts/with-test-keyring.sh ctest --test-dir build --output-on-failure
#
# QUILLARIUM_TEST_KEYRING_PASSWORD holds the test password inside. When
# QUILLARIUM_TEST_KEYRING_HOME names an existing folder, that folder is HOME and
# is kept afterwards, and a password already in QUILLARIUM_TEST_KEYRING_PASSWORD
# is used: a later run with both opens, unlocked, the keyring an earlier run
# left there (tests use this to look at a keyring after locking it).
# Exits with the command's status, or 1 when the keyring could not be set up.
set -euo pipefail

if (($# == 0)); then
  echo "usage: $0 command [arguments...]" >&2
  exit 2
fi
for tool in dbus-run-session gnome-keyring-daemon gdbus; do
  if ! command -v "$tool" >/dev/null; then
    echo "with-test-keyring: $tool is missing (run scripts/install-deps.sh)" >&2
    exit 1
  fi
done

sandbox=$(mktemp -d -t quillarium-keyring.XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/runtime"
chmod 700 "$sandbox" "$sandbox/runtime"
if [[ -n "${QUILLARIUM_TEST_KEYRING_HOME:-}" ]]; then
  if [[ ! -d "$QUILLARIUM_TEST_KEYRING_HOME" ]]; then
    echo "with-test-keyring: $QUILLARIUM_TEST_KEYRING_HOME is not a folder" >&2
    exit 1
  fi
  HOME=$(cd "$QUILLARIUM_TEST_KEYRING_HOME" && pwd)
else
  mkdir -p "$sandbox/home"
  chmod 700 "$sandbox/home"
  HOME="$sandbox/home"
  QUILLARIUM_TEST_KEYRING_PASSWORD=""
fi
if [[ -z "${QUILLARIUM_TEST_KEYRING_PASSWORD:-}" ]]; then
  QUILLARIUM_TEST_KEYRING_PASSWORD="quillarium-test-$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
fi
export HOME XDG_RUNTIME_DIR="$sandbox/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" QUILLARIUM_TEST_KEYRING_PASSWORD
# No display: nothing may try to show a prompt or reach an X server.
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

# Runs inside the private bus: start the daemon, check it, then the command.
inner='
set -euo pipefail
secrets=(--dest org.freedesktop.secrets)
# Logs in: the daemon creates the "login" collection with this password if it
# does not exist yet, unlocks it and makes it the default one.
printf "%s" "$QUILLARIUM_TEST_KEYRING_PASSWORD" |
  gnome-keyring-daemon --daemonize --login >/dev/null 2>&1
gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1

fail() { echo "with-test-keyring: $*" >&2; exit 1; }
ready=""
for _ in $(seq 50); do
  if default=$(gdbus call --session "${secrets[@]}" --object-path /org/freedesktop/secrets \
      --method org.freedesktop.Secret.Service.ReadAlias default 2>/dev/null) &&
     [[ "$default" == *"/collection/login"* ]]; then
    ready=yes
    break
  fi
  sleep 0.1
done
[[ -n "$ready" ]] || fail "the Secret Service did not come up with a default \"login\" collection"
locked=$(gdbus call --session "${secrets[@]}" \
  --object-path /org/freedesktop/secrets/collection/login \
  --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked)
[[ "$locked" == "(<false>,)" ]] || fail "the \"login\" collection is locked ($locked)"

exec "$@"
'
# (dbus-daemon may warn that it cannot raise its file limit; that is harmless.)
status=0
dbus-run-session -- bash -c "$inner" with-test-keyring "$@" || status=$?
exit "$status"
