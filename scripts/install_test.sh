#!/usr/bin/env bash
# Proves the install tree as a user meets it: installs a build into a fresh
# prefix, builds the C programs of tests/install against Vidplay and Devlink
# through pkg-config alone (nothing of the source tree on their command
# line) and runs them: the Vidplay one plays recordings made by the
# installed mkrec (H.264, type 2, MJPEG) into a window on a virtual screen
# (xvfb-run) and must keep a decoded picture as a BMP, with nothing on its
# standard error; the Devlink one runs against the simulated device. The
# installed lanscout and tallyset start without a display: each must load
# its libraries and end with its no-display message.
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

# c_program "<library> ..." <source> [system packages]: builds
# $WORK/<source name> against the installed libraries; the system packages
# (x11) come from the system's own pkg-config files.
c_program() {
  local libs=$1 src=$2 flags system=
  # shellcheck disable=SC2086
  flags=$(pkg-config --cflags --libs $libs) || fail "pkg-config does not know $libs"
  if [ $# -gt 2 ]; then
    system=$(env -u PKG_CONFIG_PATH -u PKG_CONFIG_LIBDIR pkg-config --cflags --libs "${@:3}") ||
      fail "the system's pkg-config does not know ${*:3}"
  fi
  # shellcheck disable=SC2086
  "$CC" -std=c99 -Wall -Wextra -Werror -pedantic "${extra[@]}" "$src" -o "$WORK/$(basename "$src" .c)" \
    $flags $system -pthread -Wl,-rpath,"$(pkg-config --variable=libdir "${libs%% *}")" ||
    fail "$src does not build against $libs"
}

# The README's first Vidplay program, as its reader runs it: the library's
# own window on a virtual screen.
c_program vidplay tests/install/vidplay_first.c x11
[ -x "$PREFIX/bin/mkrec" ] || fail "bin/mkrec is not installed"
if ! command -v xvfb-run >/dev/null; then
  [ "${SUITE_NO_SKIP:-0}" = 1 ] && fail "xvfb-run is missing (scripts/setup.sh installs it)"
  echo "install test: no xvfb-run; vidplay_first is built but not run"
else
  # SDL's X11 video start keeps input-method and D-Bus state that it frees
  # only in SDL_Quit, which a library must leave to its program; both
  # libraries are built without frame pointers, so the reports end inside
  # them. Only this program gets these lines, not the unit tests.
  supp=$WORK/vidplay_first.supp
  { [ -f scripts/lsan.supp ] && cat scripts/lsan.supp; echo "leak:libSDL2-2.0.so"; echo "leak:libdbus-1.so"; } >"$supp"
  for video in h264 type2 mjpeg; do
    "$PREFIX/bin/mkrec" --video "$video" hhdv "$WORK/first-$video.hhdv" 25 >/dev/null ||
      fail "mkrec --video $video failed"
    rc=0
    LSAN_OPTIONS=suppressions=$supp:print_suppressions=0 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 640x480x24" \
      "$WORK/vidplay_first" "$WORK/first-$video.hhdv" "$WORK/first-$video.bmp" \
      >"$WORK/first-$video.out" 2>"$WORK/first-$video.err" || rc=$?
    [ $rc -eq 0 ] || fail "vidplay_first on $video exited $rc: $(cat "$WORK/first-$video.out" "$WORK/first-$video.err")"
    # libavcodec and the library print nothing while a good file plays.
    if [ -s "$WORK/first-$video.err" ]; then
      fail "vidplay_first on $video wrote to standard error: $(head -20 "$WORK/first-$video.err")"
    fi
  done
  # Each BMP holds the last frame of its recording, decoded: 352 x 288, 24
  # bits, many colours, and the three codecs agree on the picture.
  python3 - "$WORK"/first-{h264,type2,mjpeg}.bmp <<'PY' || fail "vidplay_first's pictures are not the recording's"
import math, struct, sys
pictures = []
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    width, height, planes, bits = struct.unpack_from("<iiHH", data, 18)
    if data[:2] != b"BM" or (width, height, bits) != (352, 288, 24) or len(data) != 54 + 352 * 288 * 3:
        sys.exit("%s: not a 352 x 288 24-bit BMP" % path)
    pixels = data[54:]
    colours = len(set(pixels[i:i + 3] for i in range(0, len(pixels), 3)))
    if colours < 1000:
        sys.exit("%s: %d colours, not a decoded picture" % (path, colours))
    pictures.append(pixels)
for path, pixels in zip(sys.argv[2:], pictures[1:]):
    squared = sum((a - b) ** 2 for a, b in zip(pictures[0], pixels))
    psnr = 10 * math.log10(255.0 ** 2 * len(pixels) / max(squared, 1))
    if psnr < 25:
        sys.exit("%s differs from the H.264 picture: PSNR %.1f dB" % (path, psnr))
PY
fi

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
echo "install test: mkrec, vidplay_first, devlink_first, lanscout and tallyset ran from $PREFIX"
