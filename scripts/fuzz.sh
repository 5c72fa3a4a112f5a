#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, then runs each for a bounded
# time over a copy of its seed corpus (fuzz/corpus/<target>/). Any crash,
# sanitizer report, time-out, memory blow-up or leak is a finding: the
# reproducing input is kept in build-fuzz/findings/<target>/ and the script
# exits non-zero.
#
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_SEED      libFuzzer's random seed (default 1, so that a run repeats
#                  the inputs of an earlier one and a slower machine tries a
#                  prefix of what a faster one tried; 0 picks a new seed)
#   FUZZ_TARGETS   targets to run (default: all)
#
# Reproduce a finding with: build-fuzz/<target> build-fuzz/findings/<target>/<file>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

seconds=${FUZZ_SECONDS:-60}
seed=${FUZZ_SEED:-1}
targets=(${FUZZ_TARGETS:-fuzz_markdown fuzz_search fuzz_html_import})
build="$root/build-fuzz"

echo "== Fuzz targets: configure and build =="
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Databases and imported files of the targets go to memory when it can.
work=$(mktemp -d "$( [[ -w /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/quillarium-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"

status=0
for target in "${targets[@]}"; do
  echo "== $target: ${seconds}s =="
  corpus="$work/corpus-$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  cp "$root/fuzz/corpus/$target/"* "$corpus/"
  if ! "$build/$target" -max_total_time="$seconds" -seed="$seed" -rss_limit_mb=2048 -timeout=5 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" \
    >"$work/$target.log" 2>&1; then
    echo "$target: FINDING (input kept in $findings)"
    tail -n 60 "$work/$target.log"
    status=1
  else
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/$target.log" || true
    echo "$target: no finding"
  fi
done
exit "$status"
