#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix elsewhere (so
# nothing can lean on the build or source tree), builds host.c against the
# installed files with pkg-config and with the CMake package, runs both
# against the installed `vstudio backend`, and plays `vstudio demo` from the
# prefix in a folder of its own, and the cave sample from its installed scene.
# Usage: run_install_test.sh CMAKE BUILD_DIR CC [EXTRA_C_FLAGS]
set -uo pipefail
cmake=$1
build=$2
cc=$3
extra=${4:-}
here=$(cd "$(dirname "$0")" && pwd)

root=$(mktemp -d "${TMPDIR:-/tmp}/vstudio-install-XXXXXX")
# shellcheck source=../backend.sh
source "$here/../backend.sh"
cleanup() {
  stop_backend
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$root/staged" >"$root/install.log" 2>&1 || { cat "$root/install.log" >&2; fail "cmake --install"; }
mv "$root/staged" "$root/prefix"
prefix=$root/prefix
for f in bin/vstudio lib/vstudio/plugins/video.so lib/vstudio/plugins/speech.so include/vstudio/vstudio.h lib/pkgconfig/vstudio.pc lib/cmake/vstudio/vstudioConfig.cmake \
         share/vstudio/assets/scenes/Loading.json share/vstudio/assets/scenes/Cave.json share/vstudio/assets/demo/script.json \
         share/vstudio/assets/backend/rooms.json share/vstudio/assets/loading/spinner.gif \
         share/vstudio/assets/preview/index.html share/vstudio/assets/preview/preview.js \
         share/vstudio/assets/art/models/presenter.glb share/vstudio/assets/art/icons/like.png; do
  [[ -e "$prefix/$f" ]] || fail "$f is not installed"
done
soname=$(objdump -p "$prefix"/lib/libvstudio.so | awk '/SONAME/ {print $2}')
[[ "$soname" =~ ^libvstudio\.so\.[0-9]+$ ]] || fail "the library's soname is '$soname'"
[[ -e "$prefix/lib/$soname" ]] || fail "lib/$soname is not installed"
# Only the C API is visible to a host.
others=$(nm -D --defined-only "$prefix/lib/libvstudio.so" | awk '$2 ~ /^[TDBRW]$/ && $3 !~ /^vstudio_/' | head -3)
[[ -z "$others" ]] || fail "the library exports more than the C API: $others"

# A host built with pkg-config.
mkdir "$root/pc"
flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs vstudio) || fail "pkg-config vstudio"
libdir=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --variable=libdir vstudio)
# shellcheck disable=SC2086
"$cc" $extra -o "$root/pc/host" "$here/host.c" $flags -Wl,-rpath,"$libdir" || fail "the pkg-config host does not build"

# A host built with the CMake package.
mkdir "$root/cm" "$root/cm/build"
cp "$here/host.c" "$root/cm/"
cat >"$root/cm/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(host C)
find_package(vstudio 0.1 REQUIRED)
add_executable(host host.c)
target_link_libraries(host PRIVATE vstudio::vstudio)
CMAKE
"$cmake" -S "$root/cm" -B "$root/cm/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$extra" >"$root/cm.log" 2>&1 || { cat "$root/cm.log" >&2; fail "the CMake host does not configure"; }
"$cmake" --build "$root/cm/build" >>"$root/cm.log" 2>&1 || { cat "$root/cm.log" >&2; fail "the CMake host does not build"; }

# The installed backend simulator serves the installed demo room.
mkdir "$root/run"
cd "$root/run" || fail "no run folder"
start_backend "$prefix/bin/vstudio" "$root" || fail "vstudio backend did not start"
url=$backend_url

version=$("$prefix/bin/vstudio" --version) || fail "vstudio --version"
for host in "$root/pc/host" "$root/cm/build/host"; do
  mkdir "$root/run/$(basename "$(dirname "$host")")"
  "$host" "$url" "$root/run/$(basename "$(dirname "$host")")" >"$root/host.out" 2>"$root/host.err" ||
    { cat "$root/host.out" "$root/host.err" >&2; fail "$host against the simulator"; }
  [[ "$(head -1 "$root/host.out")" == "version ${version#vstudio }" ]] ||
    fail "$host says '$(head -1 "$root/host.out")', vstudio --version '$version'"
done

# The demo from the prefix: its program files are the installed ones.
"$prefix/bin/vstudio" demo >"$root/demo.out" 2>"$root/demo.err" || { cat "$root/demo.out" "$root/demo.err" >&2; fail "vstudio demo"; }
grep -q -- "program files $prefix/share/vstudio/assets\$" "$root/demo.out" ||
  { cat "$root/demo.out" >&2; fail "the demo did not use the installed program files"; }
# Its videos and its narration come through the installed plugins.
grep -q "UnityAppNewParagraph *播放完成" "$root/demo.out" ||
  { cat "$root/demo.out" "$root/demo.err" >&2; fail "the demo's narration was not spoken"; }
"$prefix/bin/vstudio" sample cave --seed 3 --rows 6 --cols 9 >"$root/sample.out" 2>"$root/sample.err" ||
  { cat "$root/sample.out" "$root/sample.err" >&2; fail "vstudio sample cave"; }
grep -q "^size 6 x 9, seed 3, passes 7, " "$root/sample.out" || { cat "$root/sample.out" >&2; fail "the sample printed no map"; }
echo "installed, two hosts, the demo and the cave sample ran from $prefix"
