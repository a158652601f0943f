#!/usr/bin/env bash
# The .deb as a distribution's packager and a user's machine meet it. Each
# check makes the package afresh with CPack from BUILD_DIR (a second or so).
#   check_deb.sh lintian BUILD_DIR
#       lintian finds no error (its warnings and notes are printed)
#   check_deb.sh package BUILD_DIR PACKAGE DEB_ARCHITECTURE VERSION VQHOST LIBRARY_FILE_NAME CLAP_FILE_NAME LV2_DIR LICENSE
#       the control fields (maintainer at the vendor's domain, dependencies of
#       this architecture from dpkg-shlibdeps), exactly the files hosts look for
#       plus the copyright and changelog, each loading from the unpacked tree
set -euo pipefail

check=${1:?check name}
shift

fail() {
  echo "FAIL ($check): $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_deb BUILD_DIR: the package's path, made in the work folder.
make_deb() {
  local build=${1:?build folder} found
  cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  # dpkg-shlibdeps' complaints (a library of no package, say) do not fail CPack.
  if grep -i 'warning' "$work/cpack.log" >&2; then
    fail "CPack warned while making the package"
  fi
  found=$(find "$work/deb" -maxdepth 1 -name '*.deb')
  [ -n "$found" ] && [ "$(wc -l <<<"$found")" -eq 1 ] || fail "cpack made not one .deb: '$found'"
  echo "$found"
}

run_lintian() {
  local deb report
  deb=$(make_deb "$@")
  command -v lintian >/dev/null || fail "lintian is missing: install it (bash scripts/setup-machine.sh)"
  # Root is told that lintian would rather not run as root; that line is no finding.
  report=$(lintian --display-info --pedantic --fail-on none "$deb" 2>&1 |
    grep -v '^running with root privileges is not recommended!$' || true)
  [ -z "$report" ] || echo "$report"
  if grep -q '^E: ' <<<"$report"; then
    fail "lintian reports errors on $(basename "$deb")"
  fi
  echo "lintian: no error on $(basename "$deb")"
}

# LICENSE's copyright holder and its text after the copyright line.
licence_holder() {
  sed -n 's/^Copyright (c) //p' "$1" | head -n 1
}
licence_text() {
  sed -n '/^Permission/,$p' "$1"
}

# The body of field NAME in the paragraph of a machine-readable copyright
# file that holds "License: ISC" alone (continuation lines unfolded).
copyright_field() {
  awk -v name="$1" '
    /^$/ { para++ }
    { lines[para] = lines[para] $0 "\n" }
    END {
      for (p = 0; p <= para; p++) {
        n = split(lines[p], l, "\n"); infield = 0; text = ""; isc = 0
        for (i = 1; i <= n; i++) {
          if (l[i] == "License: ISC") isc = 1
          if (l[i] ~ "^" name ": ") { infield = 1; text = substr(l[i], length(name) + 3); continue }
          if (l[i] ~ /^ / && infield) { t = substr(l[i], 2); text = text "\n" (t == "." ? "" : t); continue }
          infield = 0
        }
        if (isc && text != "") { print text; exit }
      }
    }' "$2"
}

# vqhost info PLUGIN answers with the line LINE (its stderr shown when not).
loads() {
  local answer err
  err=$(mktemp)
  answer=$("$1" info "$2" 2>"$err") || true
  grep -qxF "$3" <<<"$answer" || { cat "$err" >&2; rm -f "$err"; fail "the packaged $2 does not load: no '$3'"; }
  rm -f "$err"
}

check_package() {
  local build=${1:?build folder} package=${2:?package name} deb_arch=${3:?Debian architecture}
  local version=${4:?version} vqhost=${5:?vqhost} name=${6:?library file name} clap=${7:?CLAP file name}
  local lv2_dir=${8:?LV2 folder under /usr} license=${9:?LICENSE} vst3=${10:?VST 3 library path in lib/vst3}
  local deb vendor address maintainer depends deps dep dep_name found want doc
  deb=$(make_deb "$build")

  # The maker the packaged plug-ins name: the VST 2 vendor and the CLAP support address.
  dpkg-deb -x "$deb" "$work/root"
  vendor=$("$vqhost" info "$work/root/usr/lib/vst/$name" 2>/dev/null | sed -n 's/^vendor: //p')
  address=$("$vqhost" info "$work/root/usr/lib/clap/$clap" 2>/dev/null | sed -n 's/^support-url: mailto://p')
  [ -n "$vendor" ] && [ -n "$address" ] || fail "the packaged plug-ins name no vendor or support address"

  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "the package is $(dpkg-deb -f "$deb" Package), not $package"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$deb_arch" ] || fail "the .deb is not for $deb_arch"
  [[ "$(dpkg-deb -f "$deb" Version)" == "$version"-[0-9]* ]] ||
    fail "version $(dpkg-deb -f "$deb" Version) is not $version with a Debian revision"
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  [ "$maintainer" = "$vendor <$address>" ] || fail "maintainer '$maintainer', not '$vendor <$address>'"
  # The address is at the vendor's own domain (the vendor string is that domain).
  [ "${address#*@}" = "$vendor" ] || fail "the maintainer's address $address is not at $vendor"

  # Worked out by dpkg-shlibdeps: versioned where the symbols used need it, and
  # each a package of this architecture (an i386 package depending on amd64's
  # lib32stdc++6 could not be installed on an i386 system).
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ "$depends" == *"libc6 (>= "* ]] || fail "no versioned libc6 in Depends (dpkg-shlibdeps not run?): $depends"
  for want in libc6 libstdc++6 libgcc-s1 libx11-6 libxext6 libxinerama1 libxpm4 libxmu6; do
    [[ ", $depends," =~ ", $want"[\ ,] ]] || fail "Depends lacks $want: $depends"
  done
  IFS=, read -ra deps <<<"$depends"
  for dep in "${deps[@]}"; do
    dep_name=$(awk '{print $1}' <<<"$dep")
    dpkg-query -W -f='${Status}' "$dep_name:$deb_arch" 2>/dev/null | grep -q "install ok installed" ||
      dpkg-query -W -f='${Architecture}' "$dep_name" 2>/dev/null | grep -qx all ||
      fail "dependency $dep_name is no installed $deb_arch package here: $depends"
  done
  for want in xfonts-75dpi xfonts-100dpi; do
    [[ ", $(dpkg-deb -f "$deb" Recommends)," == *", $want,"* ]] || fail "the .deb does not recommend $want"
  done

  # Exactly the files hosts look for and the two documents, owned by root, not writable by others.
  doc=usr/share/doc/$package
  found=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
  want=$(printf '%s\n' "./usr/lib/vst/$name" "./usr/lib/clap/$clap" "./usr/lib/vst3/$vst3" "./$doc/copyright" \
    "./$doc/changelog.Debian.gz" \
    "./usr/$lv2_dir/velvetquench.lv2/"{manifest.ttl,velvetquench.ttl,gentle.ttl,standard.ttl,thorough.ttl,velvetquench_dsp.so,velvetquench_ui.so} | sort)
  [ "$found" = "$want" ] || fail "the .deb should hold only"$'\n'"$want"$'\n'"it holds:"$'\n'"$found"
  dpkg-deb -c "$deb" | awk '$2 != "root/root" || $1 !~ /^(-rw-r--r--|drwxr-xr-x)$/' | grep . >&2 &&
    fail "entries above are not root's with modes 644 (files) and 755 (folders)"

  # Unpacked into a scratch root, each file loads as a host loads it.
  loads "$vqhost" "$work/root/usr/lib/vst/$name" 'effect-name: Velvetquench'
  loads "$vqhost" "$work/root/usr/lib/clap/$clap" 'id: io.velvetquench.velvetquench'
  loads "$vqhost" "$work/root/usr/lib/vst3/${vst3%%/Contents/*}" 'class.0.name: Velvetquench'
  loads "$vqhost" "$work/root/usr/$lv2_dir/velvetquench.lv2" 'uri: https://velvetquench.io/plugins/velvetquench'
  bash "$(dirname "${BASH_SOURCE[0]}")/check_lv2_metadata.sh" "$vqhost" "$work/root/usr/lib/vst/$name" \
    "$work/root/usr/lib/clap/$clap" "$work/root/usr/$lv2_dir" >/dev/null ||
    fail "the packaged LV2 bundle's maker or licence is wrong"

  # The copyright file in the machine-readable format, saying what LICENSE says.
  [ "$(head -n 1 "$work/root/$doc/copyright")" = \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "the copyright file is not in the machine-readable format"
  grep -qx 'Files: \*' "$work/root/$doc/copyright" || fail "the copyright file has no 'Files: *' paragraph"
  grep -qx "Upstream-Contact: $maintainer" "$work/root/$doc/copyright" || fail "the copyright file's contact is not $maintainer"
  [ "$(copyright_field Copyright "$work/root/$doc/copyright")" = "$(licence_holder "$license")" ] ||
    fail "the copyright holder is not LICENSE's '$(licence_holder "$license")'"
  [ "$(copyright_field License "$work/root/$doc/copyright" | tail -n +2)" = "$(licence_text "$license")" ] ||
    fail "the ISC text in the copyright file differs from LICENSE's"

  # The changelog's top entry is this package's version, from its maintainer.
  gzip -dc "$work/root/$doc/changelog.Debian.gz" >"$work/changelog" || fail "changelog.Debian.gz is no gzip file"
  for want in "Source=velvetquench" "Version=$(dpkg-deb -f "$deb" Version)" "Maintainer=$maintainer"; do
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S "${want%%=*}")" = "${want#*=}" ] ||
      fail "the changelog's ${want%%=*} is '$(dpkg-parsechangelog -l "$work/changelog" -S "${want%%=*}")', not '${want#*=}'"
  done
  echo "$(basename "$deb"): $maintainer; Depends: $depends; every plug-in file loads; copyright and changelog in /$doc"
}

case $check in
  lintian) run_lintian "$@" ;;
  package) check_package "$@" ;;
  *) fail "unknown check" ;;
esac
