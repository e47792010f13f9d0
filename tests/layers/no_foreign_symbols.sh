#!/usr/bin/env bash
# Fails when a library's archive calls into a graphics or window library it
# must not use. Only symbols that no archive given here defines count, so a
# name of our own that happens to start like one of theirs does not.
# usage: no_foreign_symbols.sh <nm> <group>... where a group is
#   --no-gl-x11-fltk a.a b.a ...   (no OpenGL, GLU, GLX, EGL, X11 or FLTK)
#   --no-gl a.a ...                (no OpenGL, GLU, GLX or EGL)
set -euo pipefail
export LC_ALL=C
nm="$1"
shift

# Raw C names of the libraries: gl*/glu* (OpenGL, GLU), glX* (GLX), egl*
# (EGL), X*/_X* (Xlib and its extensions).
gl='^(gl[A-Z]|glu[A-Z]|glX[A-Z]|egl[A-Z])'
x11='^(X[A-Za-z]|_X[A-Za-z])'
# Demangled FLTK names: classes Fl_*, the class Fl and the free functions fl_*.
fltk='(^|[^A-Za-z0-9_])(Fl_[A-Za-z0-9_]*|Fl::|fl_[a-z0-9_]+\()'

archives=()
for a in "$@"; do [[ "$a" == --* ]] || archives+=("$a"); done
defined="$(mktemp)"
trap 'rm -f "$defined"' EXIT
"$nm" --defined-only --format=posix "${archives[@]}" 2>/dev/null | awk 'NF >= 2 && $2 != "U" {print $1}' | sort -u >"$defined"

status=0
check() {  # check <archive> <what> <raw pattern> <demangled pattern or empty>
  local archive="$1" what="$2" raw="$3" demangled="$4" found
  found="$("$nm" --undefined-only --format=posix "$archive" | awk '{print $1}' | sort -u | comm -23 - "$defined" |
    { grep -E "$raw" || true; })"
  if [[ -n "$demangled" ]]; then
    found+="$("$nm" --undefined-only --format=posix "$archive" | awk '{print $1}' | sort -u | comm -23 - "$defined" |
      c++filt | { grep -E "$demangled" || true; })"
  fi
  if [[ -n "$found" ]]; then
    echo "FAIL $(basename "$archive") uses $what:"
    echo "$found" | head -20 | sed 's/^/  /'
    status=1
  else
    echo "ok   $(basename "$archive"): no $what"
  fi
}

group=""
for a in "$@"; do
  case "$a" in
    --no-gl-x11-fltk | --no-gl) group="$a" ;;
    *)
      [[ -r "$a" ]] || { echo "FAIL cannot read $a"; status=1; continue; }
      if [[ "$group" == --no-gl-x11-fltk ]]; then
        check "$a" "OpenGL, GLX, EGL, X11 or FLTK" "$gl|$x11" "$fltk"
      elif [[ "$group" == --no-gl ]]; then
        check "$a" "OpenGL, GLX or EGL" "$gl" ""
      else
        echo "FAIL $a comes before any group"; status=1
      fi
      ;;
  esac
done
exit $status
