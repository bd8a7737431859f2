#!/usr/bin/env bash
# Saves PNGs of the three windows with a Japanese example loaded, drawn on a
# virtual X display: scripts/screenshots.sh [FOLDER] (default docs/).
source "$(dirname "$0")/common.sh"
install_missing
build
folder="${1:-$ROOT/docs}"
mkdir -p "$folder"
work="$(mktemp -d)"
cp "$ROOT/examples/reply-linux.txt" "$work/"
XDG_CONFIG_HOME="$work" xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$BUILD/ui/quibel-screenshots" "$folder" "$work/reply-linux.txt"
ls "$folder"/*.png
# The preview of the structure-keeping mode, on the reply that shows its rules.
smart="$(mktemp -d)"
mkdir -p "$smart/cfg/quibel"
printf 'smart=on\n' > "$smart/cfg/quibel/QUIBEL.OPT"
cp "$ROOT/examples/reply-smart.txt" "$smart/"
XDG_CONFIG_HOME="$smart/cfg" xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$BUILD/ui/quibel-screenshots" "$smart" "$smart/reply-smart.txt"
cp "$smart/preview-window.png" "$folder/preview-smart.png"
ls "$folder"/preview-smart.png
