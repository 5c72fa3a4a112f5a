#!/usr/bin/env bash
# Installs what is missing, builds Quillarium and starts it. Arguments are passed
# to the program (a database path and/or note files to import).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLARIUM_BUILD_TESTS=OFF -DQUILLARIUM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target quillarium

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting Quillarium under Xvfb."
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$build/src/app/quillarium" "$@"
fi
exec "$build/src/app/quillarium" "$@"
