#!/usr/bin/env bash
# Installs the program into a temporary prefix and drives the installed copy under a virtual
# X display as a user would: it opens a sample story through File > Load File, reads it with
# Read > All, and saves it under a new name through File > Save File As. Checks that the saved story
# equals the sample, that the reading wrote its temporary file into the per-user settings
# folder, and leaves a screenshot. Needs xvfb-run, openbox, xdotool and ImageMagick's import.
#   scripts/check-installed.sh [BUILD_DIR]   (default build-dev, the folder of ./dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-dev}
for tool in xvfb-run xdotool import openbox; do
    command -v "$tool" >/dev/null || { echo "check-installed: $tool is missing (apt-get install xvfb xdotool imagemagick openbox)" >&2; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --build "$build" -j "$(nproc)" --target storvane >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null
sample="$prefix/share/storvane/stories/scales.vpz"
saved="$work/saved.vpz"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" SDL_AUDIODRIVER=dummy
mkdir -p "$HOME"

xvfb-run -a -s "-screen 0 1280x800x24" bash -s "$prefix" "$sample" "$saved" "$work" <<'SESSION'
set -u
prefix=$1 sample=$2 saved=$3 work=$4
quietly() { timeout 20 "$@" 2>/dev/null; } # xdotool warns about focus without a window manager
openbox >/dev/null 2>&1 &
sleep 1
"$prefix/bin/storvane" >"$work/program.log" 2>&1 &
program=$!
window=$(timeout 30 xdotool search --sync --name "Vellopal Storvane Rev" 2>/dev/null | head -n 1)
[ -n "$window" ] || { echo "check-installed: the main window did not appear" >&2; kill -9 $program; exit 1; }
sleep 2

# File > Load File, then the path typed into the file dialog.
quietly xdotool windowactivate --sync "$window"
quietly xdotool key --clearmodifiers alt+f; sleep 0.5
quietly xdotool key --clearmodifiers l; sleep 1.5
quietly xdotool type --delay 5 "$sample"; quietly xdotool key Return; sleep 2

# Read > All (F5).
quietly xdotool key --clearmodifiers F5
sleep 6
import -window root "$work/reading.png" 2>/dev/null

# File > Save File As under a new name, while the character still sings.
quietly xdotool windowactivate --sync "$window"
quietly xdotool key --clearmodifiers alt+f; sleep 0.5
quietly xdotool key --clearmodifiers a; sleep 1.5
quietly xdotool key ctrl+a; quietly xdotool type --delay 5 "$saved"; quietly xdotool key Return
sleep 2
kill -9 $program 2>/dev/null
exit 0
SESSION

status=0
if cmp -s "$sample" "$saved"; then
    echo "check-installed: the opened sample story was saved unchanged"
else
    echo "check-installed: the saved story is missing or differs from the sample" >&2
    status=1
fi
if [ -s "$XDG_DATA_HOME/storvane/temptext.txt" ] && cmp -s "$sample" "$XDG_DATA_HOME/storvane/temptext.txt"; then
    echo "check-installed: the reading took the story from the per-user settings folder"
else
    echo "check-installed: no reading of the story was found in $XDG_DATA_HOME/storvane" >&2
    status=1
fi
cp "$work/reading.png" "$build/installed-reading.png" 2>/dev/null && echo "check-installed: screenshot $build/installed-reading.png"
exit $status
