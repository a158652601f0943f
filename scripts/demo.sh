#!/usr/bin/env bash
# Sets up what is missing, builds the plug-in and shows it at work in the
# project's command-line host: what a host learns about it, then a run in
# which host MIDI passes through and the send parameter fires the reset burst.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup-machine.sh
source scripts/display.sh
vq_ensure_display

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build velvetquench vqhost

echo "=== vqhost info build/velvetquench.so"
build/host/vqhost info build/velvetquench.so
echo
echo "=== vqhost run: a note in block 0, its release in block 1, panic in block 1"
build/host/vqhost run build/velvetquench.so --blocks 3 --frames 256 \
  --midi "0:0:90 3C 64" --midi "1:17:80 3C 00" --set 1:3=1
