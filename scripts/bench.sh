#!/usr/bin/env bash
# Builds the plug-in as it ships (RelWithDebInfo) and runs the audio-path and
# instance benchmarks; arguments go to the audio benchmark (e.g.
# --benchmark_filter=Process). VQ_BEFORE=OTHER/velvetquench.so measures an
# earlier build beside this one in the same run. Every audio figure is the
# median of nine repetitions taken in random order among all the others, so
# that a busy machine disturbs the compared figures alike; the spread of the
# middle half is printed with it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
configure_and_build build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_BENCH=ON -DVQ_TESTS=OFF
before=()
[ -n "${VQ_BEFORE:-}" ] && before=("--before=$VQ_BEFORE")
build-bench/bench/bench_audio_path --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  "${before[@]}" "$@"
build-bench/bench/bench_load 40 ${VQ_BEFORE:+"$VQ_BEFORE"}
