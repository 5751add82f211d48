#!/usr/bin/env bash
# Proves the install tree as a user meets it: installs a build into a fresh
# prefix, builds the C programs of tests/install against Vidplay and Devlink
# through pkg-config alone (nothing of the source tree on their command
# line) and runs them, the Devlink one against the simulated device, and
# starts the installed lanscout and tallyset without a display: each must
# load its libraries and end with its no-display message.
#   bash scripts/install_test.sh [build folder]    (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-$ROOT/build/test}

PREFIX=$(mktemp -d /tmp/suite-install.XXXXXX)
WORK=$(mktemp -d /tmp/suite-install-work.XXXXXX)
DEVICE_PID=
cleanup() {
  if [ -n "$DEVICE_PID" ]; then
    kill "$DEVICE_PID" 2>/dev/null || true
    wait "$DEVICE_PID" 2>/dev/null || true
  fi
  rm -rf "$PREFIX" "$WORK"
}
trap cleanup EXIT

fail() {
  echo "install test: $*" >&2
  exit 1
}

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null

# Only the install tree's pkg-config files are seen.
export PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig
# The C programs are built by the tree's own compiler: a sanitized build's
# libraries need the same sanitizer runtime in the program (clang's shared
# one, found through the library path as the tree's programs find it through
# their rpath).
CC=${CC:-$(sed -n 's/^CMAKE_C_COMPILER:[A-Z]*=//p' "$BUILD/CMakeCache.txt")}
CC=${CC:-cc}
extra=()
if grep -q '^SUITE_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt"; then
  extra=(-fsanitize=address,undefined)
  if "$CC" --version | grep -q clang; then
    extra+=(-shared-libsan)
    LD_LIBRARY_PATH=$("$CC" -print-runtime-dir)${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
    export LD_LIBRARY_PATH
  fi
fi

c_program() { # c_program "<library> ..." <source>: builds $WORK/<source name>
  local libs=$1 src=$2 flags
  # shellcheck disable=SC2086
  flags=$(pkg-config --cflags --libs $libs) || fail "pkg-config does not know $libs"
  # shellcheck disable=SC2086
  "$CC" -std=c99 -Wall -Wextra -Werror -pedantic "${extra[@]}" "$src" -o "$WORK/$(basename "$src" .c)" \
    $flags -pthread -Wl,-rpath,"$(pkg-config --variable=libdir "${libs%% *}")" ||
    fail "$src does not build against $libs"
}

c_program vidplay tests/install/vidplay_first.c
"$WORK/vidplay_first" || fail "vidplay_first failed"

# The Devlink program plays the record file it downloads with Vidplay.
c_program "devlink vidplay" tests/install/devlink_first.c
device=$PREFIX/bin/commdev_run
if [ ! -x "$device" ]; then
  # A tree without the simulated Devlink device: the library still loads,
  # and a login where nothing listens answers "connect failed" (998).
  echo "install test: no bin/commdev_run in this tree; Devlink's login is tried where nothing listens"
  "$WORK/devlink_first" 9 admin 12345 998 || fail "devlink_first failed"
else
  # A port away from the usual ones, another where it is taken. The device's
  # lines come through a pipe that is read with a bound.
  port=
  for attempt in 0 1 2 3 4; do
    try=$((20000 + ($$ + attempt * 7919) % 20000))
    rm -f "$WORK/device.out"
    mkfifo "$WORK/device.out"
    "$device" --port "$try" --user admin --password 12345 >"$WORK/device.out" 2>&1 &
    DEVICE_PID=$!
    exec 3<"$WORK/device.out"
    while IFS= read -r -t 10 line <&3; do
      echo "$line" >>"$WORK/device.log"
      case $line in *"listening on 127.0.0.1:$try"*) port=$try; break ;; esac
    done
    [ -n "$port" ] && break
    kill "$DEVICE_PID" 2>/dev/null || true
    wait "$DEVICE_PID" 2>/dev/null || true
    DEVICE_PID=
    exec 3<&-
  done
  [ -n "$port" ] || fail "commdev_run did not listen: $(cat "$WORK/device.log" 2>/dev/null)"
  # Login, 5 s of live stream, a record search, a download and its playback.
  "$WORK/devlink_first" "$port" admin 12345 || fail "devlink_first failed: $(cat "$WORK/device.log")"
fi

for program in lanscout tallyset; do
  [ -x "$PREFIX/bin/$program" ] || fail "bin/$program is not installed"
  rc=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$PREFIX/bin/$program" >"$WORK/$program.log" 2>&1 || rc=$?
  grep -q "no graphical display" "$WORK/$program.log" ||
    fail "$program did not end with its no-display message (exit $rc): $(cat "$WORK/$program.log")"
done
echo "install test: vidplay_first, devlink_first, lanscout and tallyset ran from $PREFIX"
