#!/usr/bin/env bash
# Installs whatever is missing, builds Grumbex (and the maker's tool grumbex-sign) and starts it from
# its program folder build/Grumbex/.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target Grumbex grumbex-sign -j"$(nproc)"

cd build/Grumbex
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat <<'EOF'
No display found: Grumbex runs on a virtual display (xvfb-run), where nobody can see its window.
  To see it, start ./run.sh in a desktop session, or over "ssh -X" from one.
  To get pictures of its windows instead: tools/screenshot.sh (tools/screenshot.sh --dark for a
  dark colour scheme).
  To stop it: Ctrl-C here.
EOF
    exec xvfb-run -a ./Grumbex
fi
exec ./Grumbex
