#!/usr/bin/env bash
# Builds every test program that runs threads with ThreadSanitizer in its own
# build folder (build/tsan; TSAN_BUILD_DIR overrides it) and runs all of
# their cases. Which programs run threads is decided by suite_test (CTest
# label "threads", cmake/Suite.cmake): a program whose sources, or whose
# libraries, start a thread. A new concurrency test is raced without being
# listed anywhere. Exits non-zero when a test fails or ThreadSanitizer reports
# a race.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

BUILD=${TSAN_BUILD_DIR:-$ROOT/build/tsan}
JOBS=${TSAN_JOBS:-$(nproc)}

# Programs run in addition to the labelled ones (the part before ":"; the
# suite names after it are no longer used as a filter: every case runs).
RUNS=(
  "test_base:SafePointerTest QKMutexTest QKThreadTest GThreadTest FunctionTest"
  "test_session:SessionTest SessionAlone SimDeviceRequests KeepAliveTest LoginTest DeviceControllerTest"
  "test_session_LoginHandleTest:LoginHandleTest"
  "test_session_UnregisteredStartTest:UnregisteredStartTest"
  "test_searcher:UnicastSearcher UnicastSearcherTest DeviceDiscoveryService"
  "test_searcher_app:ActiveSearchTest SearchPagesDeviceTest ActivePageRangesTest"
  "test_netclient:ChannelOpenTest NoticeTest LoginTest ServerMessageTest HandleRaceTest ReplySlotRaceTest NoticeQueueTest PreviewTest PictureTest RecordSearchTest RecordFileTest DecoderTest"
  "test_netbase:ThreadBaseTest SyncLock RWLock Event Semaphore PtrQueue ReceivePassTest RawPassDelivery TcpListenerTest TcpClientTest UdpConnectionTest NetnsUdpTest UdpSessionServers IocpServerTest"
  "test_player:PlayerThreads PlayerLoops"
  "test_player_PortsStressTest:PortsStress"
  "test_vidplay_audio:SoundOutputTest TalkFixture"
)

# The unicast pacing tests measure pause lengths on a fake clock that a
# sanitizer-slowed search thread can outrun; they run in the
# AddressSanitizer run only.
EXCLUDED="UnicastPacingSearchTest.*"

source scripts/ccache.sh
# clang, as the test build: about half of gcc's compile time for this tree;
# the libraries in batches of sources, as there.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${CCACHE_ARGS[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSUITE_TSAN=ON -DSUITE_SANITIZE=OFF -DSUITE_TESTS=ON -DSUITE_BENCH=OFF -DSUITE_UNITY=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld >/dev/null

# The labelled programs, from CTest's list (a sharded program is listed once
# per shard, a program run again under other settings as <program>.<run>),
# and the extra ones.
programs=$(
  {
    ctest --test-dir "$BUILD" -N -L threads 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: *\([^ ]*\).*/\1/p' |
      sed 's/_shard[0-9]*$//; s/\.[a-z0-9_]*$//'
    for run in "${RUNS[@]}"; do echo "${run%%:*}"; done
  } | sort -u
)
if [ -z "$programs" ]; then
  echo "tsan: no test program carries the label threads"
  exit 1
fi
# shellcheck disable=SC2086
cmake --build "$BUILD" -j "$JOBS" --target $programs

# halt_on_error makes a reported race fail its program; second_deadlock_stack
# names both sides of a lock-order report; the suppressions cover reports
# wholly inside uninstrumented system libraries (see the file).
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:exitcode=66:suppressions=$ROOT/scripts/tsan.supp}
export GTEST_FILTER="-$EXCLUDED"
pattern="^($(echo $programs | tr ' ' '|'))(_shard[0-9]+|\\.[a-z0-9_]+)?\$"
ctest --test-dir "$BUILD" -j "$JOBS" -L program -R "$pattern" --output-on-failure --timeout 900
