#!/usr/bin/env bash
# Desktop integration and the Debian package, checked end to end:
#  1. the committed icons match scripts/make_icons.py, the manual page
#     formats without warnings;
#  2. `cmake --install` into a staging folder gives exactly the expected
#     files, and desktop-file-validate / appstreamcli accept them;
#  3. `cpack -G DEB` builds the package, whose Depends covers every shared
#     library the program links and the programs it starts;
#  4. as root: the package is installed on this machine, the installed program
#     answers -h and passes -selftest without display and without network,
#     opens its window under a private Xvfb with the class the menu entry
#     names, dpkg -L lists the files, and purging removes every one of them.
# The package is always removed again, also when a step fails.
# Usage: scripts/tests.d/package.sh BUILD_DIR
set -euo pipefail

build_arg="${1:-build}"
[ -d "$build_arg" ] || { echo "package: no build folder $build_arg" >&2; exit 1; }
build="$(cd "$build_arg" && pwd)"
cd "$(dirname "$0")/../.."

pkg=hopwise-client
app_id=com.dorvantex.HopwiseClient
work="$(mktemp -d /tmp/hopwise-package.XXXXXX)"
installed_by_us=0

cleanup() {
  if [ "$installed_by_us" = 1 ]; then
    echo "package: removing $pkg after an interrupted check" >&2
    dpkg --purge "$pkg" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "package: FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }

# Every file the install must put in place, relative to the prefix /usr.
expected_files() {
  cat <<LIST
bin/hopwise-client
lib/hopwise-client/hopwise-a11y.so
share/applications/$app_id.desktop
share/icons/hicolor/128x128/apps/$app_id.png
share/icons/hicolor/256x256/apps/$app_id.png
share/icons/hicolor/48x48/apps/$app_id.png
share/icons/hicolor/scalable/apps/$app_id.svg
share/man/man1/hopwise-client.1.gz
share/metainfo/$app_id.metainfo.xml
LIST
}

# dpkg takes a lock that apt-get in another shell may hold for a moment.
dpkg_retry() {
  local out
  for _ in $(seq 1 20); do
    if out="$(dpkg "$@" 2>&1)"; then return 0; fi
    case "$out" in
      *"lock"*) sleep 3 ;;
      *) echo "$out" >&2; return 1 ;;
    esac
  done
  echo "$out" >&2
  return 1
}

# Slim Debian images tell dpkg to leave out manual pages and the like
# (path-exclude in dpkg.cfg.d); such files are listed but never unpacked.
dpkg_filtered() {
  local path="$1" verdict=1 kind glob
  while read -r kind glob; do
    # shellcheck disable=SC2053  # the right side is a glob on purpose
    if [[ $path == $glob ]]; then
      [ "$kind" = path-exclude ] && verdict=0 || verdict=1
    fi
  done < <(cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null | grep -E '^path-(exclude|include)[[:space:]]')
  return $verdict
}

step "icons and manual page sources"
python3 scripts/make_icons.py --check || fail "icons are stale: run scripts/make_icons.py"
man_warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z data/hopwise-client.1 2>&1 >/dev/null)"
[ -z "$man_warnings" ] || fail "manual page warnings:
$man_warnings"

step "staged install"
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
(cd "$stage/usr" && find . -type f | sed 's|^\./||' | sort) >"$work/staged.txt"
expected_files | sort >"$work/expected.txt"
diff -u "$work/expected.txt" "$work/staged.txt" || fail "installed files differ from the expected list"

desktop="$stage/usr/share/applications/$app_id.desktop"
metainfo="$stage/usr/share/metainfo/$app_id.metainfo.xml"
out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate:
$out"
[ -z "$out" ] || fail "desktop-file-validate is not clean:
$out"
out="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "appstreamcli validate:
$out"
if grep -E '^[EW]:' <<<"$out"; then fail "appstreamcli validate reports errors or warnings"; fi

# The three files must name each other consistently: the menu entry's icon
# exists in every size, the metainfo launches this desktop file and provides
# the installed binary.
icon="$(sed -n 's/^Icon=//p' "$desktop")"
for dir in 48x48 128x128 256x256; do
  f="$stage/usr/share/icons/hicolor/$dir/apps/$icon.png"
  [ -f "$f" ] || fail "icon $icon missing in $dir"
  file -b "$f" | grep -q "${dir/x/ x }," || fail "$f is not a ${dir} PNG: $(file -b "$f")"
