#!/usr/bin/env bash
# Regenerates the golden images: builds the plain configuration and reruns the
# tests labelled "golden" with VQ_UPDATE_GOLDENS=1, which makes each golden
# comparison write its actual image over the committed PNG. Look at every
# image that changed (git status) before committing it.
#   bash scripts/make-goldens.sh [ctest -R pattern]
set -Eeuo pipefail
trap 'echo "=== FAILED: ${step:-set-up}" >&2' ERR
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

configure_and_build build -DVQ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
step="regenerate golden images"
echo "=== $step"
pattern=${1:-.}
VQ_UPDATE_GOLDENS=1 ctest --test-dir build --output-on-failure -L golden -R "$pattern"
step="compare with the new golden images"
echo "=== $step"
ctest --test-dir build --output-on-failure -L golden -R "$pattern"
git -C "$vq_root" status --short -- '*.png'
