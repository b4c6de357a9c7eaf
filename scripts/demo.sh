#!/usr/bin/env bash
# The demo: builds the project, writes the demo library, starts the reference client and
# download servers on loopback and prints their addresses. Runs until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
BUILD_DIR=${TOVIREAD_BUILD_DIR:-build}
BIN="$PWD/$BUILD_DIR/bin"

DEMO_DIR=$(mktemp -d /tmp/toviread-demo.XXXXXX)
SERVER_PID=""
cleanup() {
  [[ -n "$SERVER_PID" ]] && kill "$SERVER_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$DEMO_DIR"
}
trap cleanup EXIT INT TERM

"$BIN/toviread-pack" demo "$DEMO_DIR/data"

# The server prints one line with both base addresses once it listens.
mkfifo "$DEMO_DIR/addresses"
"$BIN/toviread-server" --data "$DEMO_DIR/data" --log "$DEMO_DIR/requests.jsonl" \
  >"$DEMO_DIR/addresses" &
SERVER_PID=$!
read -r line <"$DEMO_DIR/addresses"
CLIENT=$(sed -n 's/.*client=\([^ ]*\).*/\1/p' <<<"$line")
DOWNLOAD=$(sed -n 's/.*download=\([^ ]*\).*/\1/p' <<<"$line")

echo "client server:   $CLIENT"
echo "download server: $DOWNLOAD"
echo "request log:     $DEMO_DIR/requests.jsonl"
echo "demo user:       demo / tovi2026"
echo "Press Ctrl-C to stop."
wait "$SERVER_PID"
