#!/usr/bin/env bash
# Draws the demo's two splash pictures (1024x768) with ImageMagick: the
# studio card and the developer card with the lighthouse. Flat shapes and few
# colours keep each file a few tens of KiB.
set -euo pipefail
cd "$(dirname "$0")/.."
out=demo/data/_interface/splash
mkdir -p "$out"
font=DejaVu-Sans-Bold
font_light=DejaVu-Sans

# Studio card: a quill over an ink drop, and the name.
convert -size 1024x768 xc:'#16202c' \
  -fill '#22303f' -draw 'circle 512,300 512,130' \
  -fill '#e9dcc0' -draw 'path "M 430,420 C 470,330 560,210 640,170 C 610,250 560,340 470,410 Z"' \
  -fill '#c9b48a' -draw 'path "M 470,410 C 540,330 590,260 640,170 C 600,280 540,360 478,414 Z"' \
  -stroke '#e9dcc0' -strokewidth 6 -draw 'line 470,410 420,470' -stroke none \
  -fill '#4f7ca8' -draw 'circle 414,480 414,468' \
  -font "$font" -pointsize 96 -fill '#e9dcc0' -gravity north -annotate +0+520 'Quillfen' \
  -font "$font_light" -pointsize 30 -fill '#8da2b8' -annotate +0+640 'adventures made by hand' \
  +dither -colors 24 -strip "PNG8:$out/_studio.png"

# Developer card: a lighthouse on its rock at night, with its beams and the
# title.
convert -size 1024x768 xc:'#0f1d3a' \
  -fill '#172a52' -draw 'rectangle 0,250 1024,470' \
  -fill '#f3eccf' -draw 'circle 840,120 840,82' \
  -fill '#0f1d3a' -draw 'circle 822,108 822,74' \
  -fill '#f7e7a1' -draw 'polygon 540,250 1024,150 1024,300' \
  -fill '#f7e7a1' -draw 'polygon 484,250 0,170 0,310' \
  -fill '#0b2b45' -draw 'rectangle 0,470 1024,768' \
  -fill '#1c4563' -draw 'rectangle 0,520 1024,528' -draw 'rectangle 0,600 1024,606' -draw 'rectangle 0,680 1024,684' \
  -fill '#2b2b33' -draw 'polygon 330,520 390,450 640,450 700,520' \
  -fill '#ece6da' -draw 'polygon 440,450 462,270 562,270 584,450' \
  -fill '#b8322e' -draw 'polygon 452,370 459,330 565,330 572,370' \
  -fill '#b8322e' -draw 'polygon 445,430 449,400 575,400 579,430' \
  -fill '#2b2b33' -draw 'rectangle 448,258 576,272' \
  -fill '#ffd75e' -draw 'rectangle 470,212 554,258' \
  -fill '#2b2b33' -draw 'rectangle 470,212 478,258' -draw 'rectangle 508,212 516,258' -draw 'rectangle 546,212 554,258' \
  -fill '#b8322e' -draw 'polygon 460,212 512,170 564,212' \
  -fill '#2b2b33' -draw 'rectangle 498,418 526,450' \
  -font "$font" -pointsize 72 -fill '#f3eccf' -gravity north -annotate +0+560 'The Lighthouse' \
  -font "$font_light" -pointsize 28 -fill '#8da2b8' -annotate +0+660 'a Quillfen demo game' \
  +dither -colors 32 -strip "PNG8:$out/_developer.png"

ls -l "$out"/_studio.png "$out"/_developer.png
