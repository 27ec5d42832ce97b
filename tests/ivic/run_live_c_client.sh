#!/usr/bin/env bash
# Starts halvx-sim on a free loopback port and runs the live C client against its raw socket.
set -u
sim=$1 client=$2
out=$(mktemp)
"$sim" --port=0 >"$out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -f "$out"' EXIT
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^READY socket 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "halvx-sim did not come up"; cat "$out"; exit 1; }
"$client" "TCPIP0::127.0.0.1::$port::SOCKET"
