#!/usr/bin/env bash
# scripts/package.sh: builds the project (installing what is missing) and makes the Debian
# packages build/package/toviread_VERSION_ARCH.deb (the reader) and
# build/package/toviread-server_VERSION_ARCH.deb (the server, for operators) with CPack.
# Install one with
#   apt install ./build/package/toviread_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_DIR=${TOVIREAD_BUILD_DIR:-build}
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$BUILD_DIR/package"
ls "$BUILD_DIR"/package/*.deb
