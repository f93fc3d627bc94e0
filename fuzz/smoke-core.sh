#!/bin/sh
# Builds the fuzz targets of the core, speech, sound, character files and --wav with clang's
# libFuzzer and runs each for a few seconds from its seeds (see fuzz/targets.sh). Exit status
# 77 (skipped) when clang or libFuzzer is missing; 1 when a fuzzer finds a failing input or a
# target leaves something in the temporary folder.
# usage: smoke-core.sh SOURCE_DIR BUILD_DIR SECONDS
set -u
source_dir=$1
build_dir=$2
seconds=$3
. "$source_dir/fuzz/targets.sh"

command -v clang++ >/dev/null 2>&1 || { echo "clang++ not found: fuzzing skipped"; exit 77; }
mkdir -p "$build_dir"
cmake -S "$source_dir/fuzz" -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ >"$build_dir.log" 2>&1 \
    || { cat "$build_dir.log"; echo "fuzz tree does not configure: fuzzing skipped"; exit 77; }
if ! grep -q "STORVANE_HAVE_LIBFUZZER:INTERNAL=1" "$build_dir/CMakeCache.txt"; then
    echo "libFuzzer is not available: fuzzing skipped"
    exit 77
fi
# Only the targets whose libraries this machine has (Qt, espeak-ng, ...).
targets=""
for target in $fuzz_core_targets; do
    grep -qw "$target" "$build_dir/fuzz-targets.txt" && targets="$targets $target"
    grep -qw "$target" "$build_dir/fuzz-targets.txt" || echo "$target cannot be built here: skipped"
done
# shellcheck disable=SC2086
cmake --build "$build_dir" -j2 --target $targets || exit 1

# Each run gets an empty temporary folder of its own, which must be empty again afterwards.
scratch="$build_dir/tmp"
status=0
for target in $targets; do
    seeds="$build_dir/seeds/$target"
    corpus="$build_dir/corpus/$target"
    rm -rf "$seeds" "$scratch"
    mkdir -p "$corpus" "$scratch"
    fuzz_seeds "$source_dir" "$target" "$seeds" || exit 1
    echo "== $target for $seconds s"
    # shellcheck disable=SC2046
    TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen "$build_dir/$target" -max_total_time="$seconds" \
        -timeout=20 -rss_limit_mb=3072 $(fuzz_options "$source_dir" "$target") -print_final_stats=1 \
        -artifact_prefix="$build_dir/$target-" "$corpus" "$seeds" 2>&1 | tail -n 8
    if ls "$build_dir/$target"-crash-* "$build_dir/$target"-leak-* "$build_dir/$target"-timeout-* \
        "$build_dir/$target"-oom-* >/dev/null 2>&1; then
        echo "$target found a failing input"
        status=1
    fi
    if [ -n "$(ls -A "$scratch")" ]; then
        echo "$target left files in the temporary folder: $(ls -A "$scratch")"
        status=1
    fi
done
rm -rf "$scratch"
exit $status
