#!/usr/bin/env bash
# Makes the demo's sounds with sox: the sea ambience, the title and shore
# music, the click and pick-up effects and the keeper's voice line. Tones,
# noise and envelopes only; mono Ogg Vorbis at a low quality keeps each file
# a few KiB.
set -euo pipefail
cd "$(dirname "$0")/.."
out=demo/data/_interface/_sounds
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ogg() { sox "$1" -r 22050 -c 1 -C 0 "$2"; }

# Sea: brown noise swelling like waves, 6 s, loops seamlessly (fades meet).
sox -n -r 22050 -c 1 "$tmp/sea.wav" synth 6 brownnoise synth 6 sine amod 0.33 40 \
  lowpass 900 fade q 0.5 6 0.5 gain -n -6
ogg "$tmp/sea.wav" "$out/amb_sea.ogg"

# Title music: a slow arpeggio in A minor, 8 s.
notes_title=(A3 C4 E4 A4 G3 B3 D4 G4)
parts=()
for i in "${!notes_title[@]}"; do
  sox -n -r 22050 -c 1 "$tmp/t$i.wav" synth 1 pluck "${notes_title[$i]}" fade q 0.01 1 0.3 gain -n -8
  parts+=("$tmp/t$i.wav")
done
sox "${parts[@]}" "$tmp/title.wav"
ogg "$tmp/title.wav" "$out/m_title.ogg"

# Shore music: a brighter tune in C major over a drone, 8 s.
notes_shore=(C4 E4 G4 E4 F4 A4 G4 E4)
parts=()
for i in "${!notes_shore[@]}"; do
  sox -n -r 22050 -c 1 "$tmp/s$i.wav" synth 1 triangle "${notes_shore[$i]}" fade q 0.02 1 0.2 gain -n -10
  parts+=("$tmp/s$i.wav")
done
sox "${parts[@]}" "$tmp/melody.wav"
sox -n -r 22050 -c 1 "$tmp/drone.wav" synth 8 sine C3 gain -n -18
sox -m "$tmp/melody.wav" "$tmp/drone.wav" "$tmp/shore.wav"
ogg "$tmp/shore.wav" "$out/m_shore.ogg"

# Click: a short wooden tick.
sox -n -r 22050 -c 1 "$tmp/click.wav" synth 0.06 square 1800 fade q 0 0.06 0.05 gain -n -6
ogg "$tmp/click.wav" "$out/click.ogg"

# Pick-up: a rising chirp.
sox -n -r 22050 -c 1 "$tmp/pickup.wav" synth 0.25 sine 600-1500 fade q 0.01 0.25 0.1 gain -n -4
ogg "$tmp/pickup.wav" "$out/pickup.ogg"

# The keeper's line: a low hum that rises and falls like speech, 1.2 s.
sox -n -r 22050 -c 1 "$tmp/voice.wav" synth 1.2 sawtooth 110-160 synth 1.2 sine amod 6 60 \
  lowpass 1200 fade q 0.05 1.2 0.2 gain -n -6
ogg "$tmp/voice.wav" "$out/vo_keeper.ogg"

ls -l "$out"
