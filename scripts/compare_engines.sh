#!/usr/bin/env bash
# Compares the live-stream engines of earlier commits with the current
# tree's on the random sweeps: scripts/compare_engines.sh <commit> [...].
#
# For each commit, a git worktree under build/compare/<commit> gets the
# current tree's sweep files (tests/netclient/MediaFaults.h,
# DatagramFaultsTest.cpp, CenterFaultsTest.cpp, MediaBytes.h, and
# netclient/StreamSource.h and .cpp where the commit lacks them) over its
# own, is built in a Release configuration with gcc (build/compare/<commit>-build)
# and runs the two sweeps with MEDIA_FAULT_REPORT: an old engine may fail
# their checks, the report of what it handed on seed by seed is what counts.
# The current tree is built and run the same way (build/compare/current-build).
# Then each commit's report is compared with the current tree's: the totals
# of both, and every seed where either side hands on items of the device's
# the other does not, or a different number of foreign items.
# MEDIA_FAULT_SEEDS sets the seeds (default: the sweeps' own), JOBS the
# parallel compile jobs (default 3).
# shellcheck disable=SC2031
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 <commit> [<commit> ...]" >&2
  exit 2
fi
JOBS=${JOBS:-3}
OUT=$ROOT/build/compare
mkdir -p "$OUT"
SWEEP_FILES=(tests/netclient/MediaFaults.h tests/netclient/DatagramFaultsTest.cpp
  tests/netclient/CenterFaultsTest.cpp tests/netclient/MediaBytes.h)
SOURCE_FILES=(netclient/StreamSource.h netclient/StreamSource.cpp)
SWEEPS='DatagramFaultsTest.RandomFaults*:CenterFaultsTest.RandomFaults*'

# report <source folder> <build folder> <report file>: builds the sweeps'
# test program and writes their report.
report() {
  local src=$1 build=$2 out=$3
  (
    # scripts/ccache.sh reads the tree's folder from ROOT: the one built here.
    # shellcheck disable=SC2030
    ROOT=$src
    # shellcheck source=scripts/ccache.sh disable=SC1091
    source "$src/scripts/ccache.sh"
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${CCACHE_ARGS[@]}" \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DSUITE_TESTS=ON >"$build.configure.log" 2>&1
  ) || {
    echo "configure failed: $build.configure.log" >&2
    return 1
  }
  ninja -C "$build" -j "$JOBS" test_netclient >"$build.build.log" 2>&1 || {
    echo "build failed: $build.build.log" >&2
    return 1
  }
  rm -f "$out"
  MEDIA_FAULT_REPORT=$out "$build/tests/netclient/test_netclient" --gtest_filter="$SWEEPS" >"$out.log" 2>&1 || true
  if [ ! -s "$out" ]; then
    echo "no report from $src: $out.log" >&2
    return 1
  fi
  grep -E ' over [0-9]+ seeds: ' "$out.log" || true
}

# checkout <commit>: the commit's worktree with the current sweep files.
checkout() {
  local commit=$1 tree=$OUT/$1 f
  if [ ! -e "$tree/.git" ]; then
    git worktree add --detach "$tree" "$commit" >/dev/null 2>&1
  fi
  git -C "$tree" checkout -q --detach -f "$commit"
  git -C "$tree" clean -fdq
  for f in "${SWEEP_FILES[@]}"; do
    cp "$ROOT/$f" "$tree/$f"
  done
  for f in "${SOURCE_FILES[@]}"; do
    if ! git -C "$tree" cat-file -e "$commit:$f" 2>/dev/null; then
      if [ ! -f "$ROOT/$f" ]; then
        echo "$f is neither in $commit nor in the current tree" >&2
        return 1
      fi
      cp "$ROOT/$f" "$tree/$f"
    fi
  done
}

# compare <current report> <commit report> <commit>: totals, and the seeds
# where the two hand on different items.
compare() {
  awk -v commit="$3" '
    function expand(runs, set,    n, parts, i, range, a) {
      delete set
      if (runs == "-")
        return
      n = split(runs, parts, ",")
      for (i = 1; i <= n; i++) {
        if (split(parts[i], range, "-") == 2) {
          for (a = range[1] + 0; a <= range[2] + 0; a++)
            set[a] = 1
        } else {
          set[parts[i] + 0] = 1
        }
      }
    }
    function only(x, y,    k, c) {
      c = 0
      for (k in x)
        if (!(k in y))
          c++
      return c
    }
    function field(line, name,    n, parts, i) {
      n = split(line, parts, " ")
      for (i = 1; i <= n; i++)
        if (index(parts[i], name "=") == 1)
          return substr(parts[i], length(name) + 2)
      return ""
    }
    FNR == NR { current[$1 " " $2] = $0; next }
    {
      key = $1 " " $2
      if (!(key in current)) {
        print "  " key ": only in " commit
        next
      }
      a = current[key]
      seen[key] = 1
      for (side = 0; side < 2; side++) {
        line = side == 0 ? a : $0
        total[$1, side, "usable"] += field(line, "usable")
        total[$1, side, "inorder"] += field(line, "inorder")
        total[$1, side, "foreign"] += field(line, "foreign")
      }
      sweeps[$1] = 1
      expand(field(a, "frames"), fa); expand(field($0, "frames"), fb)
      expand(field(a, "sounds"), sa); expand(field($0, "sounds"), sb)
      fplus = only(fa, fb); fminus = only(fb, fa); splus = only(sa, sb); sminus = only(sb, sa)
      if (fplus + fminus + splus + sminus > 0 || field(a, "foreign") != field($0, "foreign")) {
        differ[$1]++
        printf "  %s seed %s%s: frames %d only now, %d only in %s; payloads %d only now, %d only in %s; foreign %s now, %s in %s\n",
          $1, $2, field(a, "forged") == 1 ? " (forged)" : "", fplus, fminus, commit, splus, sminus, commit,
          field(a, "foreign"), field($0, "foreign"), commit
      }
    }
    END {
      for (s in sweeps)
        printf "%s: usable frames %d now, %d in %s; payloads in order %d now, %d; foreign items %d now, %d; seeds that differ: %d\n",
          s, total[s, 0, "usable"], total[s, 1, "usable"], commit, total[s, 0, "inorder"], total[s, 1, "inorder"],
          total[s, 0, "foreign"], total[s, 1, "foreign"], differ[s] + 0
    }' "$1" "$2"
}

echo "== the current tree"
report "$ROOT" "$OUT/current-build" "$OUT/current.report"
status=0
for commit in "$@"; do
  echo "== $commit"
  if ! checkout "$commit" || ! report "$OUT/$commit" "$OUT/$commit-build" "$OUT/$commit.report"; then
    status=1
    continue
  fi
  compare "$OUT/current.report" "$OUT/$commit.report" "$commit"
done
exit $status
