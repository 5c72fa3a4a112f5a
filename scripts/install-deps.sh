#!/usr/bin/env bash
# Installs the Debian packages Quillarium needs to build, run and test.
# Only packages that are missing are installed, so a prepared machine is left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev libqt6sql6-sqlite qt6-svg-dev libgl-dev
  libsqlite3-dev libbenchmark-dev
  libsecret-1-dev gnome-keyring dbus dbus-x11 libsecret-tools
  libglib2.0-bin dbus-tests
  xvfb xauth
  g++-mingw-w64-x86-64
  strace
  desktop-file-utils appstream dpkg-dev file man-db
  clang-14 libclang-rt-14-dev
  cmark
  poppler-utils
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
