#!/usr/bin/env bash
# A minimal Debian 13 made by debootstrap from this machine's own Debian
# mirror, cached in a folder of the build: the portable check runs the
# program on it, the end-to-end lab runs Debian 13's ping and traceroute in it.
#
#   debian13_root.sh minbase CACHE   makes CACHE/minbase once (debootstrap
#                                    --variant=minbase trixie: 1 to 6 minutes
#                                    by the archive's speed, ~250 MB)
#   debian13_root.sh probes CACHE    makes CACHE/probes once: a copy of it with
#                                    iputils-ping and traceroute installed
# Each prints the root's path. Root only (debootstrap, chroot). Mounts live in
# private mount namespaces and vanish with them.
set -euo pipefail
what="${1:?usage: debian13_root.sh minbase|probes CACHE}"
cache="${2:?usage: debian13_root.sh minbase|probes CACHE}"

fail() { echo "debian13_root: $*" >&2; exit 1; }

# Nothing may be mounted in a root that is about to be deleted.
remove_root() {
  if grep -q " $1[/ ]" /proc/mounts; then fail "$1 has mounts; not removing it"; fi
  rm -rf "$1"
}

minbase() {
  local base="$cache/minbase" mirror
  if [ ! -f "$cache/minbase.ok" ]; then
    # The machine's own Debian mirror, from its apt sources.
    mirror="$({ cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
      grep -v '^[[:space:]]*#' | grep -oE 'https?://[^[:space:]]+/debian/?([[:space:]]|$)' | head -1 | tr -d '[:space:]')"
    [ -n "$mirror" ] || fail "no Debian mirror in this machine's apt sources"
    mkdir -p "$cache"
    remove_root "$base"
    echo "   debootstrap --variant=minbase trixie from $mirror" >&2
    # Its /proc and /sys mounts stay inside a private mount namespace.
    unshare -m debootstrap --variant=minbase trixie "$base" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
      tail -n 20 "$cache/debootstrap.log" >&2
      fail "debootstrap"
    }
    touch "$cache/minbase.ok"
  fi
  echo "$base"
}

probes() {
  local base root="$cache/probes"
  base="$(minbase)"
  if [ ! -f "$cache/probes.ok" ]; then
    remove_root "$root"
    cp -a "$base" "$root"
    echo "   adding iputils-ping and traceroute to a copy of $base" >&2
    unshare -m chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      DEBIAN_FRONTEND=noninteractive sh -ec \
      'apt-get update -qq && apt-get install -y -qq --no-install-recommends iputils-ping traceroute && apt-get clean' \
      >"$cache/probes.log" 2>&1 || {
      tail -n 20 "$cache/probes.log" >&2
      fail "installing ping and traceroute in the Debian 13 root"
    }
    grep -q '^13' "$root/etc/debian_version" || fail "$root is not Debian 13: $(cat "$root/etc/debian_version")"
    touch "$cache/probes.ok"
  fi
  echo "$root"
}

case "$what" in
  minbase) minbase ;;
  probes) probes ;;
  *) fail "unknown root $what (minbase or probes)" ;;
esac
