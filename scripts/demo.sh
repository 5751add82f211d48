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
PREFIX=${DEMO_PREFIX:-10.77}
SDK_COUNT=${DEMO_SDK:-20}
OLD_COUNT=${DEMO_OLD:-5}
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
ip addr add "$PREFIX.0.1/16" dev "$HOST_CARD"
ip link set "$HOST_CARD" up
ip -n "$NS" link set lo up
ip -n "$NS" link set "$NS_CARD" up
# One address per device from .0.10 on, and a route for the discovery group.
TOTAL=$((SDK_COUNT + OLD_COUNT))
LAST=
for i in $(seq 0 $((TOTAL - 1))); do
  n=$((i + 10))
  LAST="$PREFIX.$((n / 256)).$((n % 256))"
  ip -n "$NS" addr add "$LAST/16" dev "$NS_CARD"
done
ip -n "$NS" route add 224.0.0.0/4 dev "$NS_CARD"

ip netns exec "$NS" "$BUILD/tools/sdkdevice/sdkdevice_run" --card "$NS_CARD" --first-ip "$PREFIX.0.10" \
  --sdk "$SDK_COUNT" --old "$OLD_COUNT" &
DEVICES_PID=$!

echo "demo: $TOTAL devices at $PREFIX.0.10 to $LAST on $HOST_CARD; for the Active Search add the range" \
     "$PREFIX.0.10 - $LAST. Close Lanscout to end the demo."
"$BUILD/searcher/app/lanscout" --search "$@" || true
