#!/usr/bin/env bash
# Installs the build into throwaway folders and checks that the VST 2 library,
# the VST 3 bundle, the CLAP file and the LV2 bundle land where hosts look:
# ~/.vst, ~/.vst3, ~/.clap and ~/.lv2 for the home prefix, <prefix>/lib/vst,
# <prefix>/lib/vst3, <prefix>/lib/clap and <prefix>/LV2_DIR (lib/lv2;
# lib/i386-linux-gnu/lv2 for i386) otherwise, and nothing else (check_deb.sh
# checks the .deb).
#   check_install.sh BUILD_DIR LIBRARY_FILE_NAME CLAP_FILE_NAME LV2_DIR VST3_FILE
# VST3_FILE is the library's path inside the VST 3 folder
# (velvetquench.vst3/Contents/x86_64-linux/velvetquench.so).
set -euo pipefail

build=${1:?build folder}
name=${2:?library file name}
clap=${3:?CLAP file name}
lv2_dir=${4:?LV2 folder under the prefix}
vst3=${5:?VST 3 library path inside the VST 3 folder}
bundle_files=(manifest.ttl velvetquench.ttl gentle.ttl standard.ttl thorough.ttl velvetquench_dsp.so velvetquench_ui.so)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The bundle's files under a folder, one a line.
bundle_paths() {
  local file
  for file in "${bundle_files[@]}"; do echo "$1/velvetquench.lv2/$file"; done
}

# Exactly the VST 2 library, the VST 3 bundle, the CLAP file and the LV2 bundle, in the expected folders.
expect_only() {
  local root=$1 vst=$2 clapdir=$3 lv2=$4 vst3dir=$5 found want
  found=$(cd "$root" && find . -type f | sort)
  want=$( (printf '%s\n' "./$vst/$name" "./$clapdir/$clap" "./$vst3dir/$vst3"; bundle_paths "./$lv2") | sort)
  [ "$found" = "$want" ] || fail "expected under $root:"$'\n'"$want"$'\n'"found:"$'\n'"$found"
}

cmake --install "$build" --prefix "$work/usr" >/dev/null
expect_only "$work/usr" lib/vst lib/clap "$lv2_dir" lib/vst3

mkdir -p "$work/home"
HOME="$work/home" cmake --install "$build" --prefix "$work/home" >/dev/null
expect_only "$work/home" .vst .clap .lv2 .vst3

# The plain command (no --prefix) goes to the configured prefix; DESTDIR keeps it in the throwaway folder.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
DESTDIR="$work/plain" cmake --install "$build" >/dev/null
if [ "$prefix" = "$HOME" ]; then
  expect_only "$work/plain" "${prefix#/}/.vst" "${prefix#/}/.clap" "${prefix#/}/.lv2" "${prefix#/}/.vst3"
else
  expect_only "$work/plain" "${prefix#/}/lib/vst" "${prefix#/}/lib/clap" "${prefix#/}/$lv2_dir" "${prefix#/}/lib/vst3"
fi

echo "installed: ~/.vst/$name, ~/.vst3/$vst3, ~/.clap/$clap and ~/.lv2/velvetquench.lv2, <prefix>/lib/vst, <prefix>/lib/vst3, <prefix>/lib/clap and <prefix>/$lv2_dir"
