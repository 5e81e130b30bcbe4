#!/usr/bin/env bash
# Installs whatever is missing, builds everything with the address and undefined-behaviour
# sanitizers and with warnings as errors, runs every test through CTest (the layering and format
# checks among them), and builds the core libraries, grumbex-sign and their tests once more without
# Qt Widgets, which proves that no widget crept into them.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRUMBEX_SANITIZE=ON -DGRUMBEX_WERROR=ON
cmake --build build-test -j"$(nproc)"

# The core-only tree: its tests are those of the full tree, which run below, so it is built only.
cmake -S . -B build-core -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRUMBEX_GUI=OFF -DGRUMBEX_WERROR=ON \
    -DGRUMBEX_BUILD_BENCH=OFF
cmake --build build-core -j"$(nproc)"

cd build-test
ctest --output-on-failure -j"$(nproc)" "$@"
