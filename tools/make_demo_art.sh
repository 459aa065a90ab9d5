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

# The options card opened from the title: a framed card, a slider's track
# and its knob; the labels are texts in the demo's fonts.
out=demo/data/startup/zz_options
mkdir -p "$out"
convert -size 560x420 xc:none -fill '#f3ead2' -stroke '#6b3f22' -strokewidth 5 \
  -draw 'roundrectangle 3,3 556,416 24,24' -strip "$out/card.png"
convert -size 300x24 xc:none -fill '#8da2b8' -stroke '#2e5f8a' -strokewidth 2 \
  -draw 'roundrectangle 1,7 298,16 5,5' -strip "$out/track.png"
convert -size 24x40 xc:none -fill '#2e5f8a' -stroke '#f3ead2' -strokewidth 2 \
  -draw 'roundrectangle 1,1 22,38 6,6' -strip "$out/knob.png"
convert -size 200x64 xc:none -fill '#2e5f8a' -stroke '#f3ead2' -strokewidth 3 \
  -draw 'roundrectangle 2,2 197,61 20,20' -strip "$out/button.png"

# The strategy guide's card from the title: the same card and button.
mkdir -p demo/data/startup/zz_guide
cp "$out/card.png" "$out/button.png" demo/data/startup/zz_guide/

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
# The chest up close in three parts: the body, its lid and the lock.
convert -size 640x420 xc:none -fill '#3a2614' -draw 'roundrectangle 0,0 639,419 24,24' \
  -fill '#241608' -draw 'roundrectangle 40,40 600,170 40,40' \
  -fill '#7a4a26' -draw 'roundrectangle 40,150 600,400 16,16' \
  -fill '#5a3418' -draw 'rectangle 40,160 600,176' \
  +dither -colors 32 -strip "PNG8:$out/chest_body.png"
convert -size 560x130 xc:none -fill '#94603a' -draw 'roundrectangle 0,0 559,129 40,40' \
  -fill '#a8714a' -draw 'roundrectangle 16,12 543,40 12,12' -strip "$out/chest_lid.png"
convert -size 80x90 xc:none -fill '#d9b54a' -stroke '#6b3f22' -strokewidth 2 -draw 'roundrectangle 2,2 77,87 8,8' \
  -stroke none -fill '#3a2614' -draw 'circle 40,38 40,28' -draw 'rectangle 34,40 46,66' -strip "$out/lock.png"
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

# Pointers: an arrow to click, a magnifier to look, a hand to pick up and
# use, an hourglass to wait. Each tip sits at the picture's top left.
out=demo/data/_interface/pointers
mkdir -p "$out"
convert -size 32x32 xc:none -fill white -stroke black -strokewidth 2 \
  -draw 'polygon 1,1 1,26 8,20 13,30 18,28 13,18 22,18' -strip "$out/pointer_click.png"
convert -size 32x32 xc:none -fill none -stroke black -strokewidth 5 -draw 'circle 12,12 12,3' \
  -stroke white -strokewidth 2 -draw 'circle 12,12 12,3' \
  -stroke black -strokewidth 6 -draw 'line 19,19 29,29' -stroke '#d9b54a' -strokewidth 3 -draw 'line 19,19 29,29' \
  -strip "$out/pointer_look.png"
convert -size 32x32 xc:none -fill '#f3d7b4' -stroke black -strokewidth 2 \
  -draw 'roundrectangle 6,12 26,30 5,5' -draw 'roundrectangle 9,2 14,16 2,2' -draw 'roundrectangle 14,5 19,16 2,2' \
  -draw 'roundrectangle 19,7 24,16 2,2' -strip "$out/pointer_pick.png"
convert -size 32x32 xc:none -fill '#bfe3a0' -stroke black -strokewidth 2 \
  -draw 'roundrectangle 6,12 26,30 5,5' -draw 'roundrectangle 9,2 14,16 2,2' -strip "$out/pointer_use.png"
convert -size 32x32 xc:none -fill '#e9dcc0' -stroke black -strokewidth 2 \
  -draw 'polygon 6,2 26,2 16,16' -draw 'polygon 6,30 26,30 16,16' -strip "$out/pointer_wait.png"
