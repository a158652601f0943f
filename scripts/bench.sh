#!/usr/bin/env bash
# Builds the plug-in with optimisation and runs the audio-path benchmarks.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
configure_and_build build-bench -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON -DVQ_TESTS=OFF
build-bench/bench/bench_audio_path "$@"
