#!/usr/bin/env bash
# Installs whatever is missing, builds Grumbex and starts it from its program folder build/Grumbex/.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target Grumbex -j"$(nproc)"

cd build/Grumbex
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Grumbex on a virtual display (xvfb-run)."
    exec xvfb-run -a ./Grumbex
fi
exec ./Grumbex
