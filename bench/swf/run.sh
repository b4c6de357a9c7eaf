#!/usr/bin/env bash
# Runs the animation benchmark under the headless display and sound server.
set -euo pipefail
build_dir=$1
shift
cd "$(dirname "$0")/../.."
cmake --build "$build_dir" --target bench_swf
source scripts/headless.sh
"$build_dir/bin/bench_swf" "$@"
