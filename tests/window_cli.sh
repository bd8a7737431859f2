#!/usr/bin/env bash
# The window program as a command: its options and its start without a
# display, as a shell runs it. Usage: window_cli.sh QUIBEL VERSION
set -uo pipefail
quibel="$1" version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '> 引用\n本文\n' > "$work/reply.txt"

failed=0 passed=0
check() {  # check NAME CONDITION...
  local name="$1"; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $name"; failed=$((failed + 1)); fi
}
# run ARGS...: runs quibel with no display at all; sets code, out, err.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
    XDG_CONFIG_HOME="$work/cfg" timeout 20 "$quibel" "$@" >"$work/out" 2>"$work/err"
  code=$?
  out="$(cat "$work/out")" err="$(cat "$work/err")"
}
lines() { wc -l <"$1"; }

run --help
check "--help: exit 0 without a display" test "$code" -eq 0
check "--help: usage first" test "$(head -1 "$work/out")" = "Usage: quibel [OPTION]... [FILE]"
check "--help: names the filter" grep -q 'quibel-format(1)' "$work/out"
check "--help: nothing on standard error" test -z "$err"
run --version
check "--version: exit 0" test "$code" -eq 0
check "--version: the project's version" test "$out" = "quibel $version"
for option in --help --version; do
  env -u DISPLAY -u WAYLAND_DISPLAY "$quibel" "$option" >/dev/full 2>"$work/err"
  code=$?
  check "$option >/dev/full: exit 1" test "$code" -eq 1
  check "$option >/dev/full: says so" grep -q '^quibel: standard output: No space left on device$' "$work/err"
done

run --bogus "$work/reply.txt"
check "unknown option: exit 2" test "$code" -eq 2
check "unknown option: one line" test "$err" = "quibel: unknown option '--bogus' (see quibel --help)"
check "unknown option: nothing on standard output" test -z "$out"
run "$work/reply.txt" "$work/other.txt"
check "two files: exit 2" test "$code" -eq 2

# Without a display: one line and exit 1, never the toolkit's abort.
run "$work/reply.txt"
check "no display: exit 1" test "$code" -eq 1
check "no display: one line" test "$(lines "$work/err")" -eq 1
check "no display: said" test "$err" = "quibel: no display for the window: neither WAYLAND_DISPLAY nor DISPLAY is set"
run  # the clipboard start alike
check "no display, clipboard start: exit 1" test "$code" -eq 1
check "no display: no settings written" test ! -e "$work/cfg"
# Variables that name servers which do not answer.
mkdir -m 0700 "$work/runtime"
env -u QT_QPA_PLATFORM -u WAYLAND_SOCKET XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wayland-none DISPLAY=:32767 \
  timeout 20 "$quibel" "$work/reply.txt" >"$work/out" 2>"$work/err"
code=$?
check "servers that do not answer: exit 1" test "$code" -eq 1
check "servers that do not answer: named" test "$(cat "$work/err")" = \
  "quibel: no display for the window: cannot reach the Wayland compositor at '$work/runtime/wayland-none' nor the X server at ':32767'"
# A platform that needs no server is left to the toolkit: the window runs
# until it is stopped.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/cfg" \
  timeout 3 "$quibel" "$work/reply.txt" >/dev/null 2>&1
check "offscreen: the window runs" test $? -eq 124

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
