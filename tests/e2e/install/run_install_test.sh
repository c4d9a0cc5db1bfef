#!/usr/bin/env bash
# Installs the build into a temporary prefix (named with a "./" and a trailing
# slash, which the installed paths must not keep), checks what it holds, moves
# the prefix elsewhere (so nothing can lean on the build or source tree),
# builds the installed example host with pkg-config and with the CMake
# package, runs both (each serves the demo room in its own process and must
# reach UnityAndroidStart; one in a folder named with a quote and a
# backslash), starts the installed `vstudio backend`, and plays
# `vstudio demo` from the prefix in a folder of its own, and the cave sample
# from its installed scene.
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

"$cmake" --install "$build" --prefix "$root/./staged/" >"$root/install.log" 2>&1 || { cat "$root/install.log" >&2; fail "cmake --install"; }
staged=$(cd "$root/staged" && pwd -P)

# pkg-config's paths are plain: no "//", "/./", "..", or trailing slash, however the prefix was named.
clean_path() {
  [[ "$1" == /* && "$1" != *//* && "$1" != */./* && "$1" != *..* && "$1" != */ ]]
}
for path in "$root/staged/lib/pkgconfig" "$root/staged/lib/pkgconfig/"; do
  for variable in libdir includedir; do
    value=$(PKG_CONFIG_PATH=$path pkg-config --variable=$variable vstudio) || fail "pkg-config --variable=$variable"
    clean_path "$value" || fail "pkg-config --variable=$variable gives '$value'"
  done
  libdir=$(PKG_CONFIG_PATH=$path pkg-config --variable=libdir vstudio)
  [[ "$(cd "$libdir" && pwd -P)" == "$staged/lib" ]] || fail "pkg-config's libdir '$libdir' is not the installed lib"
done

mv "$root/staged" "$root/prefix"
prefix=$root/prefix
for f in bin/vstudio lib/vstudio/plugins/video.so lib/vstudio/plugins/speech.so include/vstudio/vstudio.h lib/pkgconfig/vstudio.pc lib/cmake/vstudio/vstudioConfig.cmake \
         share/vstudio/assets/scenes/Loading.json share/vstudio/assets/scenes/Cave.json share/vstudio/assets/demo/script.json \
         share/vstudio/assets/backend/rooms.json share/vstudio/assets/loading/spinner.gif \
         share/vstudio/assets/preview/index.html share/vstudio/assets/preview/preview.js \
         share/vstudio/assets/art/models/presenter.glb share/vstudio/assets/art/icons/like.png \
         share/doc/vstudio/examples/host.c share/doc/vstudio/examples/CMakeLists.txt; do
  [[ -e "$prefix/$f" ]] || fail "$f is not installed"
done
cmp -s "$prefix/share/doc/vstudio/examples/host.c" "$here/../../../examples/host.c" ||
  fail "the installed example host is not the repository's examples/host.c"
soname=$(objdump -p "$prefix"/lib/libvstudio.so | awk '/SONAME/ {print $2}')
[[ "$soname" =~ ^libvstudio\.so\.[0-9]+$ ]] || fail "the library's soname is '$soname'"
[[ -e "$prefix/lib/$soname" ]] || fail "lib/$soname is not installed"
# Only the C API is visible to a host.
others=$(nm -D --defined-only "$prefix/lib/libvstudio.so" | awk '$2 ~ /^[TDBRW]$/ && $3 !~ /^vstudio_/' | head -3)
[[ -z "$others" ]] || fail "the library exports more than the C API: $others"
# A release build installs stripped binaries, a Debug build keeps their debug info.
binaries=(bin/vstudio lib/libvstudio.so lib/vstudio/plugins/video.so lib/vstudio/plugins/speech.so)
if grep -q '^VSTUDIO_INSTALL_STRIP:BOOL=ON$' "$build/CMakeCache.txt"; then
  for f in "${binaries[@]}"; do
    sections=$(readelf -S -W "$prefix/$f") || fail "readelf $f"
    [[ "$sections" != *" .symtab "* && "$sections" != *" .debug_info "* ]] || fail "$f is not stripped"
  done
else
  readelf -S -W "$prefix/bin/vstudio" | grep -q " .debug_info " || fail "a build without stripping installs no debug info"
fi

# The installed example host built with pkg-config; the moved prefix is found with --define-prefix.
mkdir "$root/pc"
pc() { PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --define-prefix "$@"; }
flags=$(pc --cflags --libs vstudio) || fail "pkg-config vstudio"
libdir=$(pc --variable=libdir vstudio)
clean_path "$libdir" && [[ "$libdir" == "$prefix/lib" ]] || fail "pkg-config --define-prefix gives libdir '$libdir'"
# shellcheck disable=SC2086
"$cc" $extra -o "$root/pc/host" "$prefix/share/doc/vstudio/examples/host.c" $flags -Wl,-rpath,"$libdir" ||
  fail "the pkg-config host does not build"

# The installed example host built with the CMake package, by its own CMakeLists.txt.
cp -r "$prefix/share/doc/vstudio/examples" "$root/cm"
mkdir "$root/cm/build"
"$cmake" -S "$root/cm" -B "$root/cm/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$extra" >"$root/cm.log" 2>&1 || { cat "$root/cm.log" >&2; fail "the CMake host does not configure"; }
"$cmake" --build "$root/cm/build" >>"$root/cm.log" 2>&1 || { cat "$root/cm.log" >&2; fail "the CMake host does not build"; }

# Each host serves the installed demo room from the library's own simulator.
mkdir "$root/run"
cd "$root/run" || fail "no run folder"
version=$("$prefix/bin/vstudio" --version) || fail "vstudio --version"
# The second runs in a folder whose name JSON must escape.
for host in "$root/pc/host" "$root/cm/build/host"; do
  folder=$root/run/$(basename "$(dirname "$host")")
  [[ "$host" == "$root/cm/build/host" ]] && folder+=' "quoted" \ folder'
  mkdir "$folder"
  "$host" "$folder" >"$root/host.out" 2>"$root/host.err" ||
    { cat "$root/host.out" "$root/host.err" >&2; fail "$host"; }
  [[ "$(head -1 "$root/host.out")" == "version ${version#vstudio }" ]] ||
    fail "$host says '$(head -1 "$root/host.out")', vstudio --version '$version'"
  grep -q "^host call UnityAndroidStart" "$root/host.out" || { cat "$root/host.out" >&2; fail "$host did not start the studio"; }
done

# The installed backend simulator as a process of its own.
start_backend "$prefix/bin/vstudio" "$root" || fail "vstudio backend did not start"
stop_backend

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
