#!/usr/bin/env bash
# Peak memory of `storvane --wav` reading one very long line without a full stop, which the
# reader speaks as one sentence: a line of 100 KB (about two hours of speech) and one of 10 MB
# (far more than a WAV file can hold). The aim is under 150 MB for each.
#
#   bench/wav/longline.sh [BUILD_DIR | PROGRAM] [SECONDS]
#
# The program is BUILD_DIR/src/app/storvane, or PROGRAM itself (default: the source tree's
# build/ folder).
# A reading still going after SECONDS (default 120) is stopped there: the peak is then that of
# the window, and the resident size every 10 s shows whether it stays flat. Each run has a home
# folder of its own, so the user's settings and characters are left alone; the WAV files are
# written to a temporary folder and removed.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
exe=${1:-$root/build}
[ -d "$exe" ] && exe=$exe/src/app/storvane
exe=$(realpath "$exe")
window=${2:-120}
aim_kb=$((150 * 1024))
[ -x "$exe" ] || { echo "no program at $exe" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (the time package)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

# A story of one line of `bytes` bytes: the same words over and over, no sentence end.
story() {
    # head closes the pipe on yes, which then fails: that is the end, not an error.
    (set +o pipefail
        yes 'the quick brown fox jumps over the lazy dog and then it runs far away' \
            | tr '\n' ' ' | head -c "$1" > "$2")
    printf '\r\n' >> "$2"
}

missed=0
measure() {
    local name=$1 bytes=$2
    story "$bytes" "$work/$name.vpz"
    rm -f "$work"/out.wav "$work"/.out.wav.*
    HOME="$work/home" /usr/bin/time -v -o "$work/time.txt" \
        "$exe" --wav "$work/out.wav" "$work/$name.vpz" > /dev/null 2> "$work/err.txt" &
    local timer=$! pid="" t=0 curve=""
    while [ -z "$pid" ] && kill -0 "$timer" 2> /dev/null; do
        pid=$(pgrep -P "$timer" || true)
        sleep 0.1
    done
    while [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null && [ "$t" -lt "$window" ]; do
        sleep 1
        t=$((t + 1))
        if [ $((t % 10)) -eq 0 ]; then
            local rss
            rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2> /dev/null || true)
            [ -n "$rss" ] && curve="$curve $((rss / 1024))"
        fi
    done
    local stopped="ran to its end"
    if [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; then
        kill -KILL "$pid"
        stopped="stopped after ${window} s"
    fi
    wait "$timer" || true
    local peak elapsed written=0
    peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
    elapsed=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time.txt")
    # The file is written under a temporary name until it is complete.
    for f in "$work"/out.wav "$work"/.out.wav.*; do
        [ -e "$f" ] && written=$(( $(stat -c %s "$f") / 176400 ))
    done
    local status said
    status=$(awk -F': ' '/Exit status/ { print $2 }' "$work/time.txt")
    said=$(grep '^storvane:' "$work/err.txt" | tail -n 1 || true)
    printf '%-12s peak %4d MB  %s (%s), %d s of audio written\n' \
        "$name" $((peak / 1024)) "$stopped" "$elapsed" "$written"
    [ "$stopped" = "ran to its end" ] && printf '%-12s exit status %s%s\n' "" "$status" "${said:+: $said}"
    [ -n "$curve" ] && printf '%-12s resident MB every 10 s:%s\n' "" "$curve"
    if [ "$peak" -ge "$aim_kb" ]; then
        printf '%-12s over the aim of %d MB\n' "" $((aim_kb / 1024))
        missed=1
    fi
    rm -f "$work"/out.wav "$work"/.out.wav.*
}

measure "line-100KB" $((100 * 1024))
measure "line-10MB" $((10 * 1024 * 1024))
exit "$missed"
