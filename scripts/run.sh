#!/usr/bin/env bash
# Sets up what is missing, builds an optimised QORA and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQORA_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target qora -j "$(nproc)"
exec build/release/qora "$@"
