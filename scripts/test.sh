#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Xvfb with a PulseAudio null sink,
# then the fuzz targets for a short while. Exits non-zero when any test or fuzz target fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
BUILD_DIR=${TOVIREAD_BUILD_DIR:-build}

source scripts/headless.sh

set +e
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j "${TOVIREAD_TEST_JOBS:-2}" "$@"
status=$?
set -e

# The fuzz targets, briefly, when clang is there: each replays its corpus and then runs for
# a bounded time; a crash fails the run. Skipped when only some tests were asked for.
if [[ $# -eq 0 ]]; then
  scripts/fuzz.sh || status=1
fi
exit $status
