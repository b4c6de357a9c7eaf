#!/usr/bin/env bash
# scripts/bench.sh NAME [ARGS...]: builds the benchmark bench/NAME and runs it. Each benchmark
# measures its reference in the same run and ends with the line
#   NAME: ratio=<value> (target <op> <value>)
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: scripts/bench.sh NAME [ARGS...]}
shift
scripts/setup.sh >/dev/null
BUILD_DIR=${TOVIREAD_BUILD_DIR:-build}
cmake --build "$BUILD_DIR" --target "bench_$name"
# A reference built apart from the tree (bench_NAME_reference), when the benchmark has one.
if cmake --build "$BUILD_DIR" --target help | grep -q "^bench_${name}_reference:"; then
  cmake --build "$BUILD_DIR" --target "bench_${name}_reference"
fi
# Benchmarks with windows or sound run on a display and a sound server of their own.
source scripts/headless.sh
"$BUILD_DIR/bin/bench_$name" "$@"
