#!/usr/bin/env bash
# Builds the concurrency tests with ThreadSanitizer in their own build folder
# (build/tsan; TSAN_BUILD_DIR overrides it) and runs them: owning pointers,
# locks, threads, sessions and keep-alive, the searches and the dialog's
# hand-over of found devices. Only the test programs of those tests are
# built. Exits non-zero when a test fails or ThreadSanitizer reports a race.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

BUILD=${TSAN_BUILD_DIR:-$ROOT/build/tsan}
JOBS=${TSAN_JOBS:-$(nproc)}

# Test files whose programs hold the concurrency tests, and the test suites
# to run from them (whole suite names: a suite that merely contains one of
# these words, such as a namespace test, is not caught by accident).
FILES=(SafePointerTest QKMutexTest QKThreadTest
       SessionTest KeepAliveTest LoginTest LoginHandleTest DeviceControllerTest
       UnicastSearcherTest UnicastPacingTest DeviceDiscoveryServiceTest SearchPagesTest SearchPagesDeviceTest
       PortsStressTest)
SUITES=(SafePointerTest QKMutexTest QKThreadTest GThreadTest FunctionTest
        SessionTest SessionAlone SimDeviceRequests KeepAliveTest LoginTest LoginHandleTest DeviceControllerTest
        UnicastSearcher UnicastSearcherTest UnicastPacing UnicastPacingSearchTest DeviceDiscoveryService
        ActiveSearchTest SearchPagesDeviceTest ActivePageRangesTest
        PortsStress)

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
  -DSUITE_TSAN=ON -DSUITE_SANITIZE=OFF -DSUITE_TESTS=ON -DSUITE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null

# The programs that hold the test files (one per file, or one per folder).
mapfile -t all_targets < <(ninja -C "$BUILD" -t targets all | sed -n 's/^\(test_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
targets=()
for file in "${FILES[@]}"; do
  found=""
  for t in "${all_targets[@]}"; do
    if [[ "$t" == *_"$file" ]]; then found=$t; fi
  done
  if [ -z "$found" ]; then
    echo "tsan: no test program builds $file" >&2
    exit 1
  fi
  targets+=("$found")
done
cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"

# halt_on_error makes a reported race fail its test; second_deadlock_stack
# names both sides of a lock-order report.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:exitcode=66}
filter=$(IFS='|'; echo "^(${SUITES[*]})\\.")
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure --timeout 300 -R "$filter"
