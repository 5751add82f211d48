#!/usr/bin/env bash
# The demo of scripts/run.sh --demo: a second network namespace joined to
# this one by a veth pair, 20 simulated devices of the device command
# protocol and 5 older devices in it, and Lanscout here on the desktop.
# Everything is removed when Lanscout ends (or the script is stopped).
#   bash scripts/demo.sh <build folder> [lanscout arguments]
set -euo pipefail
BUILD=$1
shift

if [ "$(id -u)" != 0 ]; then
  echo "demo: making a network namespace needs root" >&2
  exit 2
fi

NS=lanscout-demo-$$
HOST_CARD=lsdemo$$a
NS_CARD=lsdemo$$b
HOST_CARD=${HOST_CARD:0:15}
NS_CARD=${NS_CARD:0:15}
PREFIX=${DEMO_PREFIX:-10.77.0}
DEVICES_PID=

cleanup() {
  if [ -n "$DEVICES_PID" ]; then
    kill "$DEVICES_PID" 2>/dev/null || true
    wait "$DEVICES_PID" 2>/dev/null || true
  fi
  ip netns del "$NS" 2>/dev/null || true
  ip link del "$HOST_CARD" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

ip netns add "$NS"
ip link add "$HOST_CARD" type veth peer name "$NS_CARD"
ip link set "$NS_CARD" netns "$NS"
ip addr add "$PREFIX.1/24" dev "$HOST_CARD"
ip link set "$HOST_CARD" up
ip -n "$NS" link set lo up
ip -n "$NS" link set "$NS_CARD" up
# 20 + 5 device addresses from .10 on, and a route for the discovery group.
for i in $(seq 10 34); do
  ip -n "$NS" addr add "$PREFIX.$i/24" dev "$NS_CARD"
done
ip -n "$NS" route add 224.0.0.0/4 dev "$NS_CARD"

ip netns exec "$NS" "$BUILD/tools/sdkdevice/sdkdevice_run" --card "$NS_CARD" --first-ip "$PREFIX.10" \
  --sdk 20 --old 5 &
DEVICES_PID=$!

echo "demo: devices at $PREFIX.10 to $PREFIX.34 on $HOST_CARD; for the Active Search add the range" \
     "$PREFIX.10 - $PREFIX.34. Close Lanscout to end the demo."
"$BUILD/searcher/app/lanscout" --search "$@" || true
