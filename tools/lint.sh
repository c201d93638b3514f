#!/usr/bin/env bash
# The house style: clang-format on every C++ file, then clang-tidy with the
# checks of .clang-tidy on every file of the build. Exits non-zero on the
# first kind of failure found, naming the files.
#
#     tools/lint.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
build=build/lint

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
echo "lint: clang-format on ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

# clang-tidy reads the compile commands; Qt's generated sources must exist.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCARTSCOPE_PCH=OFF >/dev/null
# Their targets are listed as "... NAME_autogen" by make, "NAME_autogen: phony" by Ninja.
mapfile -t generated < <(cmake --build "$build" --target help | sed -nE 's/^(\.\.\. )?([A-Za-z0-9_.-]+_autogen)(: phony)?$/\2/p')
if ((${#generated[@]} > 0)); then
    cmake --build "$build" -j "$jobs" --target "${generated[@]}" >/dev/null
fi
echo "lint: clang-tidy"
run-clang-tidy -quiet -j "$jobs" -p "$build" "$PWD/(platform|core|files|scan|viewer|ui|app|cli|tests|bench)/" \
    >"$build/clang-tidy.log" 2>&1 || {
    grep -E "(error|warning):" "$build/clang-tidy.log" | sort -u >&2
    echo "lint: clang-tidy found the problems above (all output in $build/clang-tidy.log)" >&2
    exit 1
}
echo "lint: clean"
