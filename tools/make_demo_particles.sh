#!/usr/bin/env bash
# Draws the demo's particle textures with ImageMagick: small soft dots and a
# four-pointed star, white with fading alpha, so that each particle file
# tints them with its own colours.
set -euo pipefail
cd "$(dirname "$0")/.."
out=demo/data/_interface/particles
mkdir -p "$out"
# A spark: a hot white core fading out quickly.
convert -size 16x16 radial-gradient:'#ffffffff-#ffffff00' -strip "PNG32:$out/spark.png"
# A mote of dust: a softer, dimmer dot.
convert -size 16x16 radial-gradient:'#ffffffff-#ffffff00' -blur 0x1 -strip "PNG32:$out/dust.png"
# A sparkle: a thin four-pointed star over a small glow.
convert -size 32x32 radial-gradient:'#ffffff60-#ffffff00' \
  -fill white -draw 'polygon 16,0 18,14 32,16 18,18 16,32 14,18 0,16 14,14' -strip "PNG32:$out/sparkle.png"
