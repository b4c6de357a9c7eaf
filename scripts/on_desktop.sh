#!/usr/bin/env bash
# Runs a program on a virtual desktop of its own: on_desktop.sh SCREEN WM PROGRAM [ARGS...]
# SCREEN is WIDTHxHEIGHT, WM a window manager to run on it ("-" for none). The program gets
# its own Xvfb and PulseAudio null sink, stopped when it ends; its exit code is passed on.
set -uo pipefail
if [[ $# -lt 3 ]]; then
  echo "usage: on_desktop.sh WIDTHxHEIGHT WM|- PROGRAM [ARGS...]" >&2
  exit 2
fi
HEADLESS_SCREEN="$1x24"
HEADLESS_WM=""
[[ "$2" == "-" ]] || HEADLESS_WM="$2"
shift 2
source "$(dirname "$0")/headless.sh" || exit 1
"$@"
