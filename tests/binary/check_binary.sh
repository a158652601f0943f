#!/usr/bin/env bash
# Checks of the shipped library as a host sees it, one aspect per call:
#   check_binary.sh exports|clap_exports|vst3_exports|dependencies|rpath|textrel|elfclass LIBRARY [ARCH]
# ARCH (x86_64 or i386) is needed by elfclass only. Prints what is wrong and
# exits 1 when the library fails the check.
set -euo pipefail

check=${1:?check name}
lib=${2:?library path}
arch=${3:-}

fail() {
  echo "FAIL ($check): $*" >&2
  exit 1
}

[ -f "$lib" ] || fail "$lib does not exist"

# Libraries the plug-in may link to itself: the C and C++ runtime and the X libraries it uses.
direct_allowed='^(libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|ld-linux[-a-z0-9_]*\.so\.[0-9]+|libX11\.so\.6|libXext\.so\.6|libXinerama\.so\.1|libXpm\.so\.4|libXmu\.so\.6)$'
# What those pull in when loaded, plus the kernel's virtual library.
indirect_allowed='^(libxcb\.so\.1|libXau\.so\.6|libXdmcp\.so\.6|libXt\.so\.6|libSM\.so\.6|libICE\.so\.6|libuuid\.so\.1|libbsd\.so\.0|libmd\.so\.0|linux-vdso\.so\.1|linux-gate\.so\.1)$'

check_exports() {
  local table names
  table=$(nm -D --defined-only "$lib")
  names=$(awk '{print $NF}' <<<"$table" | LC_ALL=C sort)
  if [ "$names" != $'VSTPluginMain\nmain' ]; then
    fail "exported symbols must be exactly main and VSTPluginMain, found:"$'\n'"$table"
  fi
  # Both names are one function: a host may use either.
  local addresses
  addresses=$(awk '{print $1}' <<<"$table" | sort -u | wc -l)
  [ "$addresses" -eq 1 ] || fail "main and VSTPluginMain lie at different addresses:"$'\n'"$table"
  awk '$2 != "T" {bad=1} END {exit bad}' <<<"$table" || fail "an entry is not a plain text symbol:"$'\n'"$table"
  echo "exports: $(tr '\n' ' ' <<<"$names")"
}

# A VST 3 library exports its three entry functions and nothing else.
check_vst3_exports() {
  local table names
  table=$(nm -D --defined-only "$lib")
  names=$(awk '{print $NF}' <<<"$table" | LC_ALL=C sort)
  [ "$names" = $'GetPluginFactory\nModuleEntry\nModuleExit' ] ||
    fail "exported symbols must be exactly GetPluginFactory, ModuleEntry and ModuleExit, found:"$'\n'"$table"
  awk '$2 != "T" {bad=1} END {exit bad}' <<<"$table" || fail "an entry is not a plain text symbol:"$'\n'"$table"
  echo "exports: $(tr '\n' ' ' <<<"$names")"
}

# A CLAP file exports its entry, a data symbol, and nothing else.
check_clap_exports() {
  local table names
  table=$(nm -D --defined-only "$lib")
  names=$(awk '{print $NF}' <<<"$table")
  [ "$names" = clap_entry ] || fail "exported symbols must be exactly clap_entry, found:"$'\n'"$table"
  awk '$2 != "R" && $2 != "D" {bad=1} END {exit bad}' <<<"$table" || fail "clap_entry is not a data symbol:"$'\n'"$table"
  echo "exports: $names"
}

check_dependencies() {
  local needed n report loaded
  needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  for n in $needed; do
    grep -Eq "$direct_allowed" <<<"$n" || fail "links to $n, which is neither the C/C++ runtime nor an X library"
  done
  # ldd -r resolves every symbol the way the dynamic loader would, without running the library.
  report=$(ldd -r "$lib" 2>&1) || fail "ldd -r failed:"$'\n'"$report"
  if grep -Eq 'undefined symbol|not found|version .* not found' <<<"$report"; then
    fail "unresolved symbols or libraries:"$'\n'"$report"
  fi
  loaded=$(awk '{print $1}' <<<"$report")
  for n in $loaded; do
    n=${n##*/}
    grep -Eq "$direct_allowed|$indirect_allowed" <<<"$n" || fail "loads $n, which no allowed library explains:"$'\n'"$report"
  done
  echo "needed: $(tr '\n' ' ' <<<"$needed")"
}

check_rpath() {
  local dyn
  dyn=$(readelf -d "$lib")
  if grep -Eq '\((RPATH|RUNPATH)\)' <<<"$dyn"; then
    fail "carries a library search path:"$'\n'"$(grep -E '\((RPATH|RUNPATH)\)' <<<"$dyn")"
  fi
  echo "no RPATH or RUNPATH"
}

check_textrel() {
  local dyn
  dyn=$(readelf -d "$lib")
  if grep -q 'TEXTREL' <<<"$dyn"; then
    fail "has text relocations (code built without -fPIC?):"$'\n'"$(grep TEXTREL <<<"$dyn")"
  fi
  echo "no TEXTREL"
}

check_elfclass() {
  local header class machine want_class want_machine
  case "$arch" in
    x86_64) want_class=ELF64 want_machine='Advanced Micro Devices X86-64' ;;
    i386) want_class=ELF32 want_machine='Intel 80386' ;;
    *) fail "unknown architecture '$arch'" ;;
  esac
  header=$(readelf -h "$lib")
  class=$(sed -n 's/^ *Class: *//p' <<<"$header")
  machine=$(sed -n 's/^ *Machine: *//p' <<<"$header")
  [ "$class" = "$want_class" ] && [ "$machine" = "$want_machine" ] ||
    fail "expected $want_class $want_machine for $arch, found $class $machine"
  echo "$class $machine"
}

case "$check" in
  exports) check_exports ;;
  clap_exports) check_clap_exports ;;
  vst3_exports) check_vst3_exports ;;
  dependencies) check_dependencies ;;
  rpath) check_rpath ;;
  textrel) check_textrel ;;
  elfclass) check_elfclass ;;
  *) fail "unknown check" ;;
esac
