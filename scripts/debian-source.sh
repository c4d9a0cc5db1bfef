#!/usr/bin/env bash
# Fetches and unpacks the Debian source of an installed library, at the
# version installed, with Debian's patches applied, so a build can compile it
# with flags of its own (the fuzz build instruments the decoders it tests).
#   scripts/debian-source.sh BINARY_PACKAGE FOLDER
# prints the unpacked source folder, FOLDER/SOURCE-VERSION (the version without
# its epoch, whose colon make and compilers' path lists do not take). When the
# mirrors no longer hold the installed revision (a security update replaced
# it), the newest revision of the same upstream version is taken: same
# interface, later fixes. Runs apt-get with
# lists of its own under FOLDER, made from the machine's sources as deb-src,
# so the machine's apt setup is left as it is. Nothing is fetched when the
# folder is already there.
set -euo pipefail

package=${1:?usage: debian-source.sh BINARY_PACKAGE FOLDER}
folder=${2:?usage: debian-source.sh BINARY_PACKAGE FOLDER}

read -r source version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$package" 2>/dev/null) || {
  echo "debian-source: $package is not installed" >&2
  exit 1
}
target="$folder/$source-${version#*:}"
if [[ -f "$target/.unpacked" ]]; then
  echo "$target"
  exit 0
fi

mkdir -p "$folder"
apt="$folder/.apt"
rm -rf "$apt" "$target"
mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/work"
for f in /etc/apt/sources.list.d/*.sources; do
  [[ -f "$f" ]] && sed 's/^Types:.*$/Types: deb-src/' "$f" > "$apt/sources.list.d/${f##*/}"
done
if [[ -f /etc/apt/sources.list ]]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list > "$apt/sources.list.d/main.list"
fi
options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
         -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root" -qq)
apt-get "${options[@]}" update >&2
upstream=${version%-*}
versions=$(apt-cache "${options[@]}" showsrc "$source" 2>/dev/null | sed -n 's/^Version: //p')
# The installed revision if listed, else the others of its upstream version,
# newest first (a mirror may list one its pool does not hold yet).
candidates=$(grep -Fx -e "$version" <<<"$versions" || grep -F -e "$upstream-" <<<"$versions" | sort -Vru || true)
fetched=
for candidate in $candidates; do
  if (cd "$apt/work" && apt-get "${options[@]}" source "$source=$candidate" >&2); then
    fetched=$candidate
    break
  fi
  rm -rf "${apt:?}/work" && mkdir -p "$apt/work"
done
[[ -n "$fetched" ]] || { echo "debian-source: no source of $source $upstream could be fetched" >&2; exit 1; }
[[ "$fetched" == "$version" ]] || echo "debian-source: $source $version is gone from the mirrors; took $fetched" >&2
unpacked=$(find "$apt/work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[[ -n "$unpacked" ]] || { echo "debian-source: apt-get source $source=$version unpacked nothing" >&2; exit 1; }
mv "$unpacked" "$target"
touch "$target/.unpacked"
rm -rf "$apt"
echo "$target"
