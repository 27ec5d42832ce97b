#!/usr/bin/env bash
# Starts halvx-sim on a free loopback port (raw socket only) and runs the C client of the ramp
# and sequence functions against it, with a scratch folder for its files.
set -u
sim=$1 client=$2
out=$(mktemp) scratch=$(mktemp -d)
"$sim" --port=0 --portmapper=none --model=HLX-130 >"$out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$out" "$scratch"' EXIT
ready() { sed -n "s/^READY $1 \(.*\)$/\1/p" "$out"; }
for _ in $(seq 100); do
  [ -n "$(ready socket)" ] && break
  sleep 0.05
done
socket=$(ready socket)
[ -n "$socket" ] || { echo "halvx-sim did not come up"; cat "$out"; exit 1; }
"$client" "TCPIP0::127.0.0.1::${socket##*:}::SOCKET" "$scratch"
