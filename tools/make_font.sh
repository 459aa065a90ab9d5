#!/usr/bin/env bash
# The font maker: draws the characters of a character set with a TrueType
# font (through ImageMagick) onto page pictures and writes the engine's
# glyph file beside them.
#
#   tools/make_font.sh FONT SIZE CHARSET OUTDIR INDEX [PAGE_WIDTH]
#
# FONT is a font name ImageMagick knows (DejaVu-Sans) or a .ttf file; SIZE
# the point size; CHARSET a UTF-8 text file whose characters the font gets
# (line ends are ignored; the space is always included); INDEX the font
# number: the files are OUTDIR/font_INDEX.font and OUTDIR/_font_INDEX_K.png.
# Glyphs are white on transparent, one cell per character as wide as its
# advance and as high as the line, so a glyph needs no offsets; two pixels
# apart, so filtering at half pixels never picks up a neighbour.
set -euo pipefail
export LC_ALL=C.UTF-8
font=${1:?font} size=${2:?point size} charset=${3:?character set file} out=${4:?output folder}
index=${5:?font index} page_width=${6:-512}
mkdir -p "$out"

# The characters, once each, in code-point order (space first).
mapfile -t chars < <( { printf ' \n'; tr -d '\r\n' < "$charset" | grep -o . ; } | awk '!seen[$0]++' |
  while IFS= read -r c; do printf '%d %s\n' "'$c" "$c"; done | sort -n -k1,1 | cut -d' ' -f2-)

# Text for -annotate: percent signs and backslashes doubled, a leading @
# escaped (it would name a file).
escape() {
  local t=${1//\\/\\\\}
  t=${t//%/%%}
  [[ $t == @* ]] && t="\\$t"
  printf '%s' "$t"
}

# Metrics of every character but the space: its advance (origin x), and the
# font's ascent and descent.
args=()
for c in "${chars[@]}"; do [[ $c == ' ' ]] || args+=(-annotate 0 "$(escape "$c")"); done
args+=(-annotate 0 '| |' -annotate 0 '||')
mapfile -t metrics < <(convert xc: -font "$font" -pointsize "$size" -debug annotate "${args[@]}" null: 2>&1 |
  sed -n 's/.*; width: [^;]*; height: [^;]*; ascent: \([0-9.]*\); descent: \(-\?[0-9.]*\);.*origin: \(-\?[0-9.]*\),.*/\1 \2 \3/p')
expected=$(( ${#chars[@]} + 1 ))
if (( ${#metrics[@]} != expected )); then
  echo "make_font: expected $expected metrics, got ${#metrics[@]}" >&2
  exit 1
fi
read -r ascent descent _ <<< "${metrics[0]}"
ascent=$(printf '%.0f' "$ascent")
descent=$(printf '%.0f' "${descent#-}")
line_height=$(( ascent + descent ))
n=${#metrics[@]}
bar_space=$(awk '{print $3}' <<< "${metrics[n-2]}")
bars=$(awk '{print $3}' <<< "${metrics[n-1]}")
space_advance=$(awk -v a="$bar_space" -v b="$bars" 'BEGIN { v = a - b; printf "%d", (v < 1 ? 1 : v + 0.5) }')

# Cells left to right, rows top to bottom, a new page when one is full.
page=0 x=0 y=0 k=0
glyph_lines=()
declare -A page_args
for c in "${chars[@]}"; do
  if [[ $c == ' ' ]]; then
    advance=$space_advance
  else
    advance=$(awk '{ v = $3; printf "%d", (v < 1 ? 1 : v + 0.5) }' <<< "${metrics[k]}")
    k=$((k + 1))
  fi
  if (( x + advance > page_width )); then
    x=0
    y=$(( y + line_height + 2 ))
  fi
  if (( y + line_height > page_width )); then
    page=$((page + 1)) x=0 y=0
    (( page < 8 )) || { echo "make_font: more than 8 pages" >&2; exit 1; }
  fi
  code=$(printf '%d' "'$c")
  glyph_lines+=("$code $x $y $((x + advance - 1)) $((y + line_height - 1)) $advance $line_height $page 0 0")
  [[ $c == ' ' ]] || page_args[$page]+=" -annotate +$x+$((y + ascent)) $(printf '%q' "$(escape "$c")")"
  x=$(( x + advance + 2 ))
done

for ((p = 0; p <= page; p++)); do
  height=$page_width
  (( p == page )) && height=$(( y + line_height ))
  eval "convert -size ${page_width}x${height} xc:none -font $(printf '%q' "$font") -pointsize $size \
    -fill white ${page_args[$p]:-} -strip $(printf '%q' "$out/_font_${index}_${p}.png")"
done
{
  printf 'FONT 1 %d %d\n' $((page + 1)) ${#glyph_lines[@]}
  printf '%s\n' "${glyph_lines[@]}"
} > "$out/font_${index}.font"
echo "font $index: ${#glyph_lines[@]} glyphs on $((page + 1)) page(s), line height $line_height"
