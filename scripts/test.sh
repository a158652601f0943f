#!/usr/bin/env bash
# Sets up what is missing, builds every configuration and runs every test.
#   plain build, warnings as errors            -> build/
#   AddressSanitizer + UndefinedBehaviourSanitizer -> build-asan/
#   ThreadSanitizer (the threaded tests)       -> build-tsan/
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup-machine.sh
source scripts/display.sh
vq_ensure_display

jobs=$(nproc)

configure_and_build() {
  local dir=$1; shift
  echo "=== build $dir"
  cmake -S . -B "$dir" -G Ninja -DVQ_WERROR=ON "$@" >/dev/null
  ninja -C "$dir"
}

run_tests() {
  local dir=$1; shift
  echo "=== test $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_tests build

configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_tests build-asan

configure_and_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_SANITIZE=thread
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" run_tests build-tsan -L threads

echo "=== all tests passed"
