#!/usr/bin/env bash
# Sets up, builds the release configuration and starts Lanscout.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/setup.sh

BUILD=${BUILD_DIR:-$ROOT/build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF
cmake --build "$BUILD" -j "$(nproc)"
exec "$BUILD/searcher/app/lanscout" "$@"
