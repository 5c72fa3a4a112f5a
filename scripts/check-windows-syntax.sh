#!/usr/bin/env bash
# Compiles the Windows backends of the platform layer as C++20 for Windows with
# MinGW-w64 (syntax and types only, no object files), against the real Win32
# headers and the installed Qt 6 headers, with the project's warning flags.
# They cannot be built or run here; this catches what a Linux build never sees.
# Exits non-zero on any error or warning.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
compiler=${MINGW_CXX:-x86_64-w64-mingw32-g++}
qt_include=${QT_INCLUDE_DIR:-/usr/include/x86_64-linux-gnu/qt6}

files=(
  src/platform/DesktopIntegration_Windows.cpp
  src/platform/SecureStore_Windows.cpp
  src/platform/SessionLockMonitor_Windows.cpp
  src/platform/TerminationRequest_Windows.cpp
)

if ! command -v "$compiler" >/dev/null; then
  echo "check-windows-syntax: $compiler not found (run scripts/install-deps.sh)" >&2
  exit 1
fi
if [[ ! -f "$qt_include/QtCore/qglobal.h" ]]; then
  echo "check-windows-syntax: no Qt headers in $qt_include" >&2
  exit 1
fi

# Qt's headers are system headers here: the Linux Qt build's export macros
# produce dllimport warnings that say nothing about our code. The definitions
# mirror the project's own compile definitions plus what a Windows build of Qt
# sets (UNICODE; no version tag symbol, since nothing is linked).
flags=(
  -std=c++20 -fsyntax-only -Wall -Wextra -Werror
  -DUNICODE -D_UNICODE -DQT_NO_VERSION_TAGGING
  -DQT_NO_SIGNALS_SLOTS_KEYWORDS -DQT_NO_CAST_FROM_BYTEARRAY
  -DQT_DISABLE_DEPRECATED_BEFORE=0x060400
  -I"$root/src"
  -isystem "$qt_include" -isystem "$qt_include/QtCore" -isystem "$qt_include/QtGui"
)

echo "Compiler: $($compiler --version | head -n 1)"
echo "Qt headers: $qt_include"
status=0
for file in "${files[@]}"; do
  if "$compiler" "${flags[@]}" "$root/$file"; then
    echo "ok      $file"
  else
    echo "FAILED  $file"
    status=1
  fi
done
exit "$status"
