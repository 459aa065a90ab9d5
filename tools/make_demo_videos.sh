#!/usr/bin/env bash
# Makes the demo's videos with ImageMagick and ffmpeg at build time (they
# are not committed): the outro of the top of the lighthouse (a night
# picture drawn here, pushed in slowly between fades), the sea below it, a
# wave pattern that loops seamlessly every two seconds, and the moon, a
# pulsing glow whose alpha is stacked below its colour.
# Usage: tools/make_demo_videos.sh OUTPUT_FOLDER
set -euo pipefail
out="${1:?output folder}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The outro's picture: the lit lamp over the night sea, its beam sweeping out.
convert -size 512x288 gradient:'#050b1c-#16305a' \
  -fill '#08111f' -draw 'polygon 0,220 512,200 512,288 0,288' \
  -fill '#f7e7a1' -draw 'polygon 250,86 512,30 512,130' \
  -fill '#1a1a22' -draw 'polygon 226,230 286,230 272,96 240,96' \
  -fill '#fff6c8' -draw 'circle 256,86 256,74' \
  -strip "$work/outro.png"
ffmpeg -hide_banner -loglevel error -y -loop 1 -framerate 25 -t 4 -i "$work/outro.png" \
  -vf "zoompan=z='1+0.0015*on':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=512x288:fps=25,fade=in:0:12,fade=out:88:12,format=yuv420p" \
  -c:v libtheora -q:v 7 "$out/movie_outro.ogv"

# The sea: 50 frames of waves; frame 50 would be frame 0 again.
ffmpeg -hide_banner -loglevel error -y -f lavfi \
  -i "color=c=black:s=256x192:r=25:d=2,format=yuv420p,geq=lum='44+18*sin(2*PI*(Y/24-N/50))+6*sin(2*PI*X/64)':cb=150:cr=118" \
  -c:v libtheora -q:v 6 "$out/movie_sea_loop.ogv"

# The moon: the upper half is its colour, the lower half its alpha (a
# radial glow whose radius pulses once every two seconds).
ffmpeg -hide_banner -loglevel error -y -f lavfi \
  -i "color=c=black:s=128x256:r=25:d=2,format=yuv444p,geq=lum='if(lt(Y,128),200,16+clip(219*(1-hypot(X-64,Y-192)/(50+8*sin(2*PI*N/50))),0,219))':cb='if(lt(Y,128),100,128)':cr='if(lt(Y,128),150,128)'" \
  -pix_fmt yuv420p -c:v libtheora -q:v 7 "$out/movie_moon_loop_va.ogv"
