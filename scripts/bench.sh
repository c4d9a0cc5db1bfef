#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its ratio against the peer it
# measures in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
for b in build/default/bench/bench_*; do
  echo "== ${b##*/}"
  "$b" "$@"
done
