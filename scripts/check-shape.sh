#!/usr/bin/env bash
# Checks, on a real X server without a compositing manager, that a character's window is cut
# to the character's shape: the desktop stays visible around the character instead of an
# opaque black square. Starts Xvfb (white root window) and openbox, opens a story in the
# editor, starts the reading with F5, takes a screenshot with `import -window root` and looks
# at the pixels in the corners of the character window's rectangle, where the character has
# none of its own. Leaves the screenshot at OUT (default: shape-check.png).
#   scripts/check-shape.sh PROGRAM [OUT]
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "${2:-shape-check.png}")
work=$(mktemp -d)
display=":$((90 + RANDOM % 100))"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x768x24 -wr -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# A story long enough to be read while the screenshot is taken, in a home of its own.
mkdir -p "$work/home"
for _ in $(seq 30); do echo "This sentence is read aloud while the picture is taken."; done \
    >"$work/story.vpz"
HOME=$work/home XDG_DATA_HOME=$work/home/data QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
    "$program" "$work/story.vpz" >"$work/storvane.log" 2>&1 &
pids+=($!)

window=""
for _ in $(seq 100); do
    window=$(xdotool search --name "story.vpz" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "check-shape: the editor's window did not appear"; cat "$work/storvane.log"; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --window "$window" F5

character=""
for _ in $(seq 100); do
    for id in $(xdotool search --name "Storvane character" 2>/dev/null || true); do
        if xwininfo -id "$id" | grep -q "IsViewable"; then character=$id; fi
    done
    [ -n "$character" ] && break
    sleep 0.1
done
[ -n "$character" ] || { echo "check-shape: no character window was shown"; cat "$work/storvane.log"; exit 1; }
sleep 1.5
import -window root "$out"

geometry=$(xwininfo -id "$character")
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
w=$(awk '/Width:/ {print $2}' <<<"$geometry")
h=$(awk '/Height:/ {print $2}' <<<"$geometry")
echo "check-shape: character window ${w}x${h} at ${x},${y}; screenshot $out"

status=0
for corner in "$((x + 1)) $((y + 1))" "$((x + w - 2)) $((y + 1))" "$((x + 1)) $((y + h - 2))" \
    "$((x + w - 2)) $((y + h - 2))"; do
    read -r px py <<<"$corner"
    colour=$(convert "$out" -format "%[pixel:p{$px,$py}]" info:)
    echo "check-shape: pixel at $px,$py is $colour"
    case "$colour" in
    *white* | "srgb(255,255,255)" | "#FFFFFF"*) ;;
    *) status=1 ;;
    esac
done
# The character itself is there: some pixel of the window's rectangle is not the desktop.
seen=$(convert "$out" -crop "${w}x${h}+${x}+${y}" +repage -fill black +opaque white \
    -format "%[fx:mean]" info:)
echo "check-shape: share of the rectangle still showing the desktop: $seen"
awk -v s="$seen" 'BEGIN { exit !(s < 0.995) }' || { echo "check-shape: no character drawn"; status=1; }
if [ "$status" -ne 0 ]; then
    echo "check-shape: FAILED: the character window hides the desktop around the character"
else
    echo "check-shape: passed: the desktop shows around the character"
fi
exit "$status"
