#!/bin/sh
# Builds the fuzz targets with clang's libFuzzer and runs each for a few seconds from the
# sample characters. Exit status 77 (skipped) when clang or libFuzzer is missing.
# usage: smoke.sh SOURCE_DIR BUILD_DIR SAMPLE_WRITER SECONDS
set -u
source_dir=$1
build_dir=$2
samples=$3
seconds=$4

command -v clang++ >/dev/null 2>&1 || { echo "clang++ not found: fuzzing skipped"; exit 77; }
cmake -S "$source_dir/fuzz" -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ >"$build_dir.log" 2>&1 \
    || { cat "$build_dir.log"; echo "fuzz tree does not configure: fuzzing skipped"; exit 77; }
if ! grep -q "STORVANE_HAVE_LIBFUZZER:INTERNAL=1" "$build_dir/CMakeCache.txt"; then
    echo "libFuzzer is not available: fuzzing skipped"
    exit 77
fi
cmake --build "$build_dir" -j2 --target acs_reader_fuzz acs_decompress_fuzz || exit 1

mkdir -p "$build_dir/seeds" "$build_dir/corpus/reader" "$build_dir/corpus/decompress"
"$samples" "$build_dir/seeds" || exit 1
status=0
for target in reader decompress; do
    echo "== acs_${target}_fuzz for $seconds s"
    "$build_dir/acs_${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build_dir/" \
        "$build_dir/corpus/$target" "$build_dir/seeds" 2>&1 | tail -n 25
    # The pipe hides the fuzzer's status; a crash leaves an artifact behind.
    if ls "$build_dir"/crash-* "$build_dir"/leak-* "$build_dir"/timeout-* "$build_dir"/oom-* \
        >/dev/null 2>&1; then
        echo "the fuzzer found a failing input: $(ls "$build_dir"/crash-* "$build_dir"/leak-* \
            "$build_dir"/timeout-* "$build_dir"/oom-* 2>/dev/null)"
        status=1
    fi
done
exit $status
