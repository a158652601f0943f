#!/usr/bin/env bash
# Sets up what is missing, builds the 64-bit and 32-bit plug-in and shows it
# at work in the project's command-line host: what a host learns about it, a
# run in which host MIDI passes through and the send parameter fires the reset
# burst, then its editor in a host window (on Xvfb when no display is set)
# with a real click on "P A N I C" and the burst it sends, and a screenshot.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
configure_and_build build-i386 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$vq_i386_toolchain"

echo "=== vqhost info build/velvetquench.so"
build/host/vqhost info build/velvetquench.so
echo
echo "=== the 32-bit build, in the 32-bit host"
build-i386/host/vqhost info build-i386/velvetquench-i386.so | head -n 4
echo
echo "=== vqhost run: a note in block 0, its release and a panic in block 1"
build/host/vqhost run build/velvetquench.so --blocks 3 --frames 256 \
  --midi "0:0:90 3C 64" --midi "1:17:80 3C 00" --set 1:3=1
echo
echo "=== vqhost gui: the editor in a host window, a click on \"P A N I C\" through XTest"
build/host/vqhost gui build/velvetquench.so --screenshot build/velvetquench-editor.png --click Send --duration 300
echo
echo "The editor as it looked before the click: $vq_root/build/velvetquench-editor.png"
