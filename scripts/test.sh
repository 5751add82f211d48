#!/usr/bin/env bash
# Sets up, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors) and runs every test, the
# layer and format checks, the ThreadSanitizer run of the concurrency tests
# and the fuzz targets. Prints the wall time of each step and the CPU time
# (user + system) of the whole run. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/setup.sh

BUILD=${BUILD_DIR:-$ROOT/build/test}
JOBS=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# ccache, where present, keeps objects between runs; the base directory makes
# a fresh clone in another folder hit the same entries.
LAUNCHER=()
if command -v ccache >/dev/null 2>&1 && [ -z "${SUITE_NO_CCACHE:-}" ]; then
  export CCACHE_BASEDIR=$ROOT
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

status=0
step() { # step <name> <command...>: runs one step, keeps going on failure
  local name=$1 t0 rc=0
  shift
  t0=$(date +%s)
  "$@" || rc=$?
  echo "$name time: $(($(date +%s) - t0)) s$([ $rc -eq 0 ] || echo " (FAILED: $rc)")"
  [ $rc -eq 0 ] || status=$rc
  return 0
}

checks() {
  local rc=0
  if [ -x scripts/check_layers.sh ]; then bash scripts/check_layers.sh || rc=1; fi
  if [ -x scripts/check_format.sh ]; then bash scripts/check_format.sh || rc=1; fi
  if [ -x scripts/check_codes.sh ]; then bash scripts/check_codes.sh || rc=1; fi
  return $rc
}

# -O0: the sanitizers check the same at every level, and optimising the test
# code costs three times its compile time for a run that takes seconds.
# -g1 keeps file and line in the sanitizer reports.
build() {
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${LAUNCHER[@]}" \
    -DSUITE_SANITIZE=ON -DSUITE_TESTS=ON -DSUITE_BENCH=ON -DSUITE_WERROR=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" >/dev/null
  cmake --build "$BUILD" -j "$JOBS"
}

# One CTest test per test program (its cases run in one process); the
# per-case entries (label "case") are there to run one case alone.
unit_tests() {
  ctest --test-dir "$BUILD" -j "$JOBS" -L program --output-on-failure --timeout 600
}

step checks checks
step build build
if [ $status -eq 0 ]; then
  step test unit_tests
fi
if [ -x scripts/tsan.sh ]; then
  step tsan bash scripts/tsan.sh
fi
if [ -x scripts/fuzz.sh ]; then
  step fuzz bash scripts/fuzz.sh
fi

# CPU time of this shell's children: every step above ran in the foreground.
# (times must run in this shell, not in a pipeline's subshell.)
times_file=$(mktemp)
times >"$times_file"
cpu=$(tail -1 "$times_file" | awk '{
  split($1, u, "m"); split($2, s, "m");
  sub("s", "", u[2]); sub("s", "", s[2]);
  printf "%.1f", (u[1] * 60 + u[2] + s[1] * 60 + s[2]) / 60 }')
rm -f "$times_file"
echo "CPU time: $cpu CPU-minutes (user + system of every step)"
exit $status
