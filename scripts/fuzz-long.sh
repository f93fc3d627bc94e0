#!/bin/sh
# A long fuzzing run of one target on both cores, keeping its corpus between runs.
# usage: scripts/fuzz-long.sh TARGET SECONDS    (targets: see fuzz/targets.sh; "list" lists them)
# Builds the fuzz tree in $FUZZ_BUILD_DIR (default build-fuzz), seeds the corpus from the
# target's samples, runs two fuzzing jobs for SECONDS, then prints the jobs' final counts.
# A failing input is left as build-fuzz/TARGET-crash-* (or -timeout-, -oom-, -leak-);
# replay it with: build-fuzz/TARGET FILE
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
. "$source_dir/fuzz/targets.sh"
if [ "${1:-}" = list ]; then
    echo "$fuzz_all_targets"
    exit 0
fi
[ $# -eq 2 ] || { echo "usage: $0 TARGET SECONDS" >&2; exit 2; }
target=$1
seconds=$2
case " $fuzz_all_targets " in
*" $target "*) ;;
*) echo "unknown target $target; one of: $fuzz_all_targets" >&2; exit 2 ;;
esac
build_dir=${FUZZ_BUILD_DIR:-$source_dir/build-fuzz}

cmake -S "$source_dir/fuzz" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
grep -qw "$target" "$build_dir/fuzz-targets.txt" \
    || { echo "$target cannot be built on this machine (see $build_dir/CMakeCache.txt)" >&2; exit 1; }
cmake --build "$build_dir" -j2 --target "$target"

seeds="$build_dir/seeds/$target"
corpus="$build_dir/corpus/$target"
logs="$build_dir/logs/$target"
rm -rf "$seeds" "$logs"
mkdir -p "$corpus" "$logs"
fuzz_seeds "$source_dir" "$target" "$seeds"

echo "== $target: 2 jobs for $seconds s; logs in $logs"
cd "$logs"
# shellcheck disable=SC2046
QT_QPA_PLATFORM=offscreen "$build_dir/$target" -jobs=2 -workers=2 -max_total_time="$seconds" \
    -timeout=20 -rss_limit_mb=3072 $(fuzz_options "$source_dir" "$target") -print_final_stats=1 \
    -artifact_prefix="$build_dir/$target-" "$corpus" "$seeds" >/dev/null 2>&1 || true
status=0
for log in fuzz-*.log; do
    echo "-- $log"
    grep -E "^stat::|ERROR|SUMMARY|Test unit written" "$log" || tail -n 5 "$log"
done
if ls "$build_dir/$target"-crash-* "$build_dir/$target"-leak-* "$build_dir/$target"-timeout-* \
    "$build_dir/$target"-oom-* >/dev/null 2>&1; then
    echo "$target found a failing input:" "$build_dir/$target"-*-*
    status=1
fi
echo "corpus: $(ls "$corpus" | wc -l) inputs in $corpus"
exit $status
