#!/usr/bin/env bash
# Sets up, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors) and runs every test, the
# layer and format checks, the ThreadSanitizer run of the concurrency tests
# and the fuzz targets (built in the test tree). JOBS sets the number of
# parallel jobs (default: the number of cores). Prints the wall time of each
# step and the CPU time (user + system) of the whole run. Exits non-zero when
# anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/setup.sh

BUILD=${BUILD_DIR:-$ROOT/build/test}
JOBS=${JOBS:-$(nproc)}
export TSAN_JOBS=${TSAN_JOBS:-$JOBS}
# As root, with the packages of the set-up installed, every namespace,
# multicast and screen test can run, so none may skip (.ci/run sets it too;
# SUITE_NO_SKIP=0 lets them skip).
if [ "$(id -u)" -eq 0 ]; then
  export SUITE_NO_SKIP=${SUITE_NO_SKIP:-1}
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leaks kept by system libraries (see the file).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp}

# ccache, where present, keeps objects between runs (what carries between
# checkouts in other folders: scripts/ccache.sh).
source scripts/ccache.sh

status=0
# CPU seconds (user + system) of this shell's finished children so far.
# times must run in this shell itself: in a command substitution it would
# count the subshell's children, none. So cpu_mark writes them to a file
# and cpu_seconds reads it.
times_file=$(mktemp)
cpu_mark() { times >"$times_file"; }
cpu_seconds() {
  tail -1 "$times_file" | awk '{
    split($1, u, "m"); split($2, s, "m");
    sub("s", "", u[2]); sub("s", "", s[2]);
    printf "%.0f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}
step() { # step <name> <command...>: runs one step, keeps going on failure
  local name=$1 t0 c0 rc=0
  shift
  t0=$(date +%s)
  cpu_mark
  c0=$(cpu_seconds)
  "$@" || rc=$?
  cpu_mark
  echo "$name time: $(($(date +%s) - t0)) s, $(($(cpu_seconds) - c0)) CPU-s$([ $rc -eq 0 ] || echo " (FAILED: $rc)")"
  [ $rc -eq 0 ] || status=$rc
  last_rc=$rc
  return 0
}

# Every scripts/check_*.sh: layers, format, result codes and what is added.
checks() {
  local rc=0 c
  for c in scripts/check_*.sh; do
    bash "$c" || rc=1
  done
  return $rc
}

# clang, -O0: the sanitizers check the same at every level, optimising the
# test code costs three times its compile time for a run that takes seconds,
# and clang compiles this tree in about half of gcc's CPU time. -g1 keeps
# file and line in the sanitizer reports. The fuzz targets are built in the
# same tree (SUITE_FUZZ) instead of a second build of every library; lld
# links the many sanitized programs faster than the default linker. The
# libraries compile eight sources at a time (SUITE_UNITY): most of a
# library source's compile time is the standard headers it includes, so
# this halves the libraries' CPU time. The release build (scripts/run.sh,
# scripts/bench.sh) still compiles each source alone.
configure() {
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${CCACHE_ARGS[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSUITE_SANITIZE=ON -DSUITE_FUZZ=ON -DSUITE_TESTS=ON -DSUITE_BENCH=ON -DSUITE_WERROR=ON -DSUITE_UNITY=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld >/dev/null
}
# A second configure and build with nothing changed must build nothing (a
# configure that rewrites a generated source makes every run relink).
build() {
  configure
  cmake --build "$BUILD" -j "$JOBS"
  configure
  local left
  # A real second run: a dry run lists the glob check's configure step
  # whether or not the globs changed.
  left=$(ninja -C "$BUILD" | grep -vE '^ninja: |Re-checking globbed directories' || true)
  if [ -n "$left" ]; then
    echo "build: a second configure and build did work:"
    echo "$left" | head -20
    return 1
  fi
}

# The install tree, as a user gets it (scripts/install_test.sh).
install_check() {
  bash scripts/install_test.sh "$BUILD"
}

# One CTest test per test program (its cases run in one process); the
# per-case entries (label "case") are there to run one case alone.
unit_tests() {
  ctest --test-dir "$BUILD" -j "$JOBS" -L program --output-on-failure --timeout 600
}

step checks checks
step build build
built=$last_rc
if [ $status -eq 0 ]; then
  step test unit_tests
  step install install_check
fi
if [ -x scripts/tsan.sh ]; then
  step tsan bash scripts/tsan.sh
fi
if [ -x scripts/fuzz.sh ] && [ "$built" -eq 0 ]; then
  step fuzz bash scripts/fuzz.sh "$BUILD"
fi

# CPU time of every step above (each ran in the foreground).
cpu_mark
cpu=$(cpu_seconds)
rm -f "$times_file"
echo "CPU time: $(awk -v c="$cpu" 'BEGIN { printf "%.1f", c / 60 }') CPU-minutes (user + system of every step)"
exit $status
