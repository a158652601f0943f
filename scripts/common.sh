# Sourced by the scripts: installs what is missing, makes sure a display is
# set and gives the build step they share.
vq_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$vq_root"
bash scripts/setup-machine.sh
source scripts/display.sh
vq_ensure_display

step="set-up"

# configure_and_build DIR [cmake arguments...]
configure_and_build() {
  local dir=$1; shift
  step="build $dir"
  echo "=== $step"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir"
}

vq_i386_toolchain="$vq_root/cmake/toolchain-i386.cmake"
