#!/usr/bin/env bash
# Checks what a user installs, from a configured and built build folder:
#  - `cmake --install` puts exactly the expected files under a prefix;
#  - `cpack -G DEB` builds the Debian package, which apt-get installs;
#  - the installed desktop entry and AppStream metadata validate with no
#    warnings, and the manual page renders without warnings;
#  - the installed program answers --version, and starts on a new database and
#    ends cleanly when asked to (offscreen);
#  - removing the package leaves none of its files behind.
# Installs and removes the package with apt-get (as root, or through sudo).
# Usage: check-install.sh BUILD_FOLDER
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
id=org.quillarium.Quillarium
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
apt_get() {
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=120 -y -qq "$@"
}
fail() {
  echo "check-install: $*" >&2
  exit 1
}

echo "== Install rules =="
cmake --install "$build" --prefix "$work/prefix" >/dev/null
expected=(
  bin/quillarium
  "share/applications/$id.desktop"
  "share/icons/hicolor/scalable/apps/$id.svg"
  "share/man/man1/quillarium.1"
  "share/metainfo/$id.metainfo.xml"
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
diff -u <(printf '%s\n' "${expected[@]}" | sort) \
  <(cd "$work/prefix" && find . ! -type d | sed 's|^\./||' | sort) ||
  fail "the installed files differ from the expected ones (- expected, + installed)"
for size in 16 22 24 32 48 64 128 256 512; do
  file "$work/prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" |
    grep -q "PNG image data, $size x $size," || fail "the ${size}x${size} icon has another size"
done
echo "ok: ${#expected[@]} files"

echo "== Debian package =="
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
package="$build/quillarium_${version}_$(dpkg --print-architecture).deb"
[[ -f "$package" ]] || fail "cpack wrote no $package"
dpkg-deb -f "$package" Depends | grep -q 'libqt6sql6-sqlite' ||
  fail "the package does not depend on the Qt SQLite driver"
if dpkg-query -W -f='${Status}' quillarium 2>/dev/null | grep -q 'install ok installed'; then
  apt_get purge quillarium >/dev/null
fi
# Recommended packages are left out to keep this quick; what is needed comes in.
apt_get install --no-install-recommends "$package" >/dev/null
installed_files=$(dpkg-query -L quillarium)
echo "ok: $(basename "$package") installed"

status=0
check_installed() {
  echo "== Installed files =="
  local output
  output=$(desktop-file-validate "/usr/share/applications/$id.desktop" 2>&1) ||
    fail "desktop-file-validate failed: $output"
  # The entry names two main categories on purpose; that hint is all it may say.
  if grep -v 'contains more than one main category' <<<"$output" | grep -q .; then
    fail "desktop-file-validate: $output"
  fi
  output=$(appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate failed: $output"
  if grep -qE '^[EW]:' <<<"$output"; then fail "appstreamcli validate: $output"; fi
  # From the installed tree: container images may keep dpkg from unpacking manual pages.
  output=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/prefix/share/man/man1/quillarium.1" \
    2>&1 >"$work/man.txt") || fail "man -l failed: $output"
  [[ -z "$output" ]] || fail "man -l warned: $output"
  grep -q -- '--database' "$work/man.txt" || fail "the manual page lacks --database"
  echo "ok: desktop entry, AppStream metadata and manual page"

  echo "== Installed program =="
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY quillarium --version) ||
    fail "quillarium --version failed"
  [[ "$output" == "Quillarium $version" ]] || fail "quillarium --version printed: $output"
  "$root/tests/app/start-and-terminate.sh" /usr/bin/quillarium
}
(check_installed) || status=$?

echo "== Removing the package =="
apt_get purge quillarium >/dev/null
while IFS= read -r path; do
  if [[ -f "$path" || -L "$path" ]]; then fail "$path is left after removal"; fi
done <<<"$installed_files"
echo "ok: removed"
exit "$status"
