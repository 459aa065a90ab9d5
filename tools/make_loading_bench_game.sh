#!/usr/bin/env bash
# Writes a game for the loading benchmark: SCENES scenes (default 200) whose
# scripts hold LINES lines in all (default 50000), and beside it a Lua file
# of about the same size with the same kinds of statements, for luac -p.
# Usage: tools/make_loading_bench_game.sh OUTDIR [SCENES] [LINES]
set -euo pipefail
out=${1:?output folder}
scenes=${2:-200}
lines=${3:-50000}
per_scene=$((lines / scenes))
blocks=$(( (per_scene - 4 + 11) / 12 ))
rm -rf "$out"
mkdir -p "$out/data/_interface/_scripts"
printf 'BuildScreenW=1024\nBuildScreenH=768\n' > "$out/data/game.cfg"
printf '; common\n' > "$out/data/_interface/_scripts/common_all.script"
printf '; common post\n' > "$out/data/_interface/_scripts/common_all_post.script"
printf 'O root\n' > "$out/data/_interface/_game.scene"
: > "$out/data/scenes.cfg"
: > "$out/scripts.lua"

script_block() {  # scene, block number
  cat <<SCRIPT
fun f${2} %a %b {
 set %s 0
 for %i 1 %a {
  if %i > %b {
   add %s %i
  } else {
   sub %s 1
  }
 }
 set_str #t_${2} "scene $1 block $2 " %s
 return %s
}
SCRIPT
}

lua_block() {
  cat <<LUA
function f${2}_$1(a, b)
 local s = 0
 for i = 1, a do
  if i > b then
   s = s + i
  else
   s = s - 1
  end
 end
 t_${2}_$1 = "scene $1 block $2 " .. s
 return s
end
LUA
}

for ((n = 1; n <= scenes; n++)); do
  dir="data/ch$(( (n - 1) / 20 + 1 ))/s$n"
  mkdir -p "$out/$dir"
  printf 'O root\n' > "$out/$dir/_s$n.scene"
  echo "$dir" >> "$out/data/scenes.cfg"
  {
    printf '; scene %d\n' "$n"
    for ((b = 1; b <= blocks; b++)); do script_block "$n" "$b"; done
    printf 'init {\n f1 10 5\n}\n'
  } > "$out/$dir/_s$n.script"
  for ((b = 1; b <= blocks; b++)); do lua_block "$n" "$b"; done >> "$out/scripts.lua"
done
