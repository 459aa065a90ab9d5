#!/usr/bin/env bash
# Draws the demo's scene pictures with ImageMagick: the loading screen, the
# engine's black and white images, the title scene (sky and sea, a sprite
# sheet of waves, a boat rigged from parts, a nine-cell panel, a start
# button) and the shore. Flat shapes and few colours keep the files small.
set -euo pipefail
cd "$(dirname "$0")/.."
font=DejaVu-Sans-Bold

# The engine's solid images.
out=demo/data/_interface/images
mkdir -p "$out"
convert -size 4x4 xc:black -strip "$out/black.png"
convert -size 4x4 xc:white -strip "$out/white.png"

# Loading screen: a night sea, the bar's frame, the bar and its glow.
out=demo/data/_interface/loading_se
mkdir -p "$out"
convert -size 1024x768 gradient:'#0b1630-#1d3a66' \
  -fill '#0a1224' -draw 'polygon 0,560 1024,520 1024,768 0,768' \
  -fill '#1a1a22' -draw 'polygon 470,560 554,560 536,300 488,300' \
  -fill '#f7e7a1' -draw 'circle 512,290 512,276' \
  -font "$font" -pointsize 40 -fill '#e9dcc0' -gravity north -annotate +0+640 'Loading' \
  +dither -colors 32 -strip "PNG8:$out/loading_back.png"
convert -size 616x36 xc:none -fill '#0a1224' -stroke '#8da2b8' -strokewidth 3 \
  -draw 'roundrectangle 1,1 614,34 10,10' -strip "$out/bar_back.png"
convert -size 600x20 gradient:'#ffe9a0-#d88a1c' -rotate -90 -resize 600x20\! -strip "$out/bar.png"
convert -size 64x64 radial-gradient:'#fff6c8-none' -strip "$out/glow.png"

# Title scene.
out=demo/data/startup
mkdir -p "$out"
convert -size 1024x768 gradient:'#f6c98a-#5d86b5' \
  -fill '#2e5f8a' -draw 'rectangle 0,470 1024,768' \
  -fill '#f9e3b0' -draw 'circle 760,300 760,250' \
  -fill '#3b4a3c' -draw 'polygon 40,470 300,470 250,420 120,410' \
  -fill '#e8e2d4' -draw 'polygon 170,420 214,420 204,220 180,220' \
  -fill '#b3342c' -draw 'rectangle 180,260 204,290' -draw 'rectangle 176,330 208,360' \
  -fill '#2a2a30' -draw 'rectangle 176,196 208,222' \
  -fill '#f7e7a1' -draw 'circle 192,208 192,200' \
  +dither -colors 96 -strip "PNG8:$out/sky.png"
# Four frames of waves stacked top to bottom, each 1024x64: the crests
# shift from frame to frame.
frames=()
for k in 0 1 2 3; do
  f=$(mktemp --suffix=.png)
  shift_px=$((k * 16))
  convert -size 256x64 xc:none -fill '#3f77a8' -draw 'rectangle 0,20 256,64' \
    -fill '#dfeffa' \
    -draw "ellipse $((32 + shift_px)),22 26,6 180,360" \
    -draw "ellipse $((96 + shift_px)),24 22,5 180,360" \
    -draw "ellipse $((160 + shift_px)),22 26,6 180,360" \
    -draw "ellipse $((224 + shift_px)),24 22,5 180,360" "$f"
  convert "$f" "$f" "$f" "$f" +append "$f"
  frames+=("$f")
done
convert "${frames[@]}" -append -strip "PNG8:$out/waves.png"
rm -f "${frames[@]}"
# The boat: hull, mast with sail and a flag, drawn as separate parts.
convert -size 220x60 xc:none -fill '#6b3f22' -draw 'polygon 0,0 220,0 190,60 30,60' \
  -fill '#8a5630' -draw 'rectangle 0,0 220,10' -strip "$out/hull.png"
convert -size 120x160 xc:none -fill '#5a3a22' -draw 'rectangle 56,0 64,160' \
  -fill '#f2ead8' -draw 'polygon 66,10 66,140 118,140' -strip "$out/sail.png"
convert -size 40x24 xc:none -fill '#b3342c' -draw 'polygon 0,0 40,12 0,24' -strip "$out/flag.png"
# The nine-cell panel: a framed card that stretches without blurring its
# corners; the title and the button's label are texts in the demo's fonts.
convert -size 48x48 xc:none -fill '#f3ead2' -stroke '#6b3f22' -strokewidth 4 \
  -draw 'roundrectangle 2,2 45,45 12,12' -strip "$out/panel.png"
