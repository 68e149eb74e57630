#!/usr/bin/env bash
# The portable build, checked as a download on another system:
#  1. a separate build folder with -DHOPWISE_PORTABLE=ON (the program only);
#  2. its program needs no glibc symbol newer than 2.34 and no libstdc++
#     symbol newer than GLIBCXX_3.4.29, and exactly the shared libraries its
#     README lists besides the C and C++ runtime;
#  3. `cpack -G TGZ` gives the expected folder, `cpack -G RPM` the files of
#     the Debian package (rpm -qpl) and the requirements (rpm -qpR);
#  4. as root: a minimal Debian 13 made by debootstrap, plus only the
#     libraries the README lists, with the archive unpacked in it. There,
#     without network (unshare -n): -selftest prints the expected text in
#     en, pt and es; the window opens on a private Xvfb of this machine whose
#     socket is the only thing bind-mounted in; a Quick test with fake ping
#     and traceroute ends on the results screen and exports both reports.
# Cost: one build of the program alone (a few minutes on 2 cores, less with
# ccache) and, the first time, one debootstrap (about 1 to 6 minutes by the
# archive's speed, ~250 MB, cached in BUILD/portable-root); then about a
# minute. Mounts live in private mount namespaces and vanish with them.
# Usage: scripts/tests.d/portable.sh BUILD_DIR   (portable build: BUILD_DIR-portable,
#        or $HOPWISE_PORTABLE_BUILD)
set -euo pipefail

build_arg="${1:-build}"
[ -d "$build_arg" ] || { echo "portable: no build folder $build_arg" >&2; exit 1; }
build="$(cd "$build_arg" && pwd)"
cd "$(dirname "$0")/../.."
portable="${HOPWISE_PORTABLE_BUILD:-$build-portable}"
cache="$build/portable-root"
version=1.1
folder="hopwise-client-$version-linux-x86_64"
app_id=com.dorvantex.HopwiseClient
work="$(mktemp -d /tmp/hopwise-portable.XXXXXX)"
run_dir=""

cleanup() {
  [ -z "$run_dir" ] || rm -rf "$run_dir"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "portable: FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }

# The C and C++ runtime: part of every glibc system, not listed by the README.
runtime_libs="libc.so.6 libm.so.6 libstdc++.so.6 libgcc_s.so.1 ld-linux-x86-64.so.2"

# Reads `objdump -T` on stdin; prints every glibc version newer than 2.34 and
# GLIBCXX version newer than 3.4.29 and fails if there is one. Defined
# symbols count too: a copy-relocated libstdc++ object is one.
too_new_symbols() {
  grep -oE '\((GLIBC|GLIBCXX)_[0-9.]+\)' | tr -d '()' | sort -u |
    while IFS=_ read -r lib ver; do
      limit=2.34
      [ "$lib" = GLIBCXX ] && limit=3.4.29
      if [ "$(printf '%s\n%s\n' "$ver" "$limit" | sort -V | tail -1)" != "$limit" ]; then
        echo "${lib}_$ver"
      fi
    done | grep . && return 1
  return 0
}

# The versions compare as versions, not as text: 2.4 is older than 2.34.
for case in "GLIBC_2.4 ok" "GLIBC_2.34 ok" "GLIBC_2.35 new" "GLIBCXX_3.4.29 ok" \
            "GLIBCXX_3.4.30 new" "GLIBCXX_3.4.9 ok"; do
  read -r sym want <<<"$case"
  got=ok
  printf '0000000000000000      DF *UND*\t0000000000000000 (%s) f\n' "$sym" |
    too_new_symbols >/dev/null || got=new
  [ "$got" = "$want" ] || fail "the symbol check calls $sym $got"
done

# The shared libraries the README names, one soname per indented line.
readme_libs() { sed -n 's/^ \{4\}\(lib[^ ]*\.so\.[0-9]*\) .*/\1/p' "$1" | sort; }

step "portable build in $portable"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$portable" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOPWISE_PORTABLE=ON \
  -DHOPWISE_BUILD_TESTS=OFF "${launcher[@]}" >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log" >&2
  fail "configure"
}
cmake --build "$portable" -j"$(nproc)" >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2
  fail "build"
}

