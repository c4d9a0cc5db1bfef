# Sourced by the end-to-end scripts: a `vstudio backend` process on a free
# loopback port. start_backend VSTUDIO FOLDER sets backend_url and
# backend_pid (FOLDER holds its output); stop_backend ends it.
backend_pid=
backend_url=

start_backend() {
  local vstudio=$1 folder=$2 line=
  mkfifo "$folder/backend.out"
  "$vstudio" backend --port 0 >"$folder/backend.out" 2>"$folder/backend.err" &
  backend_pid=$!
  exec 3<"$folder/backend.out"
  read -r -t 30 line <&3
  if [[ "$line" != "listening on http://127.0.0.1:"* ]]; then
    echo "vstudio backend did not start:" >&2
    cat "$folder/backend.err" >&2
    return 1
  fi
  backend_url=${line#listening on }
}

stop_backend() {
  if [[ -n "$backend_pid" ]]; then
    kill -TERM "$backend_pid" 2>/dev/null
    wait "$backend_pid" 2>/dev/null
    backend_pid=
  fi
}
