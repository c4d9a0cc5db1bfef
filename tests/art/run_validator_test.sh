#!/usr/bin/env bash
# The generated models through the Khronos glTF validator: installs the npm
# package when it is missing, runs the generator into a fresh folder, then
# validates every model it wrote.
# Usage: run_validator_test.sh VSTUDIO_ART ICON_SOURCES
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/../../scripts/setup.sh"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$1" --icons "$2" --out "$out"
shopt -s nullglob
models=("$out"/models/*.glb)
if [[ ${#models[@]} -eq 0 ]]; then
  echo "the generator wrote no models" >&2
  exit 1
fi
cd "$here"
exec node validate.mjs "${models[@]}"
