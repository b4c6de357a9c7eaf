#!/usr/bin/env bash
# The demo: builds the project, writes the demo library, starts the reference client and
# download servers on loopback, signs the served player and extractor with a fresh demo key,
# and starts the launcher against the servers with a fresh drive root. The launcher installs
# the player from the download server and starts it; log in as the demo user.
# Runs until Ctrl-C (or until the player is closed and the launcher ends).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
BUILD_DIR=${TOVIREAD_BUILD_DIR:-build}
BIN="$(cd "$BUILD_DIR" && pwd)/bin"

DEMO_DIR=$(mktemp -d /tmp/toviread-demo.XXXXXX)
SERVER_PID=""
LAUNCHER_PID=""
# The launcher starts the player and the extractor detached, in sessions of their own, from
# the demo's drive root: they are the processes whose program lies in the demo's folder.
store_programs() {
  local exe pid
  for exe in /proc/[0-9]*/exe; do
    pid=${exe#/proc/}
    pid=${pid%/exe}
    [[ $(readlink "$exe" 2>/dev/null) == "$DEMO_DIR"/* ]] && echo "$pid"
  done
  return 0
}
cleanup() {
  [[ -n "$LAUNCHER_PID" ]] && kill "$LAUNCHER_PID" 2>/dev/null || true
  [[ -n "$SERVER_PID" ]] && kill "$SERVER_PID" 2>/dev/null || true
  local pids
  pids=$(store_programs)
  [[ -n "$pids" ]] && kill $pids 2>/dev/null || true
  # Up to 5 s to close their windows, then they are ended.
  for _ in $(seq 50); do
    [[ -z "$(store_programs)" ]] && break
    sleep 0.1
  done
  pids=$(store_programs)
  [[ -n "$pids" ]] && kill -KILL $pids 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$DEMO_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

DATA="$DEMO_DIR/data"
"$BIN/toviread-pack" demo "$DATA"

# The served program files, signed with a key made for this run.
keys=$("$BIN/toviread-pack" keygen)
export TOVIREAD_SIGNING_KEY=$(awk '$1 == "private" {print $2}' <<<"$keys")
UPDATE_KEY=$(awk '$1 == "public" {print $2}' <<<"$keys")
cp "$BIN/toviread-player" "$DATA/download/common/toviread.dll"
cp "$BIN/toviread-pass" "$DATA/download/common/pass.dll"
# Each signature binds the name the launcher installs the file under and the build's version:
# the launcher installs only a version above the one it recorded (a fresh drive has none).
for program in toviread.dll pass.dll; do
  "$BIN/toviread-pack" sign "$DATA/download/common/$program" "$program" --version 1
done
unset TOVIREAD_SIGNING_KEY

# The server prints one line with both base addresses once it listens.
mkfifo "$DEMO_DIR/addresses"
"$BIN/toviread-server" --data "$DATA" --log "$DEMO_DIR/requests.jsonl" >"$DEMO_DIR/addresses" &
SERVER_PID=$!
read -r line <"$DEMO_DIR/addresses"
CLIENT=$(sed -n 's/.*client=\([^ ]*\).*/\1/p' <<<"$line")
DOWNLOAD=$(sed -n 's/.*download=\([^ ]*\).*/\1/p' <<<"$line")

echo "client server:   $CLIENT"
echo "download server: $DOWNLOAD"
echo "request log:     $DEMO_DIR/requests.jsonl"
echo "drive root:      $DEMO_DIR/drive"
echo "demo user:       demo / tovi2026"
echo "in the catalog:  click a book; ← → turn its pages, a click on a picture reads it aloud,"
echo "                 自动播放 (or space) reads the whole book through"

if [[ -z "${DISPLAY:-}" ]]; then
  # No desktop: run on a virtual one, so the demo still goes through its whole flow.
  source scripts/headless.sh
  echo "no DISPLAY: running on the virtual display $DISPLAY"
fi
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1

export TOVIREAD_CONFIG="$DEMO_DIR/toviread.ini" # absent: only the variables below count
export TOVIREAD_CLIENT_SERVER="$CLIENT"
export TOVIREAD_DOWNLOAD_SERVER="$DOWNLOAD"
export TOVIREAD_DRIVE="$DEMO_DIR/drive"
export TOVIREAD_UPDATE_KEY="$UPDATE_KEY"
"$BIN/toviread" &
LAUNCHER_PID=$!
echo "launcher started (process $LAUNCHER_PID). Press Ctrl-C to stop."
wait "$LAUNCHER_PID" || true
LAUNCHER_PID=""
echo "the launcher has ended; the servers keep running. Press Ctrl-C to stop."
wait "$SERVER_PID"
