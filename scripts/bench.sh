#!/usr/bin/env bash
# Builds the plug-ins as they ship (RelWithDebInfo) and runs the audio-path
# benchmarks of the VST 2 library, the LV2 DSP library, the CLAP file and the VST 3 bundle, and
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
# The LV2 DSP library's run() and the CLAP process call: empty blocks against
# plain copies of the same frames, forwarded events, and a block with one
# burst, interleaved the same way. VQ_LV2_BEFORE=OTHER/velvetquench_dsp.so and
# VQ_CLAP_BEFORE=OTHER/velvetquench.clap measure earlier builds beside these.
build-bench/bench/bench_lv2_run --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  ${VQ_LV2_BEFORE:+"--before=$VQ_LV2_BEFORE"}
build-bench/bench/bench_clap_process --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  ${VQ_CLAP_BEFORE:+"--before=$VQ_CLAP_BEFORE"}
# The VST 3 process call the same way; VQ_VST3_BEFORE=OTHER/velvetquench.vst3 measures an earlier build beside it.
build-bench/bench/bench_vst3_process --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  ${VQ_VST3_BEFORE:+"--before=$VQ_VST3_BEFORE"}
build-bench/bench/bench_load 40 ${VQ_BEFORE:+"$VQ_BEFORE"}
