#!/usr/bin/env bash
# Speed and peak memory of `storvane --video` at 1280x720, 30 pictures a second, H.264 + AAC:
# a story of about one minute and one of about ten minutes (the same lines ten times over),
# each timed as a whole command. Speed is the video's length over the time it took to render
# (aim: at least 3x real time); the two peaks should be the same within 20 %, since pictures
# and sound are streamed into the file, never kept.
#
#   bench/video/speed.sh [BUILD_DIR | PROGRAM] [--quick]
#
# The program is BUILD_DIR/src/app/storvane, or PROGRAM itself (default: the source tree's
# build/ folder). --quick measures the one-minute story only. The length of each reading is
# taken from `--wav` of the same story. Each run has a home folder of its own, so the user's
# settings and characters are left alone; the files go to a temporary folder and are removed.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
exe=${1:-$root/build}
[ -d "$exe" ] && exe=$exe/src/app/storvane
exe=$(realpath "$exe")
quick=${2:-}
[ -x "$exe" ] || { echo "no program at $exe" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (the time package)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

# About a minute of reading: speech, gestures, moves and waits.
minute() {
    cat << 'STORY'
&&AppearCenter
Good evening, and welcome to a short story about a robot who wanted to fly.
&&Wave
He lived in a workshop at the end of a long street, among springs and gears.
&&MoveToTopLeft
Every morning he looked at the birds on the roof and wondered how they did it.
&&MoveToBottomRight
One day he built a pair of wings out of old umbrellas and a little motor.
&&Pleased
%%1500
He climbed to the roof, counted to three, and jumped into the wind.
&&MoveToTopRight
For a moment he floated, and the whole street looked up and cheered.
&&MoveToCenter
Then the motor coughed, and he landed softly in the baker's flour.
&&Surprised
From that day on he was the whitest robot in town, and the happiest.
&&Wave
The birds, for their part, thought it was the funniest thing they had ever seen.
&&Think
Some say he still looks at the sky on windy mornings, and smiles.
Thank you for listening, and good night.
STORY
}

missed=0
peaks=()
measure() {
    local name=$1 times=$2
    : > "$work/$name.vpz"
    # A story's lines end in CR LF.
    for _ in $(seq "$times"); do minute | sed 's/$/\r/' >> "$work/$name.vpz"; done
    HOME="$work/home" "$exe" --wav "$work/ref.wav" "$work/$name.vpz" 2> /dev/null
    local seconds
    seconds=$(( ($(stat -c %s "$work/ref.wav") - 44) / 176400 ))
    rm -f "$work/ref.wav"
    HOME="$work/home" /usr/bin/time -v -o "$work/time.txt" \
        "$exe" --video "$work/out.mp4" "$work/$name.vpz" --size 1280x720 --fps 30 \
        > /dev/null 2> "$work/err.txt" || { cat "$work/err.txt" >&2; missed=1; }
    local peak wall
    peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
    # h:mm:ss or m:ss.ss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time.txt" \
        | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
    # The processor time too: on a machine shared with other work the wall time says less.
    local cpu speed
    cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$work/time.txt")
    speed=$(awk -v a="$seconds" -v b="$wall" 'BEGIN { printf "%.2f", a / b }')
    printf '%-8s %4d s of video in %6.1f s (%.1f s of processor): %5sx real time, peak %4d MB, %d MB file\n' \
        "$name" "$seconds" "$wall" "$cpu" "$speed" $((peak / 1024)) \
        $(( $(stat -c %s "$work/out.mp4") / 1048576 ))
    awk -v s="$speed" 'BEGIN { exit !(s < 3) }' && { echo "         under the aim of 3x"; missed=1; }
    peaks+=("$peak")
    rm -f "$work/out.mp4"
}

measure "1-min" 1
if [ "$quick" != "--quick" ]; then
    measure "10-min" 10
    awk -v a="${peaks[0]}" -v b="${peaks[1]}" 'BEGIN {
        r = b / a; printf "peak ten minutes / one minute: %.2f\n", r; exit !(r > 1.2) }' \
        && { echo "         over the aim of 1.2"; missed=1; }
fi
exit "$missed"
