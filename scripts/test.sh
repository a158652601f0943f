#!/usr/bin/env bash
# Sets up what is missing, checks the formatting of every tracked C++ file
# and that the framework includes nothing of the product,
# builds every configuration and runs every test.
#   plain build, warnings as errors            -> build/
#   AddressSanitizer + UndefinedBehaviourSanitizer -> build-asan/
#   ThreadSanitizer (the threaded tests)       -> build-tsan/
#   i386 (-m32), warnings as errors            -> build-i386/
#   i386 with clang's UndefinedBehaviourSanitizer and its function-type check
#                                              -> build-clang-i386/
#   x86_64 with clang, optimised, AddressSanitizer + UndefinedBehaviourSanitizer
#                                              -> build-clang-asan/
# The plain builds also check the library file itself (label "binary") and,
# on x86_64, let Ardour's VST 2 scanner load it and run its editor in the Ardour GUI, and Qtractor's
# scanner list the CLAP file (label "compat").
set -Eeuo pipefail
trap 'echo "=== FAILED: ${step:-set-up}" >&2' ERR
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$vq_root
jobs=$(nproc)

run_tests() {
  local dir=$1; shift
  step="test $dir"
  echo "=== $step"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "$@"
}

# A check that is silently not registered would pass by not running.
require_tests() {
  local dir=$1 name listed; shift
  for name in "$@"; do
    step="find test $name in $dir"
    listed=$(ctest --test-dir "$dir" -N -R "^$name\$")
    grep -q "^Total Tests: 1\$" <<<"$listed" || {
      echo "$dir has no test $name" >&2
      false
    }
  done
}

# Formatting first, so that a slip fails in seconds rather than after the builds.
step="format check"
echo "=== $step"
git -C "$root" ls-files -z -- '*.cpp' '*.h' | (cd "$root" && xargs -0 -r clang-format --dry-run --Werror)

step="layer check"
echo "=== $step"
bash "$root/scripts/check-layers.sh"

binary_checks=(binary_exports binary_dependencies binary_rpath binary_textrel binary_elfclass binary_install
  binary_clap_exports binary_clap_dependencies binary_clap_rpath binary_clap_textrel binary_clap_elfclass
  binary_vst3_exports binary_vst3_dependencies binary_vst3_rpath binary_vst3_textrel binary_vst3_elfclass
  binary_lv2_metadata binary_deb binary_deb_lintian)

configure_and_build build -DVQ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
require_tests build "${binary_checks[@]}" compat_ardour_scan compat_ardour_scan_headless compat_ardour_headless compat_ardour_jack \
  compat_ardour_editor compat_qtractor_scan compat_qtractor_clap_scan compat_muse compat_ardour_vst3_headless compat_ardour_vst3_editor \
  lv2_bundle compat_ardour_lv2_headless compat_ardour_lv2_editor compat_jalv_lv2 compat_ardour_lv2_creator
require_tests build synth_zynaddsubfx_defaults synth_zynaddsubfx_thorough synth_zynaddsubfx_reference synth_a_fluidsynth_reference
run_tests build

configure_and_build build-i386 -DVQ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$vq_i386_toolchain"
require_tests build-i386 "${binary_checks[@]}" lv2_bundle
run_tests build-i386

# Calls through a pointer of the wrong function type (a host calling the event
# procedure a window publishes, as void(XEvent*)) are seen by clang's check
# only, and only on i386: on x86_64 the host calls a trampoline the check
# cannot follow. Clang's bounds checks also see a host's event list indexed past
# its declared two entries, which GCC lets pass. Clang warns about other things
# than GCC does, so its warnings are not errors here.
configure_and_build build-clang-i386 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$vq_i386_toolchain" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVQ_SANITIZE=undefined,function
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_tests build-clang-i386

# run_asan_tests DIR: every test of an AddressSanitizer build, leaks included.
# The sanitizers' own record of each thread's dynamic TLS goes stale when a
# library with thread-local variables is unloaded, and the leak scan at exit
# then reads it and crashes now and then. Without that record the TLS blocks are
# still scanned, as heap blocks the thread points to: no leak is hidden.
run_asan_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
  LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests "$@"
}

configure_and_build build-asan -DVQ_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=address,undefined
run_asan_tests build-asan

# Clang's code for x86_64, optimised as the plug-ins ship, under both
# sanitizers (clang's undefined-behaviour checks include pointer overflow):
# the i386 build above copies audio with the C library, so only here does
# clang's code for the vector copy run, and clang may pick other
# instructions for the same source than GCC does (an aligned move of a host
# buffer faults). Its warnings are not errors, as for the i386 build.
configure_and_build build-clang-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVQ_SANITIZE=address,undefined
run_asan_tests build-clang-asan

configure_and_build build-tsan -DVQ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_SANITIZE=thread
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" run_tests build-tsan -L threads

echo "=== all tests passed"
