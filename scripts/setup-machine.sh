#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Runs as root (or with sudo) on a Debian machine; changes nothing when all is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev
  libx11-dev libxext-dev libxinerama-dev libxpm-dev libxmu-dev libxtst-dev
  libxres-dev libxfixes-dev libpng-dev
  xvfb xauth x11-utils
  xfonts-base xfonts-75dpi xfonts-100dpi  # the tests' X servers' font path: misc, 75dpi, 100dpi
  binutils file libxml2-utils clang-format locales
  lv2-dev liblilv-dev lilv-utils sordi
  clang
  dpf-source  # only its CLAP headers are used (cmake/VqClap.cmake)
  dpkg-dev lintian  # the .deb's dependencies (dpkg-shlibdeps) and its check
)
# The i386 library and its tests.
packages_i386=(
  g++-multilib libx11-dev:i386 libxext-dev:i386 libxinerama-dev:i386 libxpm-dev:i386
  libxmu-dev:i386 libxtst-dev:i386 libxres-dev:i386 libxfixes-dev:i386 libpng-dev:i386
  liblilv-dev:i386 lv2-dev:i386
  libstdc++6:i386  # so that the i386 .deb depends on it, not on the amd64 lib32stdc++6
)
# Real hosts for the compatibility checks (Ardour: VST 2 scanner, GUI and a
# headless session on the Dummy backend and on JACK; MusE with JACK's dummy driver; Qtractor's scanner: VST 2
# and CLAP); they load x86_64 plug-ins only.
packages_compat=()
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  packages_compat=(ardour muse qtractor jalv jackd2)
  # Real synths after the LV2 build (tests/synth); a-fluidsynth comes with Ardour.
  packages_compat+=(zynaddsubfx-lv2 synthv1-lv2 calf-plugins setbfree fluid-soundfont-gm ardour-lv2-plugins)
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# A locale with a decimal comma, so that the kernel-release test runs under a
# host's numeric locale instead of skipping.
generate_comma_locale() {
  if locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    return 0
  fi
  echo "Generating the de_DE.UTF-8 locale"
  "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
}

install_missing "${packages[@]}" "${packages_i386[@]}" "${packages_compat[@]}" "$@"
generate_comma_locale
