# Shared by ./quorvelin and ./run-tests: installs what the build needs (only what
# is missing) and configures a build folder. Sourced, not run.
QV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# lib32z1 is the 32-bit libz.so.1 that packed scripts load at run time.
QV_PACKAGES="cmake ninja-build pkg-config g++-multilib lib32z1 lib32z1-dev libffi-dev:i386 libc6-dbg:i386 libgtest-dev:i386 libgmock-dev:i386 libgtk-3-dev:i386 xvfb xdotool imagemagick"

qv_missing_packages() {
  local p missing=""
  for p in $QV_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}

qv_install() {
  local missing
  missing=$(qv_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "These packages are needed; install them as root (with 'dpkg --add-architecture i386' first):" >&2
    echo "  apt-get install$missing" >&2
    return 1
  fi
  echo "Installing:$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq >&2 || return 1
  # shellcheck disable=SC2086
  apt-get install -y -qq -o DPkg::Lock::Timeout=300 $missing >&2 || return 1
}

# qv_configure DIR [cmake options...]
qv_configure() {
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$QV_ROOT" -B "$dir" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$QV_ROOT/cmake/i386-linux-gnu.cmake" "$@" >&2 || return 1
  fi
}
