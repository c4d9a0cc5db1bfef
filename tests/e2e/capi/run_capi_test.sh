#!/usr/bin/env bash
# Runs the C API test program twice in fresh folders: against a `vstudio
# backend` process on a free loopback port (the studio must start), and
# against a loopback port nobody serves (a notice must come).
# Usage: run_capi_test.sh VSTUDIO CAPI_TEST
set -uo pipefail
vstudio=$1
capi_test=$2

folder=$(mktemp -d "${TMPDIR:-/tmp}/vstudio-capi-XXXXXX")
backend_pid=
cleanup() {
  if [[ -n "$backend_pid" ]]; then
    kill -TERM "$backend_pid" 2>/dev/null
    wait "$backend_pid" 2>/dev/null
  fi
  rm -rf "$folder"
}
trap cleanup EXIT

mkfifo "$folder/backend.out"
"$vstudio" backend --port 0 >"$folder/backend.out" 2>"$folder/backend.err" &
backend_pid=$!
exec 3<"$folder/backend.out"
line=
read -r -t 30 line <&3
if [[ "$line" != "listening on http://127.0.0.1:"* ]]; then
  echo "vstudio backend did not start:" >&2
  cat "$folder/backend.err" >&2
  exit 1
fi
url=${line#listening on }

mkdir "$folder/served" "$folder/unserved"
"$capi_test" "$url" "$folder/served" start || exit 1
# Port 9 (discard) has no listener on a loopback interface.
"$capi_test" http://127.0.0.1:9 "$folder/unserved" notice
