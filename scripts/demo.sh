#!/usr/bin/env bash
# The demo of scripts/run.sh --demo: a second network namespace joined to
# this one by a veth pair, 20 simulated devices of the device command
# protocol and 5 older devices in it, and Lanscout here on the desktop.
# Everything is removed when Lanscout ends, and when the script is stopped
# by SIGINT (Ctrl-C) or SIGTERM at any moment, a message box of Lanscout open
# or not: Lanscout and the devices are ended, then the namespace and the veth
# pair are deleted. The script ends with Lanscout's status, or with 130 or
# 143 when a signal stopped it.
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

# Ends the children (Lanscout and the devices) and removes the namespace and
# the veth pair, once. Lanscout takes a moment to stop its searches; a second
# Ctrl-C or SIGTERM meanwhile kills the children outright.
cleanup() {
  trap '' INT TERM
  trap - EXIT
  local children
  mapfile -t children < <(jobs -p)
  if [ ${#children[@]} -gt 0 ]; then
    # shellcheck disable=SC2064 # the list is the one of this moment
    trap "kill -KILL ${children[*]} 2>/dev/null || true" INT TERM
    kill "${children[@]}" 2>/dev/null || true
    wait "${children[@]}" 2>/dev/null || true
    # Once more when a second signal cut the first wait short.
    wait "${children[@]}" 2>/dev/null || true
    trap '' INT TERM
  fi
  # The host's end first: deleting it takes the pair at once, where the end
  # inside goes only when the kernel gets round to the namespace.
  ip link del "$HOST_CARD" 2>/dev/null || true
  ip netns del "$NS" 2>/dev/null || true
}
# A signal ends the script through its exit, and the exit cleans up. The
# script waits for Lanscout with the wait builtin, which a caught signal
# interrupts at once (a command in the foreground would hold the trap back
# until it ended).
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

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

echo "demo: $TOTAL devices at $PREFIX.0.10 to $LAST in namespace $NS, joined by $HOST_CARD; for the" \
     "Active Search add the range $PREFIX.0.10 - $LAST. Close Lanscout (or press Ctrl-C) to end the demo."
# In the background, so that a signal to this script is handled at once. A
# background command of a script starts with SIGINT ignored; Lanscout sets
# its own handling and ends on SIGINT all the same.
"$BUILD/searcher/app/lanscout" --search "$@" &
# Lanscout's status is the demo's (2 when it could not open its display):
# the exit trap cleans up and keeps it.
wait $! || exit $?
