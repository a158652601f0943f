#!/usr/bin/env bash
# Builds the plug-in with optimisation and runs the audio-path benchmarks.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup-machine.sh
source scripts/display.sh
vq_ensure_display
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON -DVQ_TESTS=OFF >/dev/null
ninja -C build-bench bench_audio_path
build-bench/bench/bench_audio_path "$@"
