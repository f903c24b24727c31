#!/usr/bin/env bash
# Sets up what is missing, builds QORA with its tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, builds and checks the Debian package, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQORA_BUILD_TESTS=ON -DQORA_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
bash scripts/check-package.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
