#!/usr/bin/env bash
# Builds the editor and its start-up benchmark, then times ten starts to the
# first painted main window, side by side with a minimal Qt widgets program,
# under a virtual X display (or the offscreen platform when xvfb-run is
# missing). Usage: bench/gui/startup.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j2 --target startup_bench minimal_qt >/dev/null
bench="$build/bench/gui/startup_bench"
if command -v xvfb-run >/dev/null; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$bench" --benchmark_repetitions=1
fi
exec "$bench"