step "tarball"
pkg_dir="$portable/package"
rm -rf "$pkg_dir"
(cd "$portable" && cpack -G TGZ -B "$pkg_dir" >"$work/cpack-tgz.log" 2>&1) || {
  cat "$work/cpack-tgz.log" >&2
  fail "cpack -G TGZ"
}
tarball="$pkg_dir/$folder.tar.gz"
[ -f "$tarball" ] || fail "cpack did not write $tarball"
echo "   $tarball ($(du -k "$tarball" | cut -f1) KiB)"
tar -tzf "$tarball" | grep -v '/$' | sort >"$work/tar.txt"
sort >"$work/tar-expected.txt" <<LIST
$folder/README
$folder/THIRD-PARTY-NOTICES
$folder/hopwise-a11y.so
$folder/hopwise-client
$folder/share/applications/$app_id.desktop
$folder/share/icons/hicolor/128x128/apps/$app_id.png
$folder/share/icons/hicolor/256x256/apps/$app_id.png
$folder/share/icons/hicolor/48x48/apps/$app_id.png
$folder/share/icons/hicolor/scalable/apps/$app_id.svg
$folder/share/man/man1/hopwise-client.1.gz
LIST
diff -u "$work/tar-expected.txt" "$work/tar.txt" || fail "tarball contents differ from the expected list"
tar -xzf "$tarball" -C "$work"
program="$work/$folder/hopwise-client"
[ -x "$program" ] || fail "the program in the tarball is not executable"
# What is linked in is shipped with its licence.
for p in libsdl2-dev libre2-dev libfreetype-dev libpng-dev zlib1g-dev libbrotli-dev libimgui-dev \
         libstb-dev fonts-liberation2; do
  grep -qx "==== $p ====" "$work/$folder/THIRD-PARTY-NOTICES" || fail "THIRD-PARTY-NOTICES lacks $p"
done

step "symbols and libraries"
objdump -T "$program" >"$work/dynsyms.txt"
too_new="$(too_new_symbols <"$work/dynsyms.txt")" || fail "symbols newer than glibc 2.34 / GLIBCXX 3.4.29:
$too_new"
grep -oE '\((GLIBC|GLIBCXX)_[0-9.]+\)' "$work/dynsyms.txt" | tr -d '()' | sort -V -u |
  awk -F_ '{last[$1]=$0} END {printf "   newest: %s, %s\n", last["GLIBC"], last["GLIBCXX"]}'
readelf -d "$program" >"$work/dynamic.txt"
! grep -qE '\((RPATH|RUNPATH)\)' "$work/dynamic.txt" || fail "the program carries a library search path"
sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' "$work/dynamic.txt" | sort >"$work/needed.txt"
readme_libs "$work/$folder/README" >"$work/listed.txt"
[ -s "$work/listed.txt" ] || fail "the README lists no libraries"
tr ' ' '\n' <<<"$runtime_libs" | cat - "$work/listed.txt" | sort >"$work/allowed.txt"
unlisted="$(comm -23 "$work/needed.txt" "$work/allowed.txt")"
[ -z "$unlisted" ] || fail "the program needs libraries its README does not list: $unlisted"
unused="$(comm -13 "$work/needed.txt" "$work/listed.txt")"
[ -z "$unused" ] || fail "the README lists libraries the program does not need: $unused"
echo "   needs $(wc -l <"$work/needed.txt") shared libraries, all listed or part of the runtime"

step "RPM"
(cd "$portable" && cpack -G RPM -B "$pkg_dir" >"$work/cpack-rpm.log" 2>&1) || {
  cat "$work/cpack-rpm.log" >&2
  fail "cpack -G RPM"
}
rpm_file="$pkg_dir/hopwise-client-$version-1.x86_64.rpm"
[ -f "$rpm_file" ] || fail "cpack did not write $rpm_file"
echo "   $rpm_file"
rpm -qpl "$rpm_file" 2>/dev/null | sort >"$work/rpm.txt"
sort >"$work/rpm-expected.txt" <<LIST
/usr/bin/hopwise-client
/usr/lib/hopwise-client
/usr/lib/hopwise-client/hopwise-a11y.so
/usr/share/applications/$app_id.desktop
/usr/share/icons/hicolor/128x128/apps/$app_id.png
/usr/share/icons/hicolor/256x256/apps/$app_id.png
/usr/share/icons/hicolor/48x48/apps/$app_id.png
/usr/share/icons/hicolor/scalable/apps/$app_id.svg
/usr/share/man/man1/hopwise-client.1.gz
/usr/share/metainfo/$app_id.metainfo.xml
/usr/share/licenses/hopwise-client
/usr/share/licenses/hopwise-client/THIRD-PARTY-NOTICES
LIST
diff -u "$work/rpm-expected.txt" "$work/rpm.txt" || fail "RPM files differ from the Debian package's list and the notices"
rpm -qpR "$rpm_file" 2>/dev/null >"$work/requires.txt"
for p in iputils traceroute xdg-utils; do
  grep -qx "$p" "$work/requires.txt" || fail "RPM does not require $p"
