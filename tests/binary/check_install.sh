#!/usr/bin/env bash
# Installs the build into throwaway folders and checks that the VST 2 library
# and the CLAP file land where hosts look: ~/.vst and ~/.clap for the home
# prefix, <prefix>/lib/vst and <prefix>/lib/clap otherwise, and /usr/lib/vst
# and /usr/lib/clap inside the .deb.
#   check_install.sh BUILD_DIR LIBRARY_FILE_NAME DEB_ARCHITECTURE CLAP_FILE_NAME
set -euo pipefail

build=${1:?build folder}
name=${2:?library file name}
deb_arch=${3:?Debian architecture}
clap=${4:?CLAP file name}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Exactly the two files, the VST 2 library and the CLAP file, in the expected folders.
expect_only() {
  local root=$1 vst=$2 clapdir=$3 found want
  found=$(cd "$root" && find . -type f | sort)
  want=$(printf '%s\n' "./$vst/$name" "./$clapdir/$clap" | sort)
  [ "$found" = "$want" ] || fail "expected only $vst/$name and $clapdir/$clap under $root, found:"$'\n'"$found"
}

cmake --install "$build" --prefix "$work/usr" >/dev/null
expect_only "$work/usr" lib/vst lib/clap

mkdir -p "$work/home"
HOME="$work/home" cmake --install "$build" --prefix "$work/home" >/dev/null
expect_only "$work/home" .vst .clap

# The plain command (no --prefix) goes to the configured prefix; DESTDIR keeps it in the throwaway folder.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
DESTDIR="$work/plain" cmake --install "$build" >/dev/null
if [ "$prefix" = "$HOME" ]; then
  expect_only "$work/plain" "${prefix#/}/.vst" "${prefix#/}/.clap"
else
  expect_only "$work/plain" "${prefix#/}/lib/vst" "${prefix#/}/lib/clap"
fi

cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$work/deb" -maxdepth 1 -name '*.deb')
[ -n "$deb" ] || fail "cpack made no .deb"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$deb_arch" ] || fail "the .deb is not for $deb_arch"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libx11-6 libxext6 libxinerama1 libxpm4 libxmu6; do
  [[ ", $depends," == *", $package,"* ]] || fail "the .deb does not depend on $package: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in xfonts-75dpi xfonts-100dpi; do
  [[ ", $recommends," == *", $package,"* ]] || fail "the .deb does not recommend $package: $recommends"
done
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
wanted=$(printf '%s\n' "./usr/lib/vst/$name" "./usr/lib/clap/$clap" | sort)
[ "$contents" = "$wanted" ] || fail "the .deb should hold only"$'\n'"$wanted"$'\n'"it holds:"$'\n'"$contents"
echo "installed: ~/.vst/$name and ~/.clap/$clap, <prefix>/lib/vst and <prefix>/lib/clap; $(basename "$deb"): /usr/lib/vst/$name, /usr/lib/clap/$clap"
