#!/usr/bin/env bash
# Each layer includes only itself and the layers below it:
#   platform < core < files, scan < viewer < ui < app; cli sits on viewer and scan.
# Fails, naming the line, when a file includes a layer it may not.
#
#     layers_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"

declare -A allowed=(
    [platform]="platform"
    [core]="platform core"
    [files]="platform core files"
    [scan]="platform core scan"
    [viewer]="platform core files scan viewer"
    [ui]="platform core files scan viewer ui"
    [app]="platform core files scan viewer ui"
    [cli]="platform core files scan viewer cli"
)
layers="platform core files scan viewer ui app cli"
# Qt belongs to ui/ and app/ alone.
qt_free="platform core files scan viewer cli"

failures=0
for layer in $layers; do
    while IFS= read -r line; do
        included=$(sed -E 's/.*#include[[:space:]]*"([^"/]+)\/.*/\1/' <<<"$line")
        if [[ " $layers " == *" $included "* && " ${allowed[$layer]} " != *" $included "* ]]; then
            echo "layers: $line: $layer/ may not include $included/" >&2
            failures=$((failures + 1))
        fi
    done < <(grep -Hn -E '#include[[:space:]]*"[^"/]+/' "$layer"/*.h "$layer"/*.cpp 2>/dev/null || true)
done
for layer in $qt_free; do
    while IFS= read -r line; do
        echo "layers: $line: $layer/ may not use Qt" >&2
        failures=$((failures + 1))
    done < <(grep -Hn -E '#include[[:space:]]*<Q' "$layer"/*.h "$layer"/*.cpp 2>/dev/null || true)
done

if ((failures > 0)); then
    echo "layers: $failures include(s) against the layering" >&2
    exit 1
fi
echo "layers: every include goes to the same layer or one below"
