#!/usr/bin/env bash
# Starts Grumbex in a fresh temporary program folder on a virtual display and saves a picture of
# its window: first the profile dialog that a first start shows, then the main window.
#
#   tools/screenshot.sh [output.png]      (default: grumbex.png in the current folder)
#
# Builds Grumbex first when build/Grumbex/Grumbex is missing (./run.sh's build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-grumbex.png}")
profile_output="${output%.png}-profile.png"
mkdir -p "$(dirname "$output")"

need=()
for tool in xvfb-run:xvfb xdotool:xdotool import:imagemagick; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || need+=("${tool##*:}")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
fi

if [ ! -x "$top/build/Grumbex/Grumbex" ]; then
    "$top/tools/install-deps.sh"
    cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$top/build" --target Grumbex -j"$(nproc)"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top/build/Grumbex/Grumbex" "$work/"
export XDG_CONFIG_HOME="$work/config" HOME="$work"

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    cd "$1"
    ./Grumbex &
    pid=$!
    wait_for() { for _ in $(seq 100); do xdotool search --name "$1" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }
    wait_for "Grumbex" || { kill $pid; exit 1; }
    sleep 1
    import -window root "$3"
    # Leave the profile dialog without saving; the main window follows.
    xdotool key Escape
    sleep 1.5
    import -window root "$2"
    kill $pid
' _ "$work" "$output" "$profile_output"
echo "Saved $profile_output and $output"
