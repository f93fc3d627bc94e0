#!/usr/bin/env bash
# `storvane --wav` side by side with `espeak-ng -w` (the espeak-ng package) on the same
# 500-word text, and the fixed cost of each (a one-word text) against `storvane --help`.
# The aims: --wav within 1.5 times espeak-ng's time, a fixed cost under 0.1 s.
#
#   bench/wav/vsespeak.sh [BUILD_DIR | PROGRAM] [RUNS]
#
# The program is BUILD_DIR/src/app/storvane, or PROGRAM itself (default: the source tree's
# build/ folder). Each command runs RUNS times (default 7), the two programs in turn so both
# see the same load; the medians are printed. The runs have a home folder of their own, made
# once by an untimed start, as a user's is after the first start. Each time is given as wall
# clock and as processor time (user + system, all threads).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
exe=${1:-$root/build}
[ -d "$exe" ] && exe=$exe/src/app/storvane
exe=$(realpath "$exe")
runs=${2:-7}
[ -x "$exe" ] || { echo "no program at $exe" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (the time package)" >&2; exit 2; }
command -v espeak-ng >/dev/null || { echo "needs espeak-ng (the espeak-ng package)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache
export SDL_AUDIODRIVER=dummy
unset XDG_CONFIG_HOME

# 500 words in sentences of ten, one sentence a line.
words=(once upon a time there was a little house at the edge of a great green wood every
    morning the old baker walked down the hill to open his shop and the children ran after him)
text=""
for ((i = 0; i < 500; i++)); do
    text+="${words[i % ${#words[@]}]}"
    if ((i % 10 == 9)); then text+=$'.\n'; else text+=" "; fi
done
printf '%s' "$text" > "$work/story.vpz"
printf '%s' "$text" > "$work/story.txt"
printf 'Hello.\n' > "$work/word.vpz"
printf 'Hello.\n' > "$work/word.txt"

"$exe" --wav "$work/warm.wav" "$work/word.vpz" 2>/dev/null # settings and voice catalogue

seconds() { # runs the command; prints its wall time and its processor time (user + system)
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

names=(help word_storvane word_espeak story_storvane story_espeak)
for ((r = 0; r < runs; r++)); do
    seconds "$exe" --help >> "$work/help"
    seconds "$exe" --wav "$work/out.wav" "$work/word.vpz" >> "$work/word_storvane"
    seconds espeak-ng -w "$work/out-e.wav" -f "$work/word.txt" >> "$work/word_espeak"
    seconds "$exe" --wav "$work/out.wav" "$work/story.vpz" >> "$work/story_storvane"
    seconds espeak-ng -w "$work/out-e.wav" -f "$work/story.txt" >> "$work/story_espeak"
done
wall() { cut -d' ' -f1 "$work/$1" | median; }
cpu() { cut -d' ' -f2 "$work/$1" | median; }
ratio() { echo "scale=2; $1 / $2" | bc; }

audio_s=$(soxi -D "$work/out.wav" 2>/dev/null || echo "?")
audio_e=$(soxi -D "$work/out-e.wav" 2>/dev/null || echo "?")
echo "medians of $runs runs, seconds (wall clock, and processor time: less shaken by a busy machine)"
printf '%-30s %8s %8s\n' "" wall cpu
row() { printf '%-30s %8s %8s   %s\n' "$1" "$(wall "$2")" "$(cpu "$2")" "${3:-}"; }
row "storvane --help" help
row "storvane --wav, one word" word_storvane "(fixed cost; aim < 0.1)"
row "espeak-ng -w, one word" word_espeak
row "storvane --wav, 500 words" story_storvane "$audio_s s of audio"
row "espeak-ng -w, 500 words" story_espeak "$audio_e s of audio"
printf '%-30s %8s %8s   %s\n' "ratio --wav / espeak-ng -w" \
    "$(ratio "$(wall story_storvane)" "$(wall story_espeak)")" \
    "$(ratio "$(cpu story_storvane)" "$(cpu story_espeak)")" "(aim <= 1.5)"
