#!/usr/bin/env bash
# Starts the desktop program in Xvfb, loads a 4 MiB ROM through "LOAD" and
# reports the program's resident memory after the load.
#
#     viewer_memory.sh PATH/TO/cartscope
set -euo pipefail

program=$(realpath "$1")
if [[ "${CARTSCOPE_INSIDE_X:-}" != 1 ]]; then
    export CARTSCOPE_INSIDE_X=1
    exec timeout 100 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$program"
fi

work=$(mktemp -d)
pid=
cleanup() {
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The centre of a control from its place in dialog units.
centre_x() { echo $(( (($1 + $2 / 2) * 640 + 258) / 517 )); }
centre_y() { echo $(( (($1 + $2 / 2) * 240 + 82) / 164 )); }

head -c 4194304 /dev/urandom > "$work/game.rom"
cd "$work"
unset QT_QPA_PLATFORM
"$program" >"$work/program.log" 2>&1 &
pid=$!

splash=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
xdotool mousemove --window "$splash" 200 100 click 1
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Cartscope 1\.0$' | head -n 1)
sleep 1
before=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")

xdotool mousemove --window "$window" "$(centre_x 523 49)" "$(centre_y 218 17)" click 1
sleep 2  # the file dialog opens with the focus in its name field
xdotool type --delay 5 "$work/game.rom"
xdotool key Return
sleep 2
after=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")
peak=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")

report() { awk -v what="$1" -v kib="$2" 'BEGIN { printf "%-44s %9.1fMiB\n", what, kib / 1024 }'; }
report "viewer resident memory at start" "$before"
report "viewer resident memory after a 4 MiB load" "$after"
report "viewer peak resident memory" "$peak"

xdotool mousemove --window "$window" "$(centre_x 523 49)" "$(centre_y 278 17)" click 1
wait "$pid"
pid=
