#!/usr/bin/env bash
# Runs the page-turn benchmark under the headless display and sound server.
set -euo pipefail
build_dir=$1
shift
cd "$(dirname "$0")/../.."
cmake --build "$build_dir" --target bench_pageturn
source scripts/headless.sh
"$build_dir/bin/bench_pageturn" "$@"
