#!/usr/bin/env bash
# Sets up, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test. Exits non-zero when
# anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/setup.sh

BUILD=${BUILD_DIR:-$ROOT/build/test}
JOBS=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

t0=$(date +%s)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DSUITE_SANITIZE=ON -DSUITE_TESTS=ON -DSUITE_BENCH=ON \
  -DCMAKE_CXX_FLAGS="-O1 -g"
cmake --build "$BUILD" -j "$JOBS"
t1=$(date +%s)
echo "build time: $((t1 - t0)) s"

status=0
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure --timeout 300 || status=$?
t2=$(date +%s)
echo "test time: $((t2 - t1)) s"

if [ -x scripts/fuzz.sh ]; then
  bash scripts/fuzz.sh || status=$?
  echo "fuzz time: $(( $(date +%s) - t2 )) s"
fi

exit $status
