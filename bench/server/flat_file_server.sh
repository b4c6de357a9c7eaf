#!/usr/bin/env bash
# Builds the client server as it was before the database (users in a flat file, sessions in
# memory) for bench/server to measure beside today's in the same run:
#   flat_file_server.sh SOURCE_TREE COMMIT OUT_DIR
# The server's sources of that commit need only Qt Core, cpp-httplib and OpenSSL.
set -euo pipefail
src=$1
commit=$2
out=$3
rm -rf "$out/src"
mkdir -p "$out/src"
git -C "$src" archive "$commit" tools/server | tar -x -C "$out/src"
cat >"$out/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(flat_file_server CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_AUTOMOC ON)
find_package(Qt6 REQUIRED COMPONENTS Core)
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
file(GLOB sources tools/server/*.cpp)
add_executable(toviread-server ${sources})
target_include_directories(toviread-server PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(toviread-server PRIVATE Qt6::Core PkgConfig::HTTPLIB Threads::Threads
  OpenSSL::Crypto)
CMAKE
cmake -S "$out/src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out/build"
