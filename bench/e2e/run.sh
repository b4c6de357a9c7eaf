#!/usr/bin/env bash
# Runs the end-to-end benchmark under the headless display.
set -euo pipefail
build_dir=$1
shift
cd "$(dirname "$0")/../.."
cmake --build "$build_dir" --target bench_e2e
source scripts/headless.sh
"$build_dir/bin/bench_e2e" "$@"
