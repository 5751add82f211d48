#!/usr/bin/env bash
# Sets up, builds the release configuration and starts Lanscout.
#   bash scripts/run.sh [lanscout arguments]
#   bash scripts/run.sh --demo   also runs 20 simulated devices and 5 older ones
#                                in a network namespace of their own (root)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/setup.sh

BUILD=${BUILD_DIR:-$ROOT/build/release}
# Configured once: later runs only build, which configures again by itself
# when a CMakeLists.txt changed, so a run with nothing changed builds nothing.
# JOBS sets the number of parallel jobs (default: the number of cores).
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF
fi
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}"

if [ "${1:-}" != "--demo" ]; then
  exec "$BUILD/searcher/app/lanscout" "$@"
fi
shift
exec bash "$ROOT/scripts/demo.sh" "$BUILD" "$@"
