#!/usr/bin/env bash
# Starts PROGRAM on a new database in a temporary folder on Qt's offscreen
# platform, waits until the database exists (the window is shown right after),
# asks the program to end with SIGTERM and expects it to save, quit and exit 0.
# Usage: start-and-terminate.sh PROGRAM
set -euo pipefail
program=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir -m 700 "$folder/runtime"
export QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$folder/data" XDG_CONFIG_HOME="$folder/config" \
  XDG_RUNTIME_DIR="$folder/runtime"

"$program" --database "$folder/notes.db" &
pid=$!
for _ in $(seq 100); do
  [[ -s "$folder/notes.db" ]] && break
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [[ ! -s "$folder/notes.db" ]]; then
  echo "start-and-terminate: $program did not create its database" >&2
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
fi
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if ((status != 0)); then
  echo "start-and-terminate: $program exited with $status after SIGTERM" >&2
  exit 1
fi
echo "start-and-terminate: $program started, was asked to end, and exited with 0"
