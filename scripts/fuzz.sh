#!/usr/bin/env bash
# Runs each libFuzzer target under fuzz/ for a bounded time (FUZZ_SECONDS,
# default 10) from its seed corpus in fuzz/corpus/<target>/ (and its
# dictionary fuzz/<target>.dict, if any). Exits non-zero when a target fails
# to build or finds a crash, a leak or a time-out; the input that broke it is
# kept in <build>/artifacts/<target>/.
#
# Usage: scripts/fuzz.sh [build folder]. Given a build folder already
# configured with clang, the sanitizers and SUITE_FUZZ (scripts/test.sh's),
# the targets are built and run there; otherwise they get a build folder of
# their own (build/fuzz; FUZZ_BUILD_DIR overrides it), with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer at -O1.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

BUILD=${1:-${FUZZ_BUILD_DIR:-$ROOT/build/fuzz}}
SHARED_BUILD=${1:+yes}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-10}
JOBS=${JOBS:-$(nproc)}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found (scripts/setup.sh installs it)" >&2
  exit 1
fi

targets=()
for src in fuzz/fuzz_*.cpp; do
  [ -e "$src" ] || continue
  targets+=("$(basename "$src" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi

if [ -n "$SHARED_BUILD" ]; then
  if ! grep -q '^SUITE_FUZZ:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
    echo "fuzz: $BUILD is not configured with SUITE_FUZZ=ON" >&2
    exit 1
  fi
else
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSUITE_FUZZ=ON -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF -DSUITE_SANITIZE=ON \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"

export ASAN_OPTIONS=${FUZZ_ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${FUZZ_UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The targets run side by side; each stops by itself after its time.
pids=()
for t in "${targets[@]}"; do
  work="$BUILD/corpus/$t"
  artifacts="$BUILD/artifacts/$t"
  mkdir -p "$work" "$artifacts" "fuzz/corpus/$t"
  dict=()
  if [ -f "fuzz/$t.dict" ]; then dict=(-dict="fuzz/$t.dict"); fi
  (
    "$BUILD/fuzz/$t" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" \
      "$work" "fuzz/corpus/$t" >"$BUILD/$t.log" 2>&1
  ) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/$t.log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $t ok (${runs:-?} runs in ${SECONDS_PER_TARGET} s)"
  else
    echo "fuzz: $t FAILED; log $BUILD/$t.log, inputs in $BUILD/artifacts/$t/" >&2
    tail -n 40 "$BUILD/$t.log" >&2
    status=1
  fi
done
exit $status
