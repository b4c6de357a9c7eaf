#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Xvfb with a PulseAudio null sink.
# Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
BUILD_DIR=${TOVIREAD_BUILD_DIR:-build}

source scripts/headless.sh

set +e
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j "${TOVIREAD_TEST_JOBS:-2}" "$@"
status=$?
set -e
exit $status
