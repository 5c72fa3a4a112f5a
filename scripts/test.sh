#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test through CTest, and checks what installing it puts on the machine
# (scripts/check-install.sh); then does the same again in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; last, runs the fuzz targets
# for a bounded time. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== Formatting and Windows sources =="
"$root/scripts/check-format.sh"
"$root/scripts/check-windows-syntax.sh"

run_suite() {
  local label=$1 build=$2
  shift 2
  echo "== $label: configure and build =="
  cmake -S "$root" -B "$build" -G Ninja -DQUILLARIUM_WERROR=ON "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
  echo "== $label: tests =="
  "$root/scripts/with-test-keyring.sh" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
}

run_suite "Release build" "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Packages, installs, starts, validates and removes what the release build made.
"$root/scripts/check-install.sh" "$root/build-test"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
run_suite "Sanitizer build" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
  -DQUILLARIUM_SANITIZE=ON -DQUILLARIUM_BUILD_BENCH=OFF

# Fuzz targets (clang, libFuzzer, ASan+UBSan), a bounded time each over the seed corpus.
FUZZ_SECONDS=${FUZZ_SECONDS:-60} "$root/scripts/fuzz.sh"
