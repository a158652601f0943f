#!/usr/bin/env bash
# Builds the plug-ins as they ship (RelWithDebInfo) and runs the audio-path
# benchmarks of the VST 2 library, the LV2 DSP library and the CLAP file, and
# the instance benchmark; arguments go to the VST 2 audio benchmark (e.g.
# --benchmark_filter=Process). VQ_BEFORE=OTHER/velvetquench.so measures an
# earlier VST 2 build beside this one in the same run. Every VST 2 audio
# figure is the median of nine repetitions taken in random order among all
# the others, so that a busy machine disturbs the compared figures alike; the
# spread of the middle half is printed with it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
configure_and_build build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_BENCH=ON -DVQ_TESTS=OFF
before=()
[ -n "${VQ_BEFORE:-}" ] && before=("--before=$VQ_BEFORE")
build-bench/bench/bench_audio_path --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  "${before[@]}" "$@"
# The LV2 DSP library's run(): empty blocks against two memcpy calls of the
# same frames, forwarded events (per_event), and a block with one burst.
build-bench/bench/bench_lv2_run --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build-bench/bench/bench_clap_process --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build-bench/bench/bench_load 40 ${VQ_BEFORE:+"$VQ_BEFORE"}
