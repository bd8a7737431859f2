#!/usr/bin/env bash
# The window under a real Wayland compositor, driven by keys as a user drives
# it: weston runs nested in a virtual X server, which gives its seat a
# keyboard; keys sent to weston's X window reach the focused Wayland client.
#   window_wayland.sh QUIBEL QUIBEL_FORMAT
# A clipboard start (the clipboard is seen only once the window has the
# focus), Tab x3 + Space, and a result that must outlive the window and the
# program. Needs xvfb-run, xdotool, weston,
# wl-copy and wl-paste, and Qt's wayland platform.
set -euo pipefail
quibel="$1" format="$2"
if [ -z "${INNER:-}" ]; then
  # Its own range of display numbers: xvfb-run -a takes the first free one
  # from 99 on, and two of them started at once (the X11 test beside this
  # one) can pick the same.
  exec env INNER=1 xvfb-run -a -n 150 -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/cfg"
export WAYLAND_DISPLAY="quibel-test-$$"
unset QT_QPA_PLATFORM XDG_SESSION_TYPE WAYLAND_SOCKET
# Built with the sanitizers: the whole stack of each allocation, so that the
# leaks inside Qt's Wayland plugin meet their suppressions (its code has no
# frame pointers, and a plugin unloaded at exit leaves no module name).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}fast_unwind_on_malloc=0"

weston --backend=x11-backend.so --use-pixman --no-config --socket="$WAYLAND_DISPLAY" \
  --width=1000 --height=700 --log="$work/weston.log" & pids+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break; sleep 0.1; done
if [ ! -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]; then
  echo "weston did not start:"; cat "$work/weston.log"; exit 1
fi
weston_window=""
for _ in $(seq 100); do
  weston_window="$(xdotool search --name '^Weston Compositor' 2>/dev/null | head -1)" && [ -n "$weston_window" ] && break
  sleep 0.1
done

failed=0 passed=0
check() {  # check NAME CONDITION...
  local name="$1"; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $name"; failed=$((failed + 1)); fi
}
# wait_for FILE PATTERN: until the protocol log shows PATTERN (30 s at most).
wait_for() {
  for _ in $(seq 300); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

# One quoted line copied alone, without a line end (the usual copy): it is
# a line, and the run formats it.
reply='> 引用だけの一行です'
printf "$reply" | wl-copy
printf "$reply" | "$format" --mode=clipboard > "$work/expected.txt"
# The protocol log says when the window has the keyboard and has been
# offered the clipboard: only then do the keys find a source to run.
WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland "$quibel" 2> "$work/quibel.log" & pid=$! pids+=($!)
check "window has the keyboard" wait_for "$work/quibel.log" 'wl_keyboard@[0-9]*\.enter('
check "window is offered the clipboard" wait_for "$work/quibel.log" 'wl_data_device@[0-9]*\.selection(wl_data_offer@'
# The window asks for the offer's text: keys sent from now on are handled
# after it has taken the text.
check "window reads the clipboard" wait_for "$work/quibel.log" '-> wl_data_offer@[0-9]*\.receive('
xdotool key Tab Tab Tab space
check "window closed after the run" wait_for "$work/quibel.log" '-> xdg_toplevel@[0-9]*\.destroy()'
for _ in $(seq 100); do  # the clipboard may still hold the reply for a moment
  wl-paste -n > "$work/pasted.txt" 2>/dev/null && cmp -s "$work/pasted.txt" "$work/expected.txt" && break
  sleep 0.1
done
check "result on the clipboard after the window closed" cmp "$work/pasted.txt" "$work/expected.txt"
# Weston keeps the clipboard itself: it reads the text and offers its own
# copy, which takes the clipboard from the program (the protocol log shows
# the program's source cancelled). The program served it until then, and ends.
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
check "the compositor took the clipboard over" wait_for "$work/quibel.log" 'wl_data_source@[0-9]*\.cancelled()'
if kill -0 "$pid" 2>/dev/null; then
  check "exits once the compositor took the clipboard" false
else
  code=0
  wait "$pid" || code=$?
  check "exits with status 0 once the compositor took the clipboard" test "$code" -eq 0
fi
wl-paste -n > "$work/pasted.txt" 2>/dev/null || true
check "result still on the clipboard after the program ended" cmp "$work/pasted.txt" "$work/expected.txt"
printf 'other' | wl-copy
check "another program's text then replaces it" test "$(wl-paste -n)" = other

if [ "$failed" -ne 0 ]; then
  echo "--- weston's log"; cat "$work/weston.log"
  echo "--- the window's last protocol lines"; grep -v '^\[.*\] *-> wl_surface\|wl_buffer\|wl_callback' "$work/quibel.log" | tail -40
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