convert -size 320x80 xc:'#0b1630c0' -font "$font" -pointsize 36 -fill '#e9dcc0' -gravity center \
  -annotate +0+0 'Paused' -strip "$out/paused.png"

# The HUD: the inventory bar and its arrows.
out=demo/data/_interface/hud
mkdir -p "$out"
convert -size 720x96 xc:none -fill '#2a1c10d0' -stroke '#d9b54a' -strokewidth 3 \
  -draw 'roundrectangle 2,2 717,93 20,20' -strip "$out/bar.png"
convert -size 40x64 xc:none -fill '#d9b54a' -stroke '#6b3f22' -strokewidth 2 \
  -draw 'polygon 36,4 4,32 36,60' -strip "$out/arrow_left.png"
convert "$out/arrow_left.png" -flop -strip "$out/arrow_right.png"
# The hint button: a small lit bulb.
convert -size 40x40 xc:none -fill '#2a1c10d0' -stroke '#d9b54a' -strokewidth 2 -draw 'circle 20,20 20,2' \
  -stroke none -fill '#f6e27a' -draw 'circle 20,17 20,9' -fill '#d9b54a' -draw 'rectangle 16,25 24,31' \
  -strip "$out/hint.png"

# The items: a key, an oil can and a lens.
out=demo/data/_interface/inventory
mkdir -p "$out"
convert -size 80x80 xc:none -fill '#d9b54a' -stroke '#6b3f22' -strokewidth 2 \
  -draw 'circle 24,40 24,24' -draw 'rectangle 38,36 74,44' -draw 'rectangle 60,44 66,56' -draw 'rectangle 70,44 74,54' \
  -fill '#2a1c10' -draw 'circle 24,40 24,33' -strip "$out/item_key.png"
convert -size 80x80 xc:none -fill '#4f7a3a' -stroke '#22361a' -strokewidth 2 \
  -draw 'roundrectangle 14,30 54,74 6,6' -draw 'polygon 50,36 76,14 78,18 56,44' \
  -fill '#8a5630' -draw 'rectangle 26,20 42,30' -strip "$out/item_oilcan.png"
cp "$out/item_oilcan.png" demo/data/ch1/shore/zz_chest/oilcan.png
cp "$out/item_key.png" demo/data/ch1/shore/key.png
convert -size 80x80 xc:none -fill '#a9d4f0' -stroke '#3f77a8' -strokewidth 4 -draw 'circle 40,40 40,10' \
  -stroke none -fill '#ffffffb0' -draw 'ellipse 30,30 10,6 0,360' -strip "$out/item_lens.png"

# Interface pictures: the tooltip's background.
out=demo/data/_interface/gui_images
mkdir -p "$out"
convert -size 64x40 xc:'#1b120ad8' -fill none -stroke '#d9b54a' -strokewidth 2 -draw 'rectangle 1,1 62,38' \
  -strip "$out/hud_tooltip_back.png"

# The lamp's mechanism in the lighthouse: a rusty wheel and its lever.
out=demo/data/ch1/lighthouse
convert -size 120x120 xc:none -fill '#8a5630' -stroke '#3a2614' -strokewidth 3 -draw 'circle 60,60 60,6' \
  -fill '#6b3f22' -draw 'circle 60,60 60,42' -stroke '#3a2614' -strokewidth 8 \
  -draw 'line 60,10 60,110' -draw 'line 10,60 110,60' -draw 'line 25,25 95,95' -draw 'line 95,25 25,95' \
  -strip "$out/wheel.png"
convert -size 40x140 xc:none -fill '#5a5650' -stroke '#2a2624' -strokewidth 2 -draw 'rectangle 14,20 26,138' \
  -fill '#b3342c' -draw 'circle 20,20 20,4' -strip "$out/lever.png"
# The beam of light the turning mechanism sends through the window: a pale
# wedge, brighter near its source, drawn added to the room by a script.
convert -size 420x90 xc:none -fill '#fff1a040' -draw 'polygon 0,40 419,0 419,89 0,50' \
  -fill '#fff6c060' -draw 'polygon 0,43 300,20 300,70 0,47' -strip "$out/beam.png"

