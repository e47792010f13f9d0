#!/usr/bin/env bash
# Fails when the window's code sees an OpenGL, GLX or EGL header: neither a
# file of src/app nor any header of ours that it includes, directly or
# through other headers, may include one (render/gl.h is where they live).
# usage: app_sees_no_gl.sh <source root>
set -euo pipefail
src="$1/src"
gl='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](GL/|EGL/|GLES|KHR/|FL/gl|FL/Fl_Gl_Window|render/gl\.h)'
ours='^[[:space:]]*#[[:space:]]*include[[:space:]]+"([A-Za-z0-9_]+/[A-Za-z0-9_./]+)"'

declare -A seen=()
queue=()
for f in "$src"/app/*; do queue+=("${f#"$src"/}"); done
status=0
while ((${#queue[@]} > 0)); do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  [[ -v "seen[$file]" ]] && continue
  seen[$file]=1
  [[ -f "$src/$file" ]] || continue
  if hit="$(grep -nE "$gl" "$src/$file")"; then
    echo "FAIL src/$file, seen by the window's code, includes a GL header:"
    echo "$hit" | sed 's/^/  /'
    status=1
  fi
  while IFS= read -r inc; do queue+=("$inc"); done < <(sed -nE "s|$ours|\1|p" "$src/$file")
done
((status == 0)) && echo "ok   ${#seen[@]} files of or seen by src/app include no GL, GLX or EGL header"
exit $status
