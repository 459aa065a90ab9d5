#!/usr/bin/env bash
# The demo's fonts, made by our font maker: font 0 for labels and buttons,
# font 1 for titles, both with the letters English and German need.
set -euo pipefail
cd "$(dirname "$0")/.."
out=demo/data/_interface/fonts
mkdir -p "$out"
charset=$(mktemp)
trap 'rm -f "$charset"' EXIT
{ for ((c = 33; c < 127; c++)); do printf "\\$(printf '%03o' "$c")"; done; printf 'ÄÖÜäöüß€–’“”…\n'; } > "$charset"
tools/make_font.sh DejaVu-Sans 24 "$charset" "$out" 0 512
tools/make_font.sh DejaVu-Sans-Bold 52 "$charset" "$out" 1 1024
cp "$charset" "$out/characters.cfg"
chmod 644 "$out/characters.cfg"
printf 'font_00_line_spacing=4\nfont_01_line_spacing=0\n' > "$out/fonts.cfg"
