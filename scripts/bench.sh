#!/usr/bin/env bash
# Builds the plug-in as it ships (RelWithDebInfo) and runs the audio-path
# benchmarks; arguments go to the benchmark (e.g. --benchmark_filter=Process,
# or --before=OTHER/velvetquench.so to measure an earlier build beside this
# one in the same run). Every figure is the median of nine repetitions taken
# in random order among all the others, so that a busy machine disturbs the
# compared figures alike; the spread of the middle half is printed with it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
configure_and_build build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_BENCH=ON -DVQ_TESTS=OFF
build-bench/bench/bench_audio_path --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  "$@"
