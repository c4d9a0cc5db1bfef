#!/usr/bin/env bash
# The preview's browser test: installs Chromium and the npm packages when they
# are missing (a fresh machine has neither), then drives the page.
# Usage: run_preview_test.sh VSTUDIO OUTPUT_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/../../scripts/setup.sh"
export VSTUDIO_EXE="$1" PREVIEW_OUT="$2"
cd "$here"
exec node --test --test-reporter=spec preview.test.mjs
