#!/usr/bin/env bash
# Installs whatever is missing, builds everything with the address and undefined-behaviour
# sanitizers, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRUMBEX_SANITIZE=ON
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure -j"$(nproc)" "$@"
