#!/usr/bin/env bash
# Starts the built program in a real X server (Xvfb), clicks the splash away,
# checks that the main window shows a black picture before any ROM is loaded,
# that Enter and Esc in its focusable controls do not end it, and ends it
# with "EXIT"; then starts it with a ROM named on its command line and checks
# that the picture shows it. Every wait is bounded.
#
#     smoke_test.sh PATH/TO/cartscope
set -euo pipefail

program=$(realpath "$1")

if [[ "${CARTSCOPE_SMOKE_INSIDE_X:-}" != 1 ]]; then
    export CARTSCOPE_SMOKE_INSIDE_X=1
    exec timeout 100 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$program"
fi

work=$(mktemp -d)
pid=
cleanup() {
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "smoke test: $*" >&2
    exit 1
}

# The view area's picture in the window: the template's (2, 34) in dialog
# units is (2, 50) in pixels; 640 x 240 pixels from there.
readonly PICTURE_GEOMETRY=640x240+2+50
# The centre of a control at x, y, w, h dialog units, in pixels.
centre_x() { echo $(( (($1 + $2 / 2) * 640 + 517 / 2) / 517 )); }
centre_y() { echo $(( (($1 + $2 / 2) * 240 + 164 / 2) / 164 )); }
# "EXIT" is at (523, 278), 49 x 17 units.
readonly EXIT_X=$(centre_x 523 49)
readonly EXIT_Y=$(centre_y 278 17)

cd "$work"
unset QT_QPA_PLATFORM

# Starts the program with the arguments given, clicks the splash away and
# sets `pid` and `window`.
start_program() {
    "$program" "$@" >"$work/program.log" 2>&1 &
    pid=$!
    # The splash has no title: it is the program's only visible window at first.
    splash=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) ||
        fail "no splash window within 20 s"
    [[ -n "$splash" ]] || fail "no splash window"
    xdotool mousemove --window "$splash" 200 100 click 1
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Cartscope 1\.0$' 2>/dev/null | head -n 1) ||
        fail "no main window within 20 s"
    [[ -n "$window" ]] || fail "no main window"
}

# Waits, bounded, until the picture is all black ("black") or not ("shown").
wait_for_picture() {
    local want=$1 found=
    for _ in $(seq 1 20); do
        import -window "$window" "$work/main.png"
        maximum=$(convert "$work/main.png" -crop "$PICTURE_GEOMETRY" +repage -separate -append \
                      -format '%[fx:maxima]' info:)
        size=$(convert "$work/main.png" -crop "$PICTURE_GEOMETRY" +repage -format '%wx%h' info:)
        if [[ "$size" == 640x240 && ( ("$want" == black && "$maximum" == 0) ||
                                      ("$want" == shown && "$maximum" != 0) ) ]]; then
            found=yes
            break
        fi
        sleep 0.5
    done
    [[ -n "$found" ]] || fail "the picture is not $want (maximum $maximum, size $size)"
}

# Presses "EXIT" and waits, bounded, for the program to end with status 0.
exit_program() {
    xdotool mousemove --window "$window" "$EXIT_X" "$EXIT_Y" click 1
    status=
    for _ in $(seq 1 40); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" && status=0 || status=$?
            break
        fi
        sleep 0.25
    done
    [[ -n "$status" ]] || fail "the program did not end after EXIT"
    pid=
    [[ "$status" == 0 ]] || { cat "$work/program.log" >&2; fail "exit status $status"; }
}

start_program
wait_for_picture black

# Enter and Esc in the controls that take the keyboard focus do not end the
# program: only "EXIT" does. The offset readout, the bookmark list box and a
# navigation button ("v LINE v", which Enter presses) in turn.
for control in "230 201 44 14" "322 223 185 59" "525 193 50 14"; do
    read -r x y w h <<<"$control"
    xdotool mousemove --window "$window" "$(centre_x "$x" "$w")" "$(centre_y "$y" "$h")" click 1
    xdotool key Return Escape KP_Enter
    sleep 0.3
    kill -0 "$pid" 2>/dev/null || fail "Enter or Esc ended the program (control at $x,$y)"
done
xdotool search --onlyvisible --name '^Cartscope 1\.0$' >/dev/null || fail "the main window is gone after Enter"
exit_program

# A ROM named on the command line is shown when the window opens.
head -c 65536 /dev/urandom >"$work/named.rom"
start_program "$work/named.rom"
wait_for_picture shown
exit_program
echo "smoke test: passed"
