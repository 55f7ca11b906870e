#!/usr/bin/env bash
# Runs tarivue-simulateur as a SCANTECH kiosk of this machine, in a network
# namespace of its own. The controller holds its UDP port alone on every
# address of the machine, and a SCANTECH kiosk receives its answers on that
# same port (9000): on the controller's machine the kiosk therefore lives in
# the namespace "quillon-borne", joined to the machine by a virtual Ethernet
# pair (the machine 10.90.0.1 on "qctl", the kiosk 10.90.0.2 on "qbor"),
# made at the first run and kept until --retire. Root only (ip netns).
#   scripts/borne-isolee.sh [simulator options]     e.g. --code 2000000000077
#   scripts/borne-isolee.sh --retire                removes the namespace and the pair
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
simulateur=${QUILLON_SIMULATEUR:-$racine/build/bin/tarivue-simulateur}
[ "$(id -u)" = 0 ] || { echo "à lancer en root (ip netns, ip link)" >&2; exit 1; }

if [ "${1:-}" = --retire ]; then
  ip link del qctl 2> /dev/null || true
  ip netns del quillon-borne 2> /dev/null || true
  exit 0
fi
if ! ip netns list | grep -qx 'quillon-borne\( (id: [0-9]*)\)\?'; then
  ip netns add quillon-borne
  ip link add qctl type veth peer name qbor netns quillon-borne
  ip addr add 10.90.0.1/24 dev qctl
  ip link set qctl up
  ip -n quillon-borne link set lo up
  ip -n quillon-borne addr add 10.90.0.2/24 dev qbor
  ip -n quillon-borne link set qbor up
fi
exec ip netns exec quillon-borne "$simulateur" --vers 10.90.0.1:9000 --depuis 10.90.0.2:9000 "$@"
