#!/usr/bin/env bash
# Starts `vstudio backend` on a free loopback port, runs the C API test program
# against it in a fresh folder, then stops the backend.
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
if [[ "$line" == "listening on http://127.0.0.1:"* ]]; then
  url=${line#listening on }
  expect=start
elif grep -q "not available yet" "$folder/backend.err"; then
  # Until the studio routes exist, the loading scene meets a backend that is
  # not there, which must end in a notice just the same.
  echo "vstudio backend is not available yet; running against a closed loopback port" >&2
  backend_pid=
  url=http://127.0.0.1:9
  expect=notice
else
  echo "vstudio backend did not start:" >&2
  cat "$folder/backend.err" >&2
  exit 1
fi

mkdir "$folder/run"
"$capi_test" "$url" "$folder/run" "$expect"