done
# The libraries it requires are the program's and its accessibility
# module's (the desktop's ATK, loaded only for screen readers), by soname.
readelf -d "$work/$folder/hopwise-a11y.so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
  cat - "$work/needed.txt" | sort -u >"$work/rpm-needed.txt"
sed -n 's/^\(lib[^(]*\.so\.[0-9]*\)()(64bit)$/\1/p; s/^\(ld-linux[^(]*\)()(64bit)$/\1/p' \
  "$work/requires.txt" | sort -u >"$work/rpm-libs.txt"
diff -u "$work/rpm-needed.txt" "$work/rpm-libs.txt" || fail "RPM library requirements differ from the program's and its module's"
too_new="$(sed -n 's/.*(\(\(GLIBC\|GLIBCXX\)_[0-9.]*\))(64bit)$/0 DF *UND* 0 (\1) f/p' "$work/requires.txt" |
  too_new_symbols)" || fail "RPM requires symbols newer than glibc 2.34 / GLIBCXX 3.4.29: $too_new"
rpm_digest="$(rpm -qp --dump "$rpm_file" 2>/dev/null | awk '$1 == "/usr/bin/hopwise-client" {print $4}')"
[ "$rpm_digest" = "$(sha256sum "$program" | cut -d' ' -f1)" ] || fail "the RPM's program is not the tarball's"

if [ "$(id -u)" != 0 ]; then
  echo "-- skipped the run on Debian 13: needs root (debootstrap, chroot, mounts)"
  exit 0
fi
for tool in debootstrap unshare chroot Xvfb xdotool xwd python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
unshare -n -m true 2>/dev/null || fail "unshare -n -m is not permitted here"

# The Debian packages that provide each library of the README on Debian 13.
declare -A trixie_package=(
  [libX11.so.6]=libx11-6 [libXext.so.6]=libxext6 [libXcursor.so.1]=libxcursor1
  [libXi.so.6]=libxi6 [libXfixes.so.3]=libxfixes3 [libXrandr.so.2]=libxrandr2
  [libXss.so.1]=libxss1 [libwayland-client.so.0]=libwayland-client0
  [libwayland-cursor.so.0]=libwayland-cursor0 [libwayland-egl.so.1]=libwayland-egl1
  [libdecor-0.so.0]=libdecor-0-0 [libxkbcommon.so.0]=libxkbcommon0 [libdrm.so.2]=libdrm2
  [libgbm.so.1]=libgbm1 [libasound.so.2]=libasound2t64 [libpulse.so.0]=libpulse0
  [libsamplerate.so.0]=libsamplerate0
)
packages=()
while read -r lib; do
  [ -n "${trixie_package[$lib]:-}" ] || fail "no Debian 13 package known for $lib: add it to this script"
  packages+=("${trixie_package[$lib]}")
done <"$work/listed.txt"

# Nothing may be mounted in a root that is about to be deleted.
remove_root() {
  if grep -q " $1[/ ]" /proc/mounts; then fail "$1 has mounts; not removing it"; fi
  rm -rf "$1"
}

step "Debian 13 root (cached in $cache)"
# debootstrap from this machine's mirror, shared with the end-to-end lab.
base="$(bash tests/e2e/debian13_root.sh minbase "$cache")" || fail "the minimal Debian 13 root"
root="$cache/root"
if [ "$(cat "$cache/root.packages" 2>/dev/null)" != "${packages[*]}" ]; then
  rm -f "$cache/root.packages"
  remove_root "$root"
  cp -a "$base" "$root"
  echo "   adding ${packages[*]}"
  (unshare -m chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
     DEBIAN_FRONTEND=noninteractive sh -ec \
     'apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@" && apt-get clean' \
     sh "${packages[@]}") >"$work/apt.log" 2>&1 || {
    tail -n 20 "$work/apt.log" >&2
    fail "installing the listed libraries in the Debian 13 root"
  }
  echo "${packages[*]}" >"$cache/root.packages"
