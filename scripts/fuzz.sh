#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS]: builds the libFuzzer targets with clang and AddressSanitizer in
# build-fuzz/, replays each target's corpus, then fuzzes each for SECONDS (20 by default) from
# a scratch copy of it. Exits non-zero when an input crashes a target, leaks or times out; the
# input that did so is kept in build-fuzz/findings/. Without clang it says so and succeeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${TOVIREAD_FUZZ_SECONDS:-20}}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, fuzzing skipped"
  exit 0
fi

# Each target: name, corpus folder, extra libFuzzer options.
TARGETS=(
  "fuzz_crypt|tests/player/content/corpus|-max_len=2048 -dict=tests/player/content/fuzz_crypt.dict"
  "fuzz_rar|tests/rar/corpus|-max_len=65536"
  "fuzz_swf|tests/swf/corpus|-max_len=65536"
  "fuzz_http_answer|tests/http/corpus|-max_len=4096 -dict=tests/http/fuzz_http_answer.dict"
  "fuzz_content_list|tests/player/session/corpus|-max_len=4096"
  "fuzz_page_template|tests/player/book/corpus|-max_len=4096"
  "fuzz_server_answers|tests/player/catalog/corpus|-max_len=1024"
)

FUZZ_DIR=${TOVIREAD_FUZZ_BUILD_DIR:-build-fuzz}
if [[ ! -f "$FUZZ_DIR/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOVIREAD_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address >/dev/null
fi
names=()
for target in "${TARGETS[@]}"; do
  names+=("${target%%|*}")
done
cmake --build "$FUZZ_DIR" --target "${names[@]}"

findings="$FUZZ_DIR/findings"
mkdir -p "$findings"
status=0
for target in "${TARGETS[@]}"; do
  IFS='|' read -r name corpus options <<<"$target"
  work=$(mktemp -d "/tmp/toviread-$name.XXXXXX")
  cp -r "$corpus"/. "$work"/
  # shellcheck disable=SC2086 # options are words
  if ! "$FUZZ_DIR/bin/$name" $options -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$findings/$name-" -runs=0 "$work" >"$findings/$name-replay.log" 2>&1; then
    echo "fuzz: $name fails on its corpus (see $findings/$name-replay.log)"
    status=1
  elif ! "$FUZZ_DIR/bin/$name" $options -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$findings/$name-" -max_total_time="$seconds" "$work" \
      >"$findings/$name.log" 2>&1; then
    echo "fuzz: $name found a failing input (see $findings/$name.log)"
    status=1
  else
    echo "fuzz: $name: corpus replayed, $(grep -o 'Done [0-9]* runs' "$findings/$name.log" || echo "runs") in ${seconds} s, no failure"
  fi
  rm -rf "$work"
done
exit $status