convert -size 200x64 xc:none -fill '#2e5f8a' -stroke '#f3ead2' -strokewidth 3 \
  -draw 'roundrectangle 2,2 197,61 20,20' -strip "$out/button.png"

# Shore: the backdrop and a far cloud layer for parallax.
out=demo/data/ch1/shore
mkdir -p "$out"
convert -size 1024x768 gradient:'#9cc3e6-#e9d9b0' \
  -fill '#2e5f8a' -draw 'rectangle 0,380 1024,560' \
  -fill '#e3cf98' -draw 'polygon 0,540 1024,500 1024,768 0,768' \
  -fill '#6e6a62' -draw 'polygon 640,520 1024,470 1024,560 700,560' \
  -fill '#e8e2d4' -draw 'polygon 820,480 880,480 866,160 834,160' \
  -fill '#b3342c' -draw 'rectangle 836,220 864,256' -draw 'rectangle 830,320 870,356' \
  -fill '#2a2a30' -draw 'rectangle 830,130 870,162' -fill '#5a3a22' -draw 'rectangle 838,420 862,480' \
  +dither -colors 48 -strip "PNG8:$out/shore_back.png"
convert -size 300x80 xc:none -fill '#ffffffcc' -draw 'ellipse 150,50 140,28 0,360' \
  -draw 'ellipse 110,34 60,26 0,360' -draw 'ellipse 190,30 70,28 0,360' -strip "$out/clouds.png"
# Things on the shore: a crab that walks, the chest and its close-up.
convert -size 60x36 xc:none -fill '#c2452d' -draw 'ellipse 30,22 20,12 0,360' \
  -draw 'ellipse 8,10 7,5 0,360' -draw 'ellipse 52,10 7,5 0,360' \
  -stroke '#7a2618' -strokewidth 3 -draw 'line 14,28 4,35' -draw 'line 46,28 56,35' \
  -stroke none -fill '#201010' -draw 'circle 24,16 24,13' -draw 'circle 36,16 36,13' \
  -strip "$out/crab.png"
convert -size 90x60 xc:none -fill '#7a4a26' -draw 'roundrectangle 2,16 87,58 6,6' \
  -fill '#94603a' -draw 'roundrectangle 2,2 87,24 10,10' \
  -fill '#d9b54a' -draw 'rectangle 38,20 52,34' -strip "$out/chest.png"
out=demo/data/ch1/shore/zz_chest
mkdir -p "$out"
convert -size 640x420 xc:none -fill '#3a2614' -draw 'roundrectangle 0,0 639,419 24,24' \
  -fill '#7a4a26' -draw 'roundrectangle 40,150 600,400 16,16' \
  -fill '#94603a' -draw 'roundrectangle 40,40 600,170 40,40' \
  -fill '#5a3418' -draw 'rectangle 40,160 600,176' \
  -fill '#d9b54a' -draw 'roundrectangle 280,140 360,230 8,8' \
  -fill '#3a2614' -draw 'circle 320,178 320,168' -draw 'rectangle 314,180 326,206' \
  +dither -colors 32 -strip "PNG8:$out/chest_view.png"
convert -size 64x64 xc:none -fill '#f3ead2' -stroke '#6b3f22' -strokewidth 4 -draw 'circle 32,32 32,4' \
  -stroke '#6b3f22' -strokewidth 6 -draw 'line 20,20 44,44' -draw 'line 44,20 20,44' -strip "$out/back.png"

# The lighthouse inside: stone walls, the stair, the way back out.
out=demo/data/ch1/lighthouse
mkdir -p "$out"
convert -size 1024x768 gradient:'#4a4440-#2a2624' \
  -fill '#5d5650' -draw 'rectangle 0,600 1024,768' \
  -fill '#6e6660' -draw 'polygon 600,600 980,240 1024,240 1024,280 660,600' \
  -fill '#3a3430' -draw 'rectangle 420,120 604,360' \
  -fill '#8fb3d6' -draw 'rectangle 436,136 588,344' \
  -fill '#3a3430' -draw 'rectangle 508,136 516,344' -draw 'rectangle 436,236 588,244' \
  +dither -colors 48 -strip "PNG8:$out/lighthouse_back.png"
convert -size 120x80 xc:none -fill '#f3ead2' -stroke '#6b3f22' -strokewidth 4 \
  -draw 'polygon 4,40 50,4 50,24 116,24 116,56 50,56 50,76' -strip "$out/exit.png"
