#!/usr/bin/env bash
# Checks that the libraries depend one way only, as docs/architecture.md draws them: every
# link between our CMake targets (read from `cmake --graphviz`) and every #include "folder/..."
# between source folders must point to a lower layer. Prints each offending link or include
# and exits 1 when there is one. Needs only CMake (it configures a throw-away build folder).
#   scripts/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Layers, lowest first; a library may use only libraries of lower layers. Keep in step with
# the table in docs/architecture.md.
declare -A layer=(
    [seams]=0
    [common]=1
    [slots]=2 [colormodel]=2 [stagemodel]=2
    [engine]=3 [sim]=3
    [core]=4 [ffmpeg]=4 [fluidsynth]=4 [flite]=4 [sdl]=4
    [qtsystem]=5 [stage]=5 [speech]=5 [audio]=5 [export]=5 [video]=5 [colormemo]=5
    [dialogs]=6
    [song]=7
    [cli]=8
    [wav]=9
    [gui]=10
    [storvane]=11
)
# Lower, yet not to be used: the windows get their devices from the application.
forbidden=" dialogs>audio dialogs>speech dialogs>stage song>audio song>speech song>stage "
# Source folders whose includes are checked, and the layer of each; src/app holds cli, wav, gui.
declare -A folder_layer=(
    [seams]=0 [common]=1 [slots]=2 [stagemodel]=2 [sim]=3 [engine]=3
    [qtsystem]=5 [stage]=5 [speech]=5 [audio]=5 [export]=5 [video]=5 [colormemo]=5
    [dialogs]=6 [song]=7 [app]=8
)

status=0
judge() { # KIND FROM TO (layer names)
    local kind=$1 from=$2 to=$3
    if [ -z "${layer[$from]+x}" ] || [ -z "${layer[$to]+x}" ]; then
        echo "layers: $kind $from -> $to: give $from and $to a layer in scripts/check-layers.sh"
        status=1
    elif [ "${layer[$from]}" -le "${layer[$to]}" ] || [[ $forbidden == *" $from>$to "* ]]; then
        echo "layers: $kind storvane_$from -> storvane_$to is not allowed (docs/architecture.md)"
        status=1
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S . -B "$work/build" -DSTORVANE_TESTS=OFF -DSTORVANE_BENCH=OFF \
    --graphviz="$work/deps.dot" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
# Edges are written as: "node1" -> "node2"  // storvane_a -> storvane_b
while read -r from to; do
    judge link "${from#storvane_}" "${to#storvane_}"
done < <(sed -n 's/.*\/\/ \(storvane[a-z_]*\) -> \(storvane[a-z_]*\)$/\1 \2/p' "$work/deps.dot" | sort -u)

for dir in src/*/; do
    from=$(basename "$dir")
    [ -n "${folder_layer[$from]+x}" ] || { echo "layers: give src/$from a layer"; status=1; continue; }
    for to in $(grep -rhoE '^#include "[a-z]+/' "$dir" | sed 's/#include "//; s/\/$//' | sort -u); do
        [ "$to" = "$from" ] && continue
        if [ -z "${folder_layer[$to]+x}" ]; then
            echo "layers: src/$from includes from $to/, which has no layer"
            status=1
        elif [ "${folder_layer[$from]}" -le "${folder_layer[$to]}" ] ||
            [[ $forbidden == *" $from>$to "* ]]; then
            echo "layers: src/$from may not include from src/$to/:" \
                $(grep -rlE "^#include \"$to/" "$dir")
            status=1
        fi
    done
done
# The core and the character model build without Qt, so the command line, the fuzzers and the
# checkers use them without a GUI; in the colour model only the memo widget's files use Qt.
qt_free=(src/seams src/common src/slots src/engine src/sim src/stagemodel src/export src/video)
qt_free+=(src/colormemo/{colortypes,colorrule,hotspot,colorscanner,scriptrules}.{h,cpp})
if grep -rHnE '^#include <Q' "${qt_free[@]}"; then
    echo "layers: the files above must not use Qt"
    status=1
fi
[ $status -eq 0 ] && echo "layers: every link and include points down; the core uses no Qt"
exit $status