fi
grep -q '^13' "$root/etc/debian_version" 2>/dev/null || fail "$root is not Debian 13: $(cat "$root/etc/debian_version")"
for p in libsdl2-2.0-0 libre2-11 libre2-10 libstb0t64 libstb0 libfreetype6 fonts-dejavu-core; do
  # shellcheck disable=SC2016  # dpkg-query's own format
  if chroot "$root" dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    fail "$p is installed in the Debian 13 root: the proof would not hold"
  fi
done

# This run's files: the unpacked archive, fake probes and their scenario.
# Unpacked into a home folder, as a downloaded archive is: under /opt the
# program would take its own folder for a system one and save elsewhere.
mkdir -p "$root/root/Downloads"
run_dir="$(mktemp -d "$root/root/Downloads/run.XXXXXX")"
inside="/root/Downloads/$(basename "$run_dir")"
tar -xzf "$tarball" -C "$run_dir"
mkdir -p "$run_dir/fakes" "$run_dir/scenario/ping" "$run_dir/scenario/traceroute"
for prog in ping traceroute; do install -m 755 tests/fakes/fake_probe "$run_dir/fakes/$prog"; done
cp tests/fixtures/probe/iputils/ping_clean.txt "$run_dir/scenario/ping/default"
cp tests/fixtures/probe/traceroute/traceroute_clean.txt "$run_dir/scenario/traceroute/default"

# in-root ROOT INSIDE COMMAND...: COMMAND inside ROOT, with no network, a
# /proc of its own, the fake probes first on PATH and, when DISPLAY is set,
# the X socket of that display bound in (on a tmpfs, so the root is left
# as it was). Every step execs, so COMMAND keeps this script's pid.
cat >"$work/in-root" <<'SCRIPT'
#!/bin/sh
set -eu
exec unshare -n -m sh -eu -c '
  root=$1 inside=$2
  shift 2
  mount -t proc proc "$root/proc"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  if [ -n "${DISPLAY:-}" ]; then
    sock=/tmp/.X11-unix/X${DISPLAY#:}
    mkdir -m 1777 "$root/tmp/.X11-unix"
    : >"$root$sock"
    mount --bind "$sock" "$root$sock"
  fi
  exec chroot "$root" /usr/bin/env -i PATH="$inside/fakes:/usr/bin:/bin" \
    HOPWISE_FAKE_DIR="$inside/scenario" HOME=/root LANG=C.UTF-8 \
    ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
' sh "$@"
SCRIPT
chmod 755 "$work/in-root"
app="$inside/$folder/hopwise-client"

step "on Debian 13, without network"
status=0
# shellcheck disable=SC2016  # expanded by the shell inside the root
"$work/in-root" "$root" "$inside" /bin/sh -c \
  'ldd "$1" | grep "not found"; exit 0' sh "$app" >"$work/ldd.txt" 2>&1 || status=$?
if [ "$status" != 0 ] || [ -s "$work/ldd.txt" ]; then
  cat "$work/ldd.txt" >&2
  fail "libraries missing in the Debian 13 root"
fi
for lang in en pt es; do
  status=0
  env -u DISPLAY timeout 300 "$work/in-root" "$root" "$inside" "$app" -lang "$lang" -selftest \
    >"$work/selftest-$lang.txt" 2>&1 || status=$?
  [ "$status" = 0 ] || { tail -n 30 "$work/selftest-$lang.txt" >&2; fail "-selftest -lang $lang exited with $status"; }
  diff -u "tests/fixtures/selftest/$lang.txt" "$work/selftest-$lang.txt" >&2 ||
    fail "-selftest -lang $lang printed other text than tests/fixtures/selftest/$lang.txt"
  echo "   -selftest -lang $lang passed"
done

# No outer timeout: every wait in the driver is bounded, and it stops the
# program and its Xvfb on the way out, which a kill from outside would skip.
status=0
python3 tests/window/quick_run.py --reports "$run_dir/$folder" \
  --screenshots "$build/screenshots" -- "$work/in-root" "$root" "$inside" "$app" -lang en \
  >"$work/quick.txt" 2>&1 || status=$?
sed 's/^/   /' "$work/quick.txt"
[ "$status" = 0 ] || fail "the window or the Quick test failed on Debian 13"
echo "-- portable checks passed"
