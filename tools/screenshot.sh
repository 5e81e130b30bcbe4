#!/usr/bin/env bash
# Starts Grumbex in a fresh temporary program folder on a virtual display and saves pictures of its
# windows: the profile dialog that a first start shows, then the main window with each work area,
# reached with the program's own keys (Ctrl+Enter generates, Ctrl+2 to Ctrl+4 switch the areas).
#
#   tools/screenshot.sh [--dark] [output.png]      (default: grumbex.png in the current folder)
#
# Saves output-profile.png (the profile dialog), output.png (the generator at start),
# output-result.png (the generator with an insult), output-editor.png, output-letter.png and
# output-sync.png. With --dark the desktop's colour scheme is a dark one (Qt's platform theme qt6ct
# with its "darker" scheme, as a dark KDE or GNOME scheme gives Qt programs), to see that the
# windows stay readable under it.
#
# Builds Grumbex first when build/Grumbex/Grumbex is missing (./run.sh's build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

dark=false
if [ "${1:-}" = "--dark" ]; then
    dark=true
    shift
fi
output=$(realpath -m "${1:-grumbex.png}")
base="${output%.png}"
mkdir -p "$(dirname "$output")"

need=()
for tool in xvfb-run:xvfb xdotool:xdotool import:imagemagick; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || need+=("${tool##*:}")
done
if $dark && ! dpkg-query -W -f='${Status}' qt6ct 2>/dev/null | grep -q 'install ok installed'; then
    need+=(qt6ct)
fi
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
unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
if $dark; then
    mkdir -p "$XDG_CONFIG_HOME/qt6ct"
    cat >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" <<'EOF'
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
EOF
    export QT_QPA_PLATFORMTHEME=qt6ct
fi

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    cd "$1"
    base=$2
    ./Grumbex &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT
    # The window of that exact title, once it is shown.
    wait_for() {
        for _ in $(seq 100); do
            window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$window" ] && return 0
            sleep 0.1
        done
        echo "no window \"$1\"" >&2
        return 1
    }
    shoot() {
        sleep 1
        import -window "$window" "$1"
    }
    wait_for "^Вас приветствует"
    shoot "$base-profile.png"
    # Leave the profile dialog without saving; the main window follows.
    xdotool windowfocus --sync "$window" key Escape
    wait_for "^Grumbex\$"
    xdotool windowfocus --sync "$window"
    shoot "$base.png"
    xdotool key ctrl+Return
    shoot "$base-result.png"
    xdotool key ctrl+2
    shoot "$base-editor.png"
    xdotool key ctrl+3
    shoot "$base-letter.png"
    xdotool key ctrl+4
    shoot "$base-sync.png"
' _ "$work" "$base"
echo "Saved $base-profile.png, $base.png, $base-result.png, $base-editor.png, $base-letter.png and $base-sync.png"
