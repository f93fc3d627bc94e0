#!/usr/bin/env bash
# Checks that every folder under src/ includes only the folders below it, and that the
# libraries meant to be free of Qt include none of it. Prints each offending include.
#   scripts/check-layers.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/src"

# What each folder may include besides itself. A folder that is not listed fails the check,
# so a new subsystem has to take its place here (and in docs/libraries.md).
declare -A may=(
    [seams]=""
    [common]="seams"
    [slots]="common seams"
    [engine]="slots common seams"
    [colormemo]="common"
    [sim]="stagemodel common seams"
    [stagemodel]="common seams"
    [stage]="stagemodel common seams"
    [speech]="common seams"
    [audio]="common seams"
    [qtsystem]="common seams"
    [export]="stage stagemodel audio speech sim slots engine common seams"
    [dialogs]="engine slots colormemo common seams"
    [song]="dialogs engine slots colormemo common seams"
    [app]="*"
)
# Folders whose code must build without Qt.
qt_free="seams common slots engine sim stagemodel"

status=0
for dir in */; do
    dir=${dir%/}
    if [[ ! -v may[$dir] ]]; then
        echo "src/$dir: a folder without a place in the layers (add it to $0)"
        status=1
        continue
    fi
    [ "${may[$dir]}" = "*" ] && continue
    while IFS= read -r hit; do
        file=${hit%%:*}
        target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$hit")
        [ "$target" = "$dir" ] && continue
        case " ${may[$dir]} " in *" $target "*) continue ;; esac
        echo "src/$file: includes $target/, which $dir/ may not use"
        status=1
    done < <(grep -rHn '^#include "[^/"]*/' "$dir" || true)
done
for dir in $qt_free; do
    if grep -rHn '^#include <Q' "$dir"; then
        echo "src/$dir: must not use Qt"
        status=1
    fi
done
# The colour model is pure; only the memo widget's own files use Qt.
for file in colortypes colorrule hotspot colorscanner scriptrules; do
    grep -Hn '^#include <Q' "colormemo/$file".{h,cpp} && status=1
done
exit $status
