#!/usr/bin/env bash
# Times the filter against cat, fmt and par, and the window against a Qt
# program that shows one label, and prints one table of medians and ratios:
#
#   bench/compare.sh
#
# Installs what is missing (Debian, through sudo when not root), builds in
# Release into build-bench/ (or uses the build folder QUIBEL_BENCH_BUILD
# names, when it holds one), and leaves the inputs, hyperfine's JSON files
# and table.md in <build>/compare/. See bench/README.md for what each row
# means.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"  # ROOT, PACKAGES, ensure_packages

RUNS_WINDOW="${QUIBEL_BENCH_WINDOW_RUNS:-15}"  # starts of each window program
RSS_RUNS=5                                     # runs of each command under /usr/bin/time

# --- What the run needs --------------------------------------------------
# The build's packages (scripts/common.sh), and the floors and the tools
# that time them. The window is watched through Xlib and XTest from Python.
PACKAGES+=(hyperfine par coreutils time xvfb python3 libx11-6 libxtst6 pkg-config g++)
ensure_packages
PY=python3
[ -x /usr/bin/python3 ] && PY=/usr/bin/python3  # Debian's own, which has ctypes' libraries at hand

# --- The build -------------------------------------------------------------
if [ -n "${QUIBEL_BENCH_BUILD:-}" ] && [ -f "$QUIBEL_BENCH_BUILD/CMakeCache.txt" ]; then
  BUILD="$(cd "$QUIBEL_BENCH_BUILD" && pwd)"
  echo "Using the build in $BUILD"
else
  BUILD="${QUIBEL_BENCH_BUILD:-$ROOT/build-bench}"
  echo "Building in Release into $BUILD ..."
  mkdir -p "$BUILD"
  if ! { cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUIBEL_BUILD_BENCH=ON -DQUIBEL_BUILD_TESTS=OFF &&
         cmake --build "$BUILD" -j "$(nproc)"; } >"$BUILD/compare-build.log" 2>&1; then
    tail -n 30 "$BUILD/compare-build.log"
    echo "The build failed; the whole log is $BUILD/compare-build.log" >&2
    exit 1
  fi
  BUILD="$(cd "$BUILD" && pwd)"
fi
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt")"
[ "$build_type" = Release ] || echo "Note: $BUILD is a '$build_type' build, not Release." >&2
FORMAT="$BUILD/cli/quibel-format"
WINDOW="$BUILD/ui/quibel"
for program in "$FORMAT" "$WINDOW"; do
  [ -x "$program" ] || { echo "$program is missing: build it first" >&2; exit 1; }
done

OUT="$BUILD/compare"
IN="$OUT/inputs"
rm -rf "$OUT"
mkdir -p "$IN"

# --- The inputs --------------------------------------------------------------
# One fixed pattern of paragraphs made of the bundled examples' sentences:
# quote levels 1 to 3 written as ">", ">>", "> >" and ">>> ", wrapped as a
# mailer wraps them at 56 to 75 columns, plain paragraphs opened by a
# full-width space, some ASCII (a URL, a subject, a command), headings,
# signatures and attribution lines, CR LF. Each file holds as many whole
# lines of that pattern as fit its size in its own encoding.
echo "Making the inputs in $IN ..."
"$PY" - "$ROOT" "$IN" <<'PY'
import pathlib, re, sys

root, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
sentences = []
for path in sorted((root / "examples").glob("*.txt")):
    raw = path.read_bytes()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        text = raw.decode("cp932")
    # The bodies without quote marks, joined again where a mailer wrapped them.
    bodies = "".join(re.sub(r"^[>\s　]+", "", line).strip() for line in text.splitlines()
                     if not line.startswith("--") and not line.rstrip().endswith(("さん", "書きました:", "田中")))
    for s in re.findall(r"[^。]+。?", bodies):
        try:
            s.encode("cp932")
        except UnicodeEncodeError:
            continue  # every input holds the same characters in both encodings
        if "〜" not in s and s not in sentences:
            sentences.append(s)
if not sentences:
    sys.exit("no sentences found in examples/*.txt")