done
[ -f "$stage/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "scalable icon $icon missing"
exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
[ -x "$stage/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not the installed program"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" \
  || fail "metainfo does not launch $(basename "$desktop")"
grep -q "<binary>$exec_name</binary>" "$metainfo" || fail "metainfo does not provide $exec_name"

step "Debian package"
deb_dir="$build/package"
deb="$deb_dir/${pkg}_1.1_$(dpkg --print-architecture).deb"
rm -f "$deb_dir"/*.deb
(cd "$build" && cpack -G DEB -B "$deb_dir" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB"
}
[ -f "$deb" ] || fail "cpack did not write $deb"
echo "   $deb"
[ "$(dpkg-deb -f "$deb" Package)" = "$pkg" ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "1.1" ] || fail "version is $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Section)" = "net" ] || fail "section"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "   Depends: $depends"
dep_names=" $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends" | tr -s ' ') "
for p in iputils-ping traceroute xdg-utils fonts-dejavu-core; do
  [[ "$dep_names" == *" $p "* ]] || fail "Depends lacks $p"
done
# Every library the program links directly must come from a package it
# depends on, or the program may not start on a machine without it.
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
for soname in $(readelf -d "$stage/usr/bin/hopwise-client" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  owner=""
  for d in /lib/"$multiarch" /usr/lib/"$multiarch" /lib64 /usr/lib64; do
    owner="$(dpkg -S "$d/$soname" 2>/dev/null | head -1 | cut -d: -f1)" && [ -n "$owner" ] && break
  done
  [ -n "$owner" ] || fail "no package owns $soname"
  [[ "$dep_names" == *" $owner "* ]] || fail "Depends lacks $owner (for $soname)"
done
dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sed 's|^\./usr/||' | sort >"$work/deb.txt"
diff -u "$work/expected.txt" "$work/deb.txt" || fail "package contents differ from the expected list"

if [ "$(id -u)" != 0 ]; then
  echo "-- skipped installing the package: needs root"
  exit 0
fi
if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed"; then
  echo "-- skipped installing the package: $pkg is already installed here and is left alone"
  exit 0
fi

step "install, self-test, remove"
installed_by_us=1
dpkg_retry -i "$deb" >/dev/null || fail "dpkg -i"
dpkg-query -W -f='${Status}' "$pkg" | grep -q "install ok installed" || fail "not installed after dpkg -i"

dpkg -L "$pkg" >"$work/listed.txt"
while read -r f; do
  grep -qx "/usr/$f" "$work/listed.txt" || fail "dpkg -L does not list /usr/$f"
  if [ ! -f "/usr/$f" ]; then
    dpkg_filtered "/usr/$f" || fail "/usr/$f is missing after dpkg -i"
    echo "   /usr/$f left out by this machine's dpkg path-exclude settings"
  fi
done <"$work/expected.txt"
if [ -f /usr/share/man/man1/hopwise-client.1.gz ]; then
  [ "$(man -w hopwise-client 2>/dev/null)" = /usr/share/man/man1/hopwise-client.1.gz ] \
    || fail "man -w hopwise-client does not find the installed page"
fi

# The program runs from an empty folder, without display and without
# network: nothing it does here may depend on either.
mkdir "$work/run"
status=0
(cd "$work/run" && timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY \
  /usr/bin/hopwise-client -h) >"$work/help.txt" 2>&1 || status=$?
[ "$status" = 0 ] || { cat "$work/help.txt" >&2; fail "-h exited with $status"; }
grep -q "^Usage of /usr/bin/hopwise-client:" "$work/help.txt" || { cat "$work/help.txt" >&2; fail "-h printed no usage"; }

status=0
(cd "$work/run" && timeout 300 env -u DISPLAY -u WAYLAND_DISPLAY unshare -n \
  /usr/bin/hopwise-client -selftest) >"$work/selftest.txt" 2>&1 || status=$?
[ "$status" = 0 ] || { tail -n 40 "$work/selftest.txt" >&2; fail "installed -selftest exited with $status"; }
echo "   installed self-test passed"

# Started as the menu would start it, the window must carry the class that
# the menu entry names in StartupWMClass, or docks show it as a stranger.
# Private X server, no network; only the window is opened, no test is run.
# The waits are long for a busy machine; each ends as soon as it can.
wm_class="$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/$app_id.desktop")"
# shellcheck disable=SC2016  # expanded by the inner shell
timeout 120 unshare -n bash -c '
  set -u
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
  xvfb=$!
  app=""
  trap "[ -n \"\$app\" ] && kill \$app 2>/dev/null; kill \$xvfb 2>/dev/null" EXIT
  for _ in $(seq 1 300); do [ -s "$1/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$1/display")"
  (cd "$1/run" && exec env -u WAYLAND_DISPLAY /usr/bin/hopwise-client) >"$1/window.log" 2>&1 &
  app=$!
  for _ in $(seq 1 600); do
    w="$(xdotool search --pid "$app" 2>/dev/null | head -1)"
    [ -n "$w" ] && xprop -id "$w" WM_CLASS >"$1/wm_class" 2>/dev/null && exit 0
    sleep 0.1
  done
  exit 1
' _ "$work" || { cat "$work/window.log" >&2; fail "the installed program opened no window under Xvfb"; }
grep -q "= \"$wm_class\", \"$wm_class\"" "$work/wm_class" \
  || fail "window class $(cat "$work/wm_class") does not match StartupWMClass=$wm_class"
echo "   window opens with class $wm_class"

dpkg_retry --purge "$pkg" >/dev/null || fail "dpkg --purge"
installed_by_us=0
! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || fail "still installed after purge"
while read -r f; do
  [ ! -e "/usr/$f" ] || fail "/usr/$f is left behind after purge"
done <"$work/expected.txt"
echo "-- package checks passed"
