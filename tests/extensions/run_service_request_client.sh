#!/usr/bin/env bash
# Starts halvx-sim (raw socket, VXI-11 through the portmapper on 127.0.0.1:111, serial line) and
# runs the C client of the service-request functions against each.
set -u
sim=$1 client=$2
out=$(mktemp)
"$sim" --port=0 --vxi11 --serial >"$out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -f "$out"' EXIT
ready() { sed -n "s/^READY $1 \(.*\)$/\1/p" "$out"; }
for _ in $(seq 100); do
  [ -n "$(ready socket)" ] && [ -n "$(ready vxi11)" ] && [ -n "$(ready serial)" ] && break
  sleep 0.05
done
socket=$(ready socket) serial=$(ready serial)
[ -n "$socket" ] && [ -n "$(ready vxi11)" ] && [ -n "$serial" ] || { echo "halvx-sim did not come up"; cat "$out"; exit 1; }
"$client" "TCPIP0::127.0.0.1::${socket##*:}::SOCKET" "TCPIP0::127.0.0.1::inst0::INSTR" "ASRL$serial::INSTR"