ascii_lines = ["https://example.jp/minutes/2024/weekly-meeting.html",
               "Subject: Re: build fails on Debian 12 (libfoo 1.2.3)",
               "  $ make -j2 && make check",
               "ID: ABC-12345 / version 1.41.0 / CC: team@example.jp"]

def width(s):  # columns: a double-byte character counts 2
    return sum(1 if ord(c) < 0x80 or 0xFF61 <= ord(c) <= 0xFF9F else 2 for c in s)

def wrap(text, limit):  # as a mailer wraps: at the width, anywhere
    lines, cur, used = [], "", 0
    for c in text:
        w = width(c)
        if used + w > limit:
            lines.append(cur)
            cur, used = "", 0
        cur += c
        used += w
    return lines + [cur] if cur else lines

# Paragraph i: its depth, length, wrap width, prefix style, ASCII, heading
# and signature all follow from i.
prefixes = {1: [">", "> "], 2: [">>", "> >", ">> "], 3: [">>>", "> > >", ">>> "]}
depths = [3, 2, 1, 0, 2, 1, 0, 3, 1, 0]
lines, sjis_bytes, i, k = ["鈴木さん", ""], 0, 0, 0
while sjis_bytes < (4 << 20) + 4096:
    start = len(lines)
    depth = depths[i % len(depths)]
    n = 2 + i % 5
    body = "".join(sentences[(k + j) % len(sentences)] for j in range(n))
    k += n
    if i % 4 == 1:
        body += " " + ascii_lines[i % len(ascii_lines)] + " "
    pre = prefixes[depth][i % len(prefixes[depth])] if depth else ""
    if depth == 0:
        body = "　" + body
    lines += [pre + w for w in wrap(body, 56 + (i * 7) % 20 - width(pre))]
    if i % 3 == 2:
        lines.append(pre.rstrip())
    if i % 17 == 16:
        lines += ["【" + sentences[i % len(sentences)][:8] + "】", ascii_lines[(i // 17) % len(ascii_lines)]]
    if i % 10 == 9:
        lines += ["", "-- ", "田中", "", "佐藤さんは書きました:"]
    sjis_bytes += sum(len(l.encode("cp932")) + 2 for l in lines[start:])
    i += 1

def cut(encoding, size):  # whole CR LF lines, at most size bytes in encoding
    kept, used = [], 0
    for line in lines:
        n = len(line.encode(encoding)) + 2
        if used + n > size:
            break
        kept.append(line)
        used += n
    return "".join(l + "\r\n" for l in kept).encode("utf-8")

for name, size in (("128k", 128 << 10), ("4m", 4 << 20)):
    (out / f"reply-{name}.utf-8.txt").write_bytes(cut("utf-8", size))
# Cut by their size in Shift-JIS; iconv makes the Shift-JIS files from them.
# The window's file is as long as the window reads (129024 bytes).
for name, size in (("128k", 128 << 10), ("4m", 4 << 20), ("window", 129024)):
    (out / f"reply-{name}.sjis.from-utf-8").write_bytes(cut("cp932", size))
# The structure-keeping mode's long paragraph: 2000 quoted lines of 60 bytes
# of text (20 characters of the sentences), as one paragraph and, for
# comparison, in paragraphs of ten (an empty quoted line after every tenth).
text = "".join(sentences)
body = [text[(20 * i) % (len(text) - 20):][:20] for i in range(2000)]
(out / "paragraph-2000.utf-8.txt").write_bytes("".join(f"> {b}\r\n" for b in body).encode("utf-8"))
(out / "paragraphs-of-10.utf-8.txt").write_bytes(
    "".join(f"> {b}\r\n" + (">\r\n" if i % 10 == 9 else "") for i, b in enumerate(body)).encode("utf-8"))
PY
for source in "$IN"/*.sjis.from-utf-8; do
  iconv -f UTF-8 -t CP932 "$source" >"${source%.from-utf-8}.txt"
  rm "$source"
done
# The same 128 KiB text in EUC-JP and ISO-2022-JP (the Microsoft form of
# EUC-JP where the plain one lacks a character), read as the filter detects
# them; fmt reads it in UTF-8.
for encoding in euc-jp iso-2022-jp; do
  target="$IN/reply-128k.$encoding.txt"
  iconv -f UTF-8 -t "${encoding^^}" "$IN/reply-128k.utf-8.txt" >"$target" 2>/dev/null ||
    iconv -f UTF-8 -t EUC-JP-MS "$IN/reply-128k.utf-8.txt" >"$target"
done
REPLY_WINDOW="$IN/reply-window.sjis.txt"

# --- The filter against its floors ---------------------------------------
# All four commands of one size and encoding in one hyperfine run, so that
# their ratios come from one stretch of the machine's time. par reads
# standard input only: with a hyperfine that has --input all four run
# without a shell (-N) and par is given the file there; hyperfine 1.15 has
# no --input, so then all four run through the same `sh -c`, whose start
# hyperfine measures and subtracts.
export LC_ALL=C.UTF-8  # fmt and par read bytes the same way on every machine
q() { printf "'%s'" "${1//\'/\'\\\'\'}"; }  # one word for sh and for hyperfine -N
if hyperfine --help | grep -q -- '--input'; then
  HYPERFINE_MODE="no shell (-N), par reading the file through --input"
else
  HYPERFINE_MODE="every command through sh -c (hyperfine $(hyperfine --version | awk '{print $2}') has no --input), shell start subtracted"
fi
echo "Timing the filter, cat, fmt and par: $HYPERFINE_MODE ..."
for size in 128k 4m; do
  for encoding in sjis utf-8; do
    file="$IN/reply-$size.$encoding.txt"
    args=(--warmup 5 --output=null --style basic --export-json "$OUT/hyperfine-$size-$encoding.json")
    if [[ "$HYPERFINE_MODE" == no\ shell* ]]; then
      args+=(-N --input "$file")
      par_command="par 72"
    else
      args+=(--shell=sh)
      par_command="par 72 < $(q "$file")"
    fi
    echo "  $size $encoding"
    hyperfine "${args[@]}" \
      -n "quibel-format --limit=72 --encoding=$encoding" "$(q "$FORMAT") --limit=72 --encoding=$encoding $(q "$file")" \
      -n "quibel-format --smart --limit=72 --encoding=$encoding" \
      "$(q "$FORMAT") --smart --limit=72 --encoding=$encoding $(q "$file")" \
      -n cat "cat $(q "$file")" \
      -n "fmt -w 72" "fmt -w 72 $(q "$file")" \
      -n "par 72" "$par_command" >"$OUT/hyperfine-$size-$encoding.txt"
  done
done

# EUC-JP and ISO-2022-JP, detected, against fmt on the same text in UTF-8.
echo "  128k euc-jp, iso-2022-jp"
args=(--warmup 5 --output=null --style basic --export-json "$OUT/hyperfine-128k-other.json")
[[ "$HYPERFINE_MODE" == no\ shell* ]] && args+=(-N) || args+=(--shell=sh)
hyperfine "${args[@]}" \
  -n "quibel-format --limit=72 (EUC-JP)" "$(q "$FORMAT") --limit=72 $(q "$IN/reply-128k.euc-jp.txt")" \
  -n "quibel-format --limit=72 (ISO-2022-JP)" "$(q "$FORMAT") --limit=72 $(q "$IN/reply-128k.iso-2022-jp.txt")" \
  -n cat "cat $(q "$IN/reply-128k.euc-jp.txt")" \
  -n "fmt -w 72" "fmt -w 72 $(q "$IN/reply-128k.utf-8.txt")" >"$OUT/hyperfine-128k-other.txt"

# Peak resident size: the median of RSS_RUNS runs under /usr/bin/time.
echo "Peak memory of each command ..."
median_rss() {  # median_rss STDIN_FILE COMMAND...
  local input="$1" run
  shift
  for ((run = 0; run < RSS_RUNS; ++run)); do
    /usr/bin/time -f %M -o "$OUT/time.out" "$@" <"$input" >/dev/null
    cat "$OUT/time.out"
  done | sort -n | sed -n "$(((RSS_RUNS + 1) / 2))p"
}
: >"$OUT/rss.tsv"
for size in 128k 4m; do
  for encoding in sjis utf-8; do
    file="$IN/reply-$size.$encoding.txt"
    {
      printf '%s\t%s\t%s\t%s\n' "$size" "$encoding" "quibel-format --limit=72 --encoding=$encoding" \
        "$(median_rss /dev/null "$FORMAT" --limit=72 --encoding="$encoding" "$file")"
      printf '%s\t%s\t%s\t%s\n' "$size" "$encoding" "quibel-format --smart --limit=72 --encoding=$encoding" \
        "$(median_rss /dev/null "$FORMAT" --smart --limit=72 --encoding="$encoding" "$file")"
      printf '%s\t%s\t%s\t%s\n' "$size" "$encoding" cat "$(median_rss /dev/null cat "$file")"
      printf '%s\t%s\t%s\t%s\n' "$size" "$encoding" "fmt -w 72" "$(median_rss /dev/null fmt -w 72 "$file")"
      printf '%s\t%s\t%s\t%s\n' "$size" "$encoding" "par 72" "$(median_rss "$file" par 72)"
    } >>"$OUT/rss.tsv"
  done
done
for encoding in euc-jp iso-2022-jp; do
  printf '%s\t%s\t%s\t%s\n' 128k "$encoding" quibel-format \
    "$(median_rss /dev/null "$FORMAT" --limit=72 "$IN/reply-128k.$encoding.txt")" >>"$OUT/rss.tsv"
done
rm -f "$OUT/time.out"

# The structure-keeping mode on one paragraph of 2000 lines against the same
# lines in paragraphs of ten: the time of a run grows with its text, not with
# the length of a paragraph. One hyperfine run, so that the ratio holds.
echo "Timing --smart on one long paragraph ..."
one="$IN/paragraph-2000.utf-8.txt"
ten="$IN/paragraphs-of-10.utf-8.txt"
args=(--warmup 5 --output=null --style basic --export-json "$OUT/hyperfine-paragraph.json")
[[ "$HYPERFINE_MODE" == no\ shell* ]] && args+=(-N) || args+=(--shell=sh)
hyperfine "${args[@]}" \
  -n "quibel-format --smart --limit=72, one paragraph of 2000 lines" "$(q "$FORMAT") --smart --limit=72 $(q "$one")" \
  -n "quibel-format --smart --limit=72, paragraphs of 10 lines" "$(q "$FORMAT") --smart --limit=72 $(q "$ten")" \
  -n "quibel-format --limit=72, one paragraph of 2000 lines" "$(q "$FORMAT") --limit=72 $(q "$one")" \
  >"$OUT/hyperfine-paragraph.txt"

# --- The window against one label ------------------------------------------
echo "Building the one-label program ..."
# shellcheck disable=SC2046  # pkg-config's flags are words
g++ -std=c++20 -O2 -fPIC "$ROOT/bench/one_label.cpp" -o "$OUT/one_label" $(pkg-config --cflags --libs Qt6Widgets)

XVFB_PID=""
stop_xvfb() { [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true; }
trap stop_xvfb EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$OUT/xvfb.display" 2>"$OUT/xvfb.log" &
XVFB_PID=$!
for ((wait = 0; wait < 100; ++wait)); do
  [ -s "$OUT/xvfb.display" ] && break
  sleep 0.1
done
[ -s "$OUT/xvfb.display" ] || { cat "$OUT/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(tr -d '\n' <"$OUT/xvfb.display")"
export DISPLAY

echo "Timing the window and the one-label program on $DISPLAY ($RUNS_WINDOW starts each) ..."
"$PY" - "$RUNS_WINDOW" "$OUT/window.json" "$WINDOW" "$REPLY_WINDOW" "$OUT/one_label" <<'PY'
# From a program's start to its first mapped top-level window, watched as
# MapNotify events on the root window through Xlib (no polling interval in
# the figure), then its peak resident size (VmHWM) once its first frames are
# drawn. In the window, Space on "お試し確認表示" (reached with Tab, as a
# user does) is timed the same way to the preview window's mapping.
import ctypes, json, os, select, statistics, subprocess, sys, tempfile, time

runs, result_path, window, reply, one_label = int(sys.argv[1]), sys.argv[2], *sys.argv[3:]
PREVIEW_TITLE = "自動編集結果のプレビュー"
SETTLE = 0.7  # seconds for the first frames after a window is mapped

x11, xtst = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
c_ulong, c_long, c_int, c_void_p = ctypes.c_ulong, ctypes.c_long, ctypes.c_int, ctypes.c_void_p

class XMapEvent(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("event", c_ulong), ("window", c_ulong), ("override_redirect", c_int)]

class XEvent(ctypes.Union):
    _fields_ = [("type", c_int), ("xmap", XMapEvent), ("pad", c_long * 24)]

x11.XOpenDisplay.restype = c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = c_ulong
x11.XDefaultRootWindow.argtypes = [c_void_p]
x11.XSelectInput.argtypes = [c_void_p, c_ulong, c_long]
x11.XConnectionNumber.argtypes = [c_void_p]
x11.XPending.argtypes = [c_void_p]
x11.XNextEvent.argtypes = [c_void_p, ctypes.POINTER(XEvent)]
x11.XFlush.argtypes = [c_void_p]
x11.XSync.argtypes = [c_void_p, c_int]
x11.XInternAtom.restype = c_ulong
x11.XInternAtom.argtypes = [c_void_p, ctypes.c_char_p, c_int]
x11.XGetWindowProperty.argtypes = [c_void_p, c_ulong, c_ulong, c_long, c_long, c_int, c_ulong,
                                   ctypes.POINTER(c_ulong), ctypes.POINTER(c_int), ctypes.POINTER(c_ulong),
                                   ctypes.POINTER(c_ulong), ctypes.POINTER(c_void_p)]
x11.XFree.argtypes = [c_void_p]
x11.XSetInputFocus.argtypes = [c_void_p, c_ulong, c_int, c_ulong]
x11.XStringToKeysym.restype = c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [c_void_p, c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [c_void_p, ctypes.c_uint, c_int, c_ulong]

MAP_NOTIFY, SUBSTRUCTURE_NOTIFY_MASK, REVERT_TO_PARENT = 19, 1 << 19, 2
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the X display " + os.environ.get("DISPLAY", ""))
x11.XSelectInput(display, x11.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
x11.XSync(display, 0)
connection = x11.XConnectionNumber(display)

def title(window):
    atom = lambda name: x11.XInternAtom(display, name, 0)
    kind, size, count, rest, data = c_ulong(), c_int(), c_ulong(), c_ulong(), c_void_p()
    if x11.XGetWindowProperty(display, window, atom(b"_NET_WM_NAME"), 0, 1024, 0, atom(b"UTF8_STRING"),
                              ctypes.byref(kind), ctypes.byref(size), ctypes.byref(count), ctypes.byref(rest),
                              ctypes.byref(data)) != 0 or not data:
        return ""
    text = ctypes.string_at(data, count.value).decode("utf-8", "replace")
    x11.XFree(data)
    return text

def next_map(deadline):
    """(monotonic time, window) of the next top-level window mapped, or None."""
    event = XEvent()
    while True:
        while x11.XPending(display):
            x11.XNextEvent(display, ctypes.byref(event))
            now = time.monotonic()
            if event.type == MAP_NOTIFY and not event.xmap.override_redirect:
                return now, event.xmap.window
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        select.select([connection], [], [], left)

def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))

def key(name):
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name))
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XFlush(display)

def start(argv, tabs=None):
    """One start in an empty XDG_CONFIG_HOME: seconds to the first mapped
    window and the peak KiB then; with tabs, Space pressed on the widget
    `tabs` Tab presses on from the first focus, timed to the next mapped
    window, with that window's title and the peak KiB after it."""
    result = {}
    with tempfile.TemporaryDirectory() as config:
        begun = time.monotonic()
        child = subprocess.Popen(argv, env=dict(os.environ, XDG_CONFIG_HOME=config), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            mapped = next_map(begun + 30)
            if mapped is None:
                sys.exit(f"no window within 30 s: {argv}")
            result["map_s"] = mapped[0] - begun
            result["title"] = title(mapped[1])
            time.sleep(SETTLE)
            result["peak_kib"] = peak_kib(child.pid)
            if tabs is not None:
                x11.XSetInputFocus(display, mapped[1], REVERT_TO_PARENT, 0)
                x11.XSync(display, 0)
                time.sleep(0.2)
                for _ in range(tabs):
                    key(b"Tab")
                time.sleep(0.3)
                pressed = time.monotonic()
                key(b"space")
                shown = next_map(pressed + 10)
                if shown is not None:
                    result["second_s"] = shown[0] - pressed
                    result["second_title"] = title(shown[1])
                    time.sleep(SETTLE)
                    result["second_peak_kib"] = peak_kib(child.pid)
        finally:
            child.terminate()
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
            next_map(time.monotonic() + 0.05)  # what the ending windows sent
    return result

# Which Tab press reaches the preview button: 7 in the window's own order;
# searched when that order has changed.
tabs = None
for candidate in [7] + [n for n in range(0, 25) if n != 7]:
    if start([window, reply], candidate).get("second_title") == PREVIEW_TITLE:
        tabs = candidate
        break
if tabs is None:
    print("  the preview button was not found with Tab: the preview is not timed", file=sys.stderr)
start([one_label])  # the first start of each is not counted (caches)

samples = {"window": [], "one_label": []}
for _ in range(runs):  # alternating, so that both meet the same machine
    samples["window"].append(start([window, reply], tabs))
    samples["one_label"].append(start([one_label]))
titles = {s["title"] for s in samples["window"]}
if not all(t.startswith("Quibel") for t in titles):
    sys.exit(f"the window's first mapped window was {titles}, not the main window")

def med(rows, field):
    values = [r[field] for r in rows if field in r]
    return statistics.median(values) if values else None

summary = {name: {"runs": len(rows), "map_s": med(rows, "map_s"), "peak_kib": med(rows, "peak_kib")}
           for name, rows in samples.items()}
previews = [r for r in samples["window"] if r.get("second_title") == PREVIEW_TITLE]
summary["preview"] = {"runs": len(previews), "map_s": med(previews, "second_s"),
                      "peak_kib": med(previews, "second_peak_kib"), "tabs": tabs}
summary["reply_bytes"] = os.path.getsize(reply)
summary["samples"] = samples
with open(result_path, "w") as out:
    json.dump(summary, out, ensure_ascii=False, indent=1)
PY

# --- The table -----------------------------------------------------------------
commit=""
if git -C "$ROOT" rev-parse --short HEAD >/dev/null 2>&1; then
  commit="$(git -C "$ROOT" rev-parse --short HEAD)"
  git -C "$ROOT" --no-optional-locks diff --quiet HEAD -- 2>/dev/null || commit="$commit with uncommitted changes"
fi
"$PY" - "$OUT" "$HYPERFINE_MODE" "$commit" >"$OUT/table.md" <<'PY'
import json, os, pathlib, platform, subprocess, sys, time

out, mode, commit = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
names = {"128k": "128 KiB", "4m": "4 MiB", "sjis": "Shift-JIS", "utf-8": "UTF-8", "euc-jp": "EUC-JP",
         "iso-2022-jp": "ISO-2022-JP"}

def ms(seconds):
    v = seconds * 1000
    return f"{v:.3f} ms" if v < 1 else f"{v:.2f} ms" if v < 10 else f"{v:.1f} ms" if v < 100 else f"{v:.0f} ms"

def mib(kib):
    return f"{kib / 1024:.1f} MiB"

def ratio(a, b):
    return f"{a / b:.2f}" if a is not None and b else "–"

rss = {}
for line in (out / "rss.tsv").read_text().splitlines():
    size, encoding, name, kib = line.split("\t")
    rss[(size, encoding, name)] = int(kib)

rows = []
for size in ("128k", "4m"):
    for encoding in ("sjis", "utf-8"):
        results = json.loads((out / f"hyperfine-{size}-{encoding}.json").read_text())["results"]
        median = {r["command"]: r["median"] for r in results}
        cat, fmt = median["cat"], median["fmt -w 72"]
        cat_rss = rss[(size, encoding, "cat")]
        for r in results:
            name = r["command"]
            file = out / "inputs" / f"reply-{size}.{encoding}.txt"
            rows.append(f"| `{name}` | {names[size]} {names[encoding]} ({file.stat().st_size} B) | {ms(r['median'])} "
                        f"| {ratio(r['median'], cat)} | {ratio(r['median'], fmt)} | {mib(rss[(size, encoding, name)])} "
                        f"| {ratio(rss[(size, encoding, name)], cat_rss)} |")

results = json.loads((out / "hyperfine-128k-other.json").read_text())["results"]
median = {r["command"]: r["median"] for r in results}
for encoding in ("euc-jp", "iso-2022-jp"):
    name = f"quibel-format --limit=72 ({names[encoding]})"
    file = out / "inputs" / f"reply-128k.{encoding}.txt"
    rows.append(f"| `quibel-format --limit=72` (detected) | 128 KiB {names[encoding]} ({file.stat().st_size} B) "
                f"| {ms(median[name])} | {ratio(median[name], median['cat'])} | {ratio(median[name], median['fmt -w 72'])} "
                f"| {mib(rss[('128k', encoding, 'quibel-format')])} | |")

window = json.loads((out / "window.json").read_text())
w, one, preview = window["window"], window["one_label"], window["preview"]
reply = f"{window['reply_bytes']} B Shift-JIS"
rows.append(f"| `quibel REPLY`: start to first mapped window | {reply} | {ms(w['map_s'])} | {ratio(w['map_s'], one['map_s'])} "
            f"| | {mib(w['peak_kib'])} | {ratio(w['peak_kib'], one['peak_kib'])} |")
rows.append(f"| `one_label`: start to first mapped window | – | {ms(one['map_s'])} | 1.00 | | {mib(one['peak_kib'])} | 1.00 |")
if preview["runs"]:
    rows.append(f"| `quibel REPLY`: Space on お試し確認表示 to preview mapped | {reply} | {ms(preview['map_s'])} | | "
                f"| {mib(preview['peak_kib'])} | {ratio(preview['peak_kib'], one['peak_kib'])} |")
else:
    rows.append("| `quibel REPLY`: preview | – | not timed: the button was not reached with Tab | | | | |")

paragraph = json.loads((out / "hyperfine-paragraph.json").read_text())["results"]
ten = next(r["median"] for r in paragraph if "paragraphs of 10" in r["command"])
paragraph_rows = [f"| `{r['command']}` | {ms(r['median'])} | {ratio(r['median'], ten)} |" for r in paragraph]

kernel = platform.release()
print(f"Measured {time.strftime('%Y-%m-%d %H:%M %Z')} on {len(os.sched_getaffinity(0))} × {model}, Linux {kernel}"
      + (f", at {commit}" if commit else "") + ".")
print()
print("| Command | Input | Median time | Time ÷ floor | Time ÷ fmt | Peak RSS | RSS ÷ floor |")
print("|---|---|--:|--:|--:|--:|--:|")
print("\n".join(rows))
print()
print("| Command (2000 lines of `> ` and 20 characters of text, UTF-8) | Median time | Time ÷ paragraphs of 10 |")
print("|---|--:|--:|")
print("\n".join(paragraph_rows))
print()
print(f"Floor: `cat` of the same file for the filter rows, `one_label` for the window rows; `fmt -w 72` reads "
      f"the UTF-8 file of the same text in the EUC-JP and ISO-2022-JP rows. "
      f"Filter times: hyperfine medians, {mode}; peak RSS: median of 5 runs of `/usr/bin/time -f %M`. "
      f"Window: medians of {w['runs']} starts each under Xvfb, peak RSS is VmHWM {0.7:g} s after the window "
      f"was mapped (after the preview was mapped, in the preview row).")
PY
echo
cat "$OUT/table.md"
