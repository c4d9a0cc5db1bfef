#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with. Safe to run
# again: when everything is present it installs nothing and touches no lists.
#   scripts/setup.sh         what the build, the tests and the benchmarks need
#   scripts/setup.sh fuzz    that, plus clang and its libFuzzer runtime
set -euo pipefail

packages=(
  g++ cmake make pkg-config ca-certificates
  libcurl4-openssl-dev libsqlite3-dev libzip-dev nlohmann-json3-dev libstb-dev libgif-dev libjpeg-dev
  libsndfile1-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libglm-dev libfmt-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev unzip
  libharfbuzz-dev libfreetype-dev libfontconfig-dev fonts-wqy-microhei
  libespeak-ng-dev espeak-ng-data
  libegl1 libgles2 libegl-mesa0 libgl1-mesa-dri libegl-dev libgles-dev
  libtinygltf-dev librsvg2-dev
  dpkg-dev file curl
  chromium
)
if [[ "${1:-}" == fuzz ]]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# The tests' npm packages at the versions of their lock files: puppeteer-core
# for the preview's browser test, the Khronos glTF validator for the models.
node_packages() {
  local root entry dir package
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup: npm is missing; the preview's browser test and the models' validator need Node.js 18 or later with npm" >&2
    return 1
  fi
  for entry in preview:puppeteer-core art:gltf-validator; do
    dir="$root/tests/${entry%%:*}"
    package="${entry#*:}"
    if [[ ! -d "$dir/node_modules/$package" || "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]]; then
      echo "setup: installing the npm packages in $dir" >&2
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  done
}

if [[ ${#missing[@]} -eq 0 ]]; then
  node_packages
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  run=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run=(sudo)
else
  echo "setup: these packages are missing and there is no root or sudo to install them:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  echo "Install them with: apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
node_packages
