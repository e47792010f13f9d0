#!/usr/bin/env bash
# Fails when a library of src/ includes a header of a library it must not
# use: each may include only the libraries listed for it here, as the table
# in ARCHITECTURE.md gives them.
# usage: include_direction.sh <source root>
set -euo pipefail
src="$1/src"
declare -A allowed=(
  [base]="base"
  [geometry]="base geometry"
  [model]="base geometry model"
  [view2d]="base geometry view2d"
  [mesh]="base geometry model mesh"
  [io]="base geometry model view2d mesh io"
  [figure]="base geometry model mesh io figure"
  [render]="base geometry model view2d mesh render"
  [app]="base geometry model view2d mesh io figure render app"
  [cli]="base geometry model view2d mesh io figure render cli"
)
status=0
for dir in "$src"/*/; do
  lib="$(basename "$dir")"
  if [[ ! -v "allowed[$lib]" ]]; then
    echo "FAIL src/$lib is not in the table of libraries"
    status=1
    continue
  fi
  bad=""
  while IFS= read -r line; do
    used="${line#*#include \"}"
    used="${used%%/*}"
    [[ " ${allowed[$lib]} " == *" $used "* ]] || bad+="  ${line#"$src"/}"$'\n'
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[A-Za-z0-9_]+/' "$dir" || true)
  if [[ -n "$bad" ]]; then
    echo "FAIL src/$lib includes what lies above it:"
    printf '%s' "$bad"
    status=1
  else
    echo "ok   src/$lib"
  fi
done
# The Python module calls the libraries with values, never the command line.
python="$1/python"
bad="$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"(cli|app)/' "$python" || true)"
if [[ -n "$bad" ]]; then
  echo "FAIL python includes the command line or the window:"
  printf '  %s\n' "${bad//$python\//}"
  status=1
else
  echo "ok   python"
fi
exit $status
