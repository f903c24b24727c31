#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a given time (seconds, default 60).
# Usage: bash fuzz/run.sh [seconds] [target...]
# New inputs go to a scratch corpus; crashes are left as crash-* files in fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
QORA_SETUP_EXTRA="clang libclang-rt-14-dev" bash scripts/setup.sh
seconds=${1:-60}
shift || true
build=${QORA_FUZZ_BUILD:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQORA_BUILD_TESTS=OFF -DQORA_BUILD_FUZZ=ON >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(sed -n 's/^qora_add_fuzz_target(\([a-z_]*\) .*/\1/p' fuzz/CMakeLists.txt)
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
mkdir -p fuzz/findings
for target in "${targets[@]}"; do
  scratch="$build/corpus/$target"
  mkdir -p "$scratch"
  seeds="fuzz/corpus/$target"
  echo "== $target for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix=fuzz/findings/"$target"- "$scratch" "$seeds" 2>&1 |
    grep -E '(DONE|^Done|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' || true
  echo "corpus: $(find "$scratch" -type f | wc -l) files"
done
