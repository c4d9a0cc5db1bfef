#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, sanitizers) and runs them.
#   scripts/fuzz.sh                  every target for 30 seconds
#   scripts/fuzz.sh archive 600      one target (fuzz/archive.cpp) for 10 minutes
#   scripts/fuzz.sh all 600          every target, one after another
# Seeds come from fuzz/corpus/TARGET (never written); what a run finds grows
# build/fuzz/corpus/TARGET, and a crashing input lands in
# build/fuzz/artifacts/TARGET/ (add it to fuzz/corpus/TARGET and to a test).
# Extra words after SECONDS go to libFuzzer (for example -jobs=4). Configuring
# the preset fetches giflib's Debian source into build/fuzz/sources (see
# fuzz/CMakeLists.txt), so the first run needs the package mirrors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh fuzz

target=${1:-all}
seconds=${2:-30}
shift $(( $# > 2 ? 2 : $# ))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

if [[ "$target" == all ]]; then
  targets=()
  for f in fuzz/*.cpp; do n=${f##*/}; targets+=("${n%.cpp}"); done
else
  [[ -f "fuzz/$target.cpp" ]] || { echo "fuzz: no target '$target' (see fuzz/*.cpp)" >&2; exit 2; }
  targets=("$target")
fi

status=0
for t in "${targets[@]}"; do
  work=build/fuzz/corpus/$t
  artifacts=build/fuzz/artifacts/$t
  mkdir -p "$work" "$artifacts"
  echo "== fuzz_$t for ${seconds}s"
  # Leaks are checked at the end of each input; a slow input (10 s) or one
  # that needs 2 GB counts as a failure too.
  if ! build/fuzz/fuzz/fuzz_$t -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
         -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$work" "fuzz/corpus/$t" \
         2> "build/fuzz/$t.log"; then
    status=1
    echo "fuzz_$t failed; see build/fuzz/$t.log and $artifacts/" >&2
  fi
  grep -E "^stat::number_of_executed_units|^Done [0-9]+ runs" "build/fuzz/$t.log" || true
done
exit $status
