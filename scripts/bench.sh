#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark (or the ones
# whose names are given).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
bash scripts/setup.sh
BUILD=${BUILD_DIR:-$ROOT/build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF -DSUITE_BENCH=ON
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for b in "$BUILD"/bench/bench_*; do names+=("$(basename "$b")"); done
fi
for n in "${names[@]}"; do
  echo "== $n"
  "$BUILD/bench/$n"
done
