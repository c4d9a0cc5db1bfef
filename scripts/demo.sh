#!/usr/bin/env bash
# Installs what is missing, builds the program and runs its demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target vstudio
exec build/default/vstudio demo "$@"
