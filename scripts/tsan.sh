#!/usr/bin/env bash
# Builds the concurrency tests with ThreadSanitizer in their own build folder
# (build/tsan; TSAN_BUILD_DIR overrides it) and runs them: owning pointers,
# locks, threads, sessions and keep-alive, the searches and the dialog's
# hand-over of found devices (Lanscout); Devlink's threads, locks, queues,
# connections, notices and login; Vidplay's player threads, ports, sound
# output and talk. Only the test programs that hold them are built. Exits
# non-zero when a test fails or ThreadSanitizer reports a race.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

BUILD=${TSAN_BUILD_DIR:-$ROOT/build/tsan}
JOBS=${TSAN_JOBS:-$(nproc)}

# <test program>:<test suites>. The unicast pacing tests measure pause
# lengths on a fake clock that a sanitizer-slowed search thread can outrun;
# they run in the AddressSanitizer run only. Whole suite names: a suite that merely
# contains one of these words, such as a namespace test, is not caught by
# accident.
RUNS=(
  "test_base:SafePointerTest QKMutexTest QKThreadTest GThreadTest FunctionTest"
  "test_session:SessionTest SessionAlone SimDeviceRequests KeepAliveTest LoginTest DeviceControllerTest"
  "test_session_LoginHandleTest:LoginHandleTest"
  "test_session_UnregisteredStartTest:UnregisteredStartTest"
  "test_searcher:UnicastSearcher UnicastSearcherTest DeviceDiscoveryService"
  "test_searcher_app:ActiveSearchTest SearchPagesDeviceTest ActivePageRangesTest"
  "test_netbase:ThreadBaseTest SyncLock RWLock Event Semaphore PtrQueue ReceivePassTest TcpListenerTest TcpClientTest UdpConnectionTest NetnsUdpTest"
  "test_netclient:ChannelOpenTest NoticeTest LoginTest ServerMessageTest HandleRaceTest ReplySlotRaceTest NoticeQueueTest"
  "test_player:PlayerThreads"
  "test_player_PortsStressTest:PortsStress"
  "test_vidplay_audio:SoundOutputTest TalkFixture"
)

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
  -DSUITE_TSAN=ON -DSUITE_SANITIZE=OFF -DSUITE_TESTS=ON -DSUITE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" >/dev/null

targets=()
for run in "${RUNS[@]}"; do targets+=("${run%%:*}"); done
cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"

# halt_on_error makes a reported race fail its program; second_deadlock_stack
# names both sides of a lock-order report.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:exitcode=66}
run_one() { # run_one <program> <suites...>
  local program=$1 filter="" log
  shift
  for suite in "$@"; do filter+="${filter:+:}$suite.*:*/$suite.*"; done
  log=$(mktemp)
  if timeout 600 "$(find "$BUILD/tests" -type f -name "$program" | head -1)" --gtest_brief=1 \
       --gtest_filter="$filter" >"$log" 2>&1; then
    echo "tsan: $program ok ($(grep -oE '[0-9]+ tests? from' "$log" | head -1 | cut -d' ' -f1) cases)"
    rm -f "$log"
    return 0
  fi
  echo "tsan: $program FAILED"
  cat "$log"
  rm -f "$log"
  return 1
}
export -f run_one
export BUILD
status=0
printf '%s\n' "${RUNS[@]}" | tr ':' ' ' | xargs -P "$JOBS" -L 1 bash -c 'run_one "$@"' _ || status=1
exit $status
