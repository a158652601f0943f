#!/usr/bin/env bash
# Builds the library as it ships and runs the X benchmarks on a private Xvfb
# (the core fonts the tests use), each printing its figures as multiples of
# one XSync round trip measured in the same run. Not part of the tests.
#   scripts/bench-gui.sh [--baseline LIBRARY]
# --baseline: the editor benchmark also measures LIBRARY (velvetquench.so of an
# earlier build) on the same server, right after this build's.
set -euo pipefail
baseline=
if [ "${1:-}" = "--baseline" ]; then
  baseline=$(realpath "$2")
  shift 2
fi
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
configure_and_build build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_BENCH=ON -DVQ_TESTS=OFF

fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -fp "$vq_font_path" \
  3>"$fdfile" >/dev/null 2>&1 &
server=$!
vq_at_exit 'kill "$server" 2>/dev/null; rm -f "$fdfile"'
for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$fdfile")"

run() {
  echo "=== $*"
  "build-bench/bench/$@"
}
run bench_static_data
run bench_drawing 2000
run bench_event_dispatch
run bench_expose_flood 80000
run bench_refresh_latency 250
run bench_idle_cpu 10
run bench_label_repaint 2000
run bench_tooltip_enter 200
run bench_button_message_box
run bench_editor 5
if [ -n "$baseline" ]; then
  echo "=== bench_editor 5 (baseline)"
  build-bench/bench/bench_editor 5 "$baseline"
fi
