#!/usr/bin/env bash
# Runs the C API test program twice in fresh folders: against a `vstudio
# backend` process on a free loopback port (the studio must start), and
# against a loopback port nobody serves (a notice must come).
# Usage: run_capi_test.sh VSTUDIO CAPI_TEST
set -uo pipefail
vstudio=$1
capi_test=$2

folder=$(mktemp -d "${TMPDIR:-/tmp}/vstudio-capi-XXXXXX")
# shellcheck source=../backend.sh
source "$(dirname "$0")/../backend.sh"
cleanup() {
  stop_backend
  rm -rf "$folder"
}
trap cleanup EXIT

start_backend "$vstudio" "$folder" || exit 1
url=$backend_url

mkdir "$folder/served" "$folder/unserved"
"$capi_test" "$url" "$folder/served" start "$folder/served.session" || exit 1
# The recorded run replays to the same host calls with the backend out of the picture.
"$vstudio" replay "$folder/served.session" >"$folder/replay.out" 2>"$folder/replay.err" \
  || { cat "$folder/replay.out" "$folder/replay.err"; exit 1; }
# Port 9 (discard) has no listener on a loopback interface.
"$capi_test" http://127.0.0.1:9 "$folder/unserved" notice
