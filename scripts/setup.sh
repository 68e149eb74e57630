#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root), builds, then either starts the
# program ("run"), runs every test ("test"), or stops with the tools for the
# README's Debian package, tarball and RPM in place ("package").
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-run}"
build_dir="${BUILD_DIR:-build}"

# What building and starting the program needs.
packages=(
  build-essential cmake pkg-config
  libimgui-dev libsdl2-dev libre2-dev libstb-dev libfreetype-dev
  nlohmann-json3-dev
  libatk1.0-dev libatk-bridge2.0-dev libatspi2.0-dev libdbus-1-dev libglib2.0-dev
  iputils-ping traceroute fonts-dejavu-core fonts-liberation2 xdg-utils
)
# What the tests need on top: unit tests, network lab (with tracepath for the
# lab's other probe programs, nftables for its momentary outages), window under
# Xvfb, screen readers (AT-SPI), sanitizers, fuzzing, packaging, the portable
# build on another system, and the trace that shows a terminal run touches no
# display (strace).
test_packages=(
  git libgtest-dev googletest
  iproute2 iptables nftables iputils-tracepath xvfb xdotool x11-apps x11-xserver-utils netpbm procps
  weston
  at-spi2-core dbus-daemon dconf-service dconf-gsettings-backend gsettings-desktop-schemas
  libglib2.0-bin python3-pyatspi python3-gi gir1.2-atspi-2.0
  orca speech-dispatcher speech-dispatcher-espeak-ng
  clang libclang-rt-14-dev desktop-file-utils appstream dpkg-dev file
  python3 librsvg2-bin man-db strace
  rpm
  debootstrap
)
# What the README's packaging commands need on top: cpack's DEB generator
# asks `file` and dpkg-shlibdeps for the dependencies, the RPM one rpmbuild.
package_packages=(file dpkg-dev rpm)
case "$mode" in
  run) build_tests=OFF ;;
  test) packages+=("${test_packages[@]}"); build_tests=ON ;;
  package) packages+=("${package_packages[@]}"); build_tests=OFF ;;
  *) echo "usage: $0 run|test|package" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests need GoogleTest; starting the program does not. The benchmarks
# are built with the tests, so CI keeps them compiling.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOPWISE_BUILD_TESTS="$build_tests" \
  -DHOPWISE_BUILD_BENCH="$build_tests" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

case "$mode" in
  run)
    exec "$build_dir/hopwise-client" "${@:2}"
    ;;
  test)
    exec scripts/run-tests.sh "$build_dir"
    ;;
  package)
    echo "Built in $build_dir; the packaging commands of the README can run now."
    ;;
  *)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
