#!/bin/sh
# Builds the core's fuzz targets (stories, slot files, colour rules) with clang's libFuzzer
# and runs each for a few seconds, starting from the sample stories. Exit status 77
# (skipped) when clang or libFuzzer is missing; 1 when a fuzzer finds a failing input.
# usage: smoke-core.sh SOURCE_DIR BUILD_DIR SECONDS
set -u
source_dir=$1
build_dir=$2
seconds=$3
targets="story_reader_fuzz slot_file_fuzz color_rules_fuzz ini_file_fuzz vpc_character_fuzz"

command -v clang++ >/dev/null 2>&1 || { echo "clang++ not found: fuzzing skipped"; exit 77; }
mkdir -p "$build_dir"
cmake -S "$source_dir/fuzz" -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ >"$build_dir.log" 2>&1 \
    || { cat "$build_dir.log"; echo "fuzz tree does not configure: fuzzing skipped"; exit 77; }
if ! grep -q "STORVANE_HAVE_LIBFUZZER:INTERNAL=1" "$build_dir/CMakeCache.txt"; then
    echo "libFuzzer is not available: fuzzing skipped"
    exit 77
fi
# shellcheck disable=SC2086
cmake --build "$build_dir" -j2 --target $targets || exit 1

mkdir -p "$build_dir/seeds" "$build_dir/seeds-characters"
cp "$source_dir"/tests/data/trace/story/*.vpz "$source_dir"/data/stories/*.vpz "$build_dir/seeds"/ 2>/dev/null
cp "$source_dir"/data/characters/*.vpc "$build_dir/seeds-characters"/ 2>/dev/null
status=0
for target in $targets; do
    seeds="$build_dir/seeds"
    [ "$target" = vpc_character_fuzz ] && seeds="$build_dir/seeds-characters"
    corpus="$build_dir/corpus/$target"
    mkdir -p "$corpus"
    echo "== $target for $seconds s"
    QT_QPA_PLATFORM=offscreen "$build_dir/$target" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=3072 -max_len=400000 -print_final_stats=1 \
        -artifact_prefix="$build_dir/$target-" "$corpus" "$seeds" 2>&1 | tail -n 8
    if ls "$build_dir/$target"-crash-* "$build_dir/$target"-leak-* "$build_dir/$target"-timeout-* \
        "$build_dir/$target"-oom-* >/dev/null 2>&1; then
        echo "$target found a failing input"
        status=1
    fi
done
exit $status
