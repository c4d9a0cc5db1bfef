#!/usr/bin/env bash
# Checks that every folder includes only what the layering allows:
# app -> runtime -> engine -> platform, the backend simulator beside them on
# the platform; inside engine/, core/ includes no other engine folder and each
# facility only core/ and the facilities it builds on. Tests, benchmarks and
# fuzz targets may include anything. Prints each include that breaks the
# picture and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Top-level folders: what each may include besides itself.
declare -A layer=(
  [app]="runtime engine platform backend"
  [runtime]="engine platform"
  [engine]="platform"
  [platform]=""
  [backend]="platform"
)

# Engine folders: what each may include besides itself (and platform/).
declare -A facility=(
  [core]=""
  [task]="core"
  [tween]="core"
  [bundle]="core"
  [anim]="core snapshot"
  [render]="core ui snapshot"
  [physics]="core render snapshot"
  [ui]="core input snapshot"
  [input]="core ui"
  [gui]="core ui"
  [media]="core ui snapshot"
  [net]="core ui media task"
  [snapshot]="core ui render gui"
  [model]="core render bundle task anim snapshot ui"
  [gfx]="core ui render media gui model"
  [compose]="core task tween bundle anim render physics ui input gui media net snapshot model gfx"
)

allowed() {  # allowed <list> <word>
  [[ " $1 " == *" $2 "* ]]
}

failures=0
report() {
  echo "$1" >&2
  failures=$((failures + 1))
}

for top in "${!layer[@]}"; do
  [[ -d $top ]] || continue
  while IFS=: read -r file line target; do
    to=${target%%/*}
    from=$top
    if [[ $top == engine ]]; then
      from=engine/$(cut -d/ -f2 <<<"$file")
      sub=${from#engine/}
      if [[ -z ${facility[$sub]+set} ]]; then
        report "$file: $from has no row in scripts/check-includes.sh; add what it may include."
        continue
      fi
      if [[ $to == engine ]]; then
        dest=$(cut -d/ -f2 <<<"$target")
        [[ $dest == "$sub" ]] || allowed "${facility[$sub]}" "$dest" ||
          report "$file:$line: $from may not include engine/$dest (it may include: ${facility[$sub]:-no other engine folder})."
        continue
      fi
    fi
    [[ $to == "$top" ]] || [[ -z ${layer[$to]+set} ]] || allowed "${layer[$top]}" "$to" ||
      report "$file:$line: $from may not include $to/ (it may include: ${layer[$top]:-nothing above it})."
  done < <(grep -rnoE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][a-z]+/[^>"]+' "$top" |
           sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]/:/')
done

if ((failures > 0)); then
  echo "check-includes: $failures include(s) break the layering." >&2
  exit 1
fi
echo "check-includes: every folder includes only what the layering allows."
