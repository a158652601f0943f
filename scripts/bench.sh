#!/usr/bin/env bash
# Builds the plug-ins as they ship (RelWithDebInfo) and runs the audio-path
# benchmarks of the VST 2 library and the CLAP file; arguments go to the benchmark (e.g. --benchmark_filter=Process).
# Each figure is the median of five runs, so that a busy machine disturbs it less.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
configure_and_build build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_BENCH=ON -DVQ_TESTS=OFF
build-bench/bench/bench_audio_path --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
# The LV2 DSP library's run(): empty blocks against two memcpy calls of the
# same frames, forwarded events (per_event), and a block with one burst.
build-bench/bench/bench_lv2_run --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
build-bench/bench/bench_clap_process --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