# Shells on the beach, to collect three of.
convert -size 40x32 xc:none -fill '#f4dccb' -stroke '#b88a70' -strokewidth 2 \
  -draw 'polygon 20,2 38,26 30,30 10,30 2,26' -draw 'line 20,4 20,28' -draw 'line 20,4 11,28' -draw 'line 20,4 29,28' \
  -strip demo/data/ch1/shore/shell.png
cp demo/data/ch1/shore/shell.png demo/data/_interface/inventory/item_shell.png

# The workshop's hidden-object search: a wall of shelves, nine odd things
# and the lamp's lens to find, and the list of what to find along the
# bottom (each entry the thing itself, small and dimmed).
out=demo/data/ch1/lighthouse/ho
mkdir -p "$out"
convert -size 1024x768 gradient:'#6b4a30-#3a2818' \
  -fill '#8a6440' -draw 'rectangle 60,180 964,200' -draw 'rectangle 60,380 964,400' -draw 'rectangle 60,560 964,580' \
  -fill '#2a1c10c0' -draw 'rectangle 0,640 1023,767' \
  +dither -colors 48 -strip "PNG8:$out/ho_back.png"
draw() {  # name size drawing...
  local name=$1 size=$2; shift 2
  convert -size "$size" xc:none -stroke '#2a1c10' -strokewidth 2 "$@" -strip "$out/$name.png"
  convert "$out/$name.png" -resize 60% -channel A -evaluate multiply 0.8 +channel -strip "$out/list_$name.png"
}
draw gear 64x64 -fill '#9a9a9a' -draw 'circle 32,32 32,4' -fill '#6b4a30' -draw 'circle 32,32 32,22'
draw bottle 40x72 -fill '#4f8a5a' -draw 'roundrectangle 6,24 34,70 6,6' -draw 'rectangle 14,4 26,24'
draw candle 32x72 -fill '#f2ead0' -draw 'rectangle 8,20 24,70' -fill '#f6c23a' -draw 'ellipse 16,10 5,9 0,360'
draw hammer 72x56 -fill '#8a5630' -draw 'rectangle 30,14 38,54' -fill '#5a5650' -draw 'rectangle 10,4 62,18'
draw cup 56x48 -fill '#c8d8e8' -draw 'roundrectangle 6,6 40,44 6,6' -fill none -draw 'ellipse 44,24 8,10 -90,90'
draw book 64x48 -fill '#8a2c2c' -draw 'rectangle 4,4 60,44' -fill '#f2ead0' -draw 'rectangle 8,8 56,14'
draw rope 56x56 -fill none -strokewidth 6 -stroke '#c8a860' -draw 'circle 28,28 28,8' -draw 'circle 28,28 28,18'
draw bell 56x56 -fill '#d9b54a' -draw 'polygon 28,4 44,40 12,40' -draw 'circle 28,46 28,40'
draw anchor 56x64 -fill '#5a5650' -draw 'rectangle 25,6 31,56' -draw 'rectangle 12,14 44,20' -draw 'polygon 6,44 28,60 50,44 44,40 28,52 12,40'
cp demo/data/_interface/inventory/item_lens.png "$out/lens.png"
convert "$out/lens.png" -resize 60% -channel A -evaluate multiply 0.8 +channel -strip "$out/list_lens.png"
# The way back to the lighthouse, and the crate that leads here from it.
cp demo/data/ch1/lighthouse/exit.png "$out/ho_exit.png"
convert -size 96x72 xc:none -fill '#8a6440' -stroke '#3a2614' -strokewidth 3 -draw 'rectangle 2,10 93,69' \
  -draw 'line 2,40 93,40' -fill '#d9b54a' -draw 'rectangle 40,30 56,50' -strip demo/data/ch1/lighthouse/portal_lighthouse_ho.png

# The same pointers as system cursors, for players who choose the hardware
# cursor in the options (tips at the top left, where ImageMagick puts the
# hot spot).
for p in click look pick use wait; do
  convert "demo/data/_interface/pointers/pointer_$p.png" "cur:demo/data/pointer_$p.cur"
done
